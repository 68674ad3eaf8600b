// What the entry-check tests share: an order-and-session object whose data folder is a
// temporary folder, made either with the English defaults or with a "Shared" language file that
// translates some of the words the checks use; a small hand-written catalogue; Labconfig.data.
//
// Each check test runs once per language (the test parameter): expected texts are built with
// tr(), which gives the translation in the translated run, so a text built without tr() is one
// that the check must leave untranslated.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/QZRLib.h"
#include "base/langfile.h"
#include "catalogue/dataobj.h"
#include "catalogue/dataobjrecords.h"
#include "order/labunits.h"
#include "order/qzrdatadefn.h"
#include "platform/system.h"
#include "tests/support/tempdir.h"

namespace ordercheck {

inline const std::map<std::string, std::string>& translations() {
  static const std::map<std::string, std::string> t = {
      {"Invalid", "Ungueltig"},
      {"Lens", "Glas"},
      {"Missing", "Fehlt"},
      {"Right", "Rechts"},
      {"Left", "Links"},
      {"Coat", "Schicht"},
      {"Tint", "Toenung"},
      {"UV", "UVS"},
      {"Wanted", "gewuenscht"},
      {"Not allowed", "nicht erlaubt"},
      {"AR Coating", "Entspiegelung"},
      {"Tinting", "Faerbung"},
      {"Different", "Andere"},
      {"Must be numeric", "Muss eine Zahl sein"},
      {"Below Minimum value", "Unter dem Minimum"},
      {"Above Maximum value", "Ueber dem Maximum"},
      {"Has to be in steps of", "In Schritten von"},
      {"Axis required", "Achse fehlt"},
      {"Warning, Axis but zero cyl!", "Achse ohne Zylinder!"},
      {"Please enter sphere", "Bitte Sphaere eingeben"},
      {"Height below minimum", "Hoehe unter <xx> mm"},
      {"Height is too near the top of the frame for this lens", "Hoehe zu nah am Rand <xx>"},
      {"Needs PD", "PD fehlt"},
      {"Height and direction are not compatible", "Hoehe und Richtung passen nicht"},
      {"Select Shape", "Form waehlen"},
      {"Shape size below PD", "Form kleiner als PD"},
      {"Lens is not compatible with this frame", "Glas passt nicht zur Fassung"},
      {"Coating is not compatible with this frame", "Schicht passt nicht zur Fassung"},
      {"Horizontal Prism direction needed", "Horizontale Basis fehlt"},
      {"is not appropriate", "ist nicht passend"},
      {"both cannot be set", "nicht beide"},
      {"None", "Keine"},
  };
  return t;
}

class CheckTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    platform::setexecutablepath(dir / "prog");
    datafoldercache.clear();
    langformnames.Clear();
    langwritemode = false;
    resetlabunits();
    for (char* c : {&lensdelimiter, &treatdelimiter, &techdelimiter, &rangesdelimiter, &restrictdelimiter})
      *c = ',';
    if (translated()) {
      std::string file = "\xEF\xBB\xBF";
      for (const auto& [text, translation] : translations())
        file += "message_" + langmessdefn::messagekey(text) + "=" + translation + "\r\n";
      dir.write("files/lang_files/Default_Shared.lang", file);
    }
    q = std::make_unique<tQZRDatadefn>();
    q->dataobj->filesfolder = dir.path() + "files/";
    q->dataobj->logfolder = dir.mkdir("files/logs");
    q->Usersessiondata->Labname = "Test Lab";
  }
  void TearDown() override {
    q.reset();
    platform::setexecutablepath("");
    datafoldercache.clear();
    langformnames.Clear();
    resetlabunits();
  }

  bool translated() const { return GetParam(); }
  // The translation of a text in the translated run; the text itself otherwise.
  std::string tr(const std::string& text) const {
    if (!translated()) return text;
    const auto it = translations().find(text);
    return it == translations().end() ? text : it->second;
  }
  tInputdefn& inp() { return q->inp; }
  const userconstdefn& mess() { return q->messdata.inpmess; }

  // A catalogue file in the files folder, lines joined with CR LF.
  void catalogue(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    dir.write("files/" + name, text);
  }

  testsupport::TempDir dir;
  std::unique_ptr<tQZRDatadefn> q;
};

inline std::string languagename(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Shared" : "English";
}

// Lens catalogue lines: Code, Material, Colour, Style, Design, Description, AR, Hard, Tint,
// UV, Index, Form, O/M, Coat Reqd., Source, Min.Ht., Abbe, Density, Frame, Apps.
inline const char* LensHead =
    "Code,Material,Colour,Style,Design,Description,AR,Hard,Tint,UV,Index,Form,O/M,Coat Reqd.,"
    "Source,Min.Ht.,Abbe,Density,Frame,Apps";
// Treatment lines: Code, Description, Type, Family.
inline const char* TreatHead = "Code,Description,Type,Family";

}  // namespace ordercheck
