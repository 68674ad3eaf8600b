/*
 * Checks the input validation of a shape calculation and the language its messages come out in. A
 * validation case starts from a record that passes, changes a few fields and compares the error
 * lines and the returned flag. The language tests write a small language file, build a session on
 * it and hand the session to initcalclanguage. The translation is state shared by the whole
 * process, so tests that depend on it call resetcalclanguage first, and those that switch it on
 * also call it when done.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/langfile.h"
#include "calc/calcmessages.h"
#include "calc/calcsimn.h"
#include "order/qzrdatadefn.h"
#include "order/usersession.h"
#include "platform/system.h"
#include "tests/calc/calctesthelpers.h"

namespace {

// A shape calculation that passes every check.
void validrecord(Tcalcsi& c) {
  // Powers and frame sizes are in hundredths, so sph 200 is 2.00 and farpd 3100 is 31.00 mm. The
  // index is in thousandths and the axis in whole degrees.
  auto& r = c.rxrec;
  r.eyecode = 0;
  r.sph = 200;
  r.cyl = -50;
  r.axis = 90;
  r.add = 0;
  // The lens form is a character, not a number. Form '1' refuses an add, '4' demands one and '5'
  // passes without one.
  r.lensform = '1';
  r.refindex = 1500;
  // Zero means no diameter was ordered, which is what makes the shape, PD and frame type checks
  // apply. The diameteronly case sets 65 here, and bad values in those fields then pass.
  r.nomdia = 0;
  r.farpd = 3100;
  r.nearpd = 3050;
  r.ht = 2000;
  r.shapea = 5200;
  r.shapeb = 4000;
  r.shapedbl = 1800;
  r.shapeed = 5600;
  r.htdir = '0';
  r.frametype = "Metal";
}

struct validatecase {
  const char* name;
  // Applied to a fresh valid record, so a case names just the fields that matter to it.
  std::function<void(rxrecdefn&)> change;
  // The exact lines in the order they are raised. An empty list also stands for a true return
  // value.
  std::vector<std::string> errors;
};

}  // namespace

TEST(ValidateInputs, Cases) {
  resetcalclanguage();
  // The 0.12 step is really an eighth: 4.125 is held rounded as 413 and passes, as does 425, while
  // 420 does not. A horizontal prism of 0.10 fails alone but passes beside a vertical one. The
  // depth and width rows have an ED of 70.00 and 30.00, outside the 39 to 67 of the ED rows, yet
  // expect no ED line. In noshape the missing shape is reported and the bad height direction and
  // frame type are not.
  const std::vector<validatecase> cases{
      {"valid", [](rxrecdefn&) {}, {}},
      {"eye", [](rxrecdefn& r) { r.eyecode = 2; }, {"Invalid Eye code"}},
      {"axis181", [](rxrecdefn& r) { r.axis = 181; }, {"Axis Above Maximum value 180"}},
      {"axis-1", [](rxrecdefn& r) { r.axis = -1; }, {}},
      {"axis-2", [](rxrecdefn& r) { r.axis = -2; }, {"Axis Below Minimum value -1"}},
      {"sphstep", [](rxrecdefn& r) { r.sph = 420; }, {"Sph In Wrong steps 0.12"}},
      {"sph425", [](rxrecdefn& r) { r.sph = 425; }, {}},
      {"sph413", [](rxrecdefn& r) { r.sph = 413; }, {}},
      {"sphmax", [](rxrecdefn& r) { r.sph = 4100; }, {"Sph Above Maximum value 40"}},
      {"sphmin", [](rxrecdefn& r) { r.sph = -4200; }, {"Sph Below Minimum value -41"}},
      {"cylmax", [](rxrecdefn& r) { r.cyl = -2200; }, {"Cyl Below Minimum value -21"}},
      {"hprismalone", [](rxrecdefn& r) { r.hprism = 10; r.hpdir = "IN"; },
       {"Horizontal Prism In Wrong steps 0.12"}},
      {"hvprism", [](rxrecdefn& r) { r.hprism = 10; r.hpdir = "IN"; r.vprism = 100; r.vpdir = "UP"; }, {}},
      {"prismmax", [](rxrecdefn& r) { r.vprism = 1600; r.vpdir = "DOWN"; },
       {"Vertical Prism Above Maximum value 15"}},
      {"hprismdir", [](rxrecdefn& r) { r.hprism = 100; r.hpdir = "UP"; },
       {"Invalid Horizontal Prism Direction"}},
      {"vprismdir", [](rxrecdefn& r) { r.vprism = 100; r.vpdir = "in"; },
       {"Invalid Vertical Prism Direction"}},
      {"svadd", [](rxrecdefn& r) { r.add = 200; }, {"Add is not needed for Single Vision"}},
      {"degressivenoadd", [](rxrecdefn& r) { r.lensform = '5'; }, {}},
      {"varinoadd", [](rxrecdefn& r) { r.lensform = '4'; }, {"lens needs an add value"}},
      {"varimaxadd", [](rxrecdefn& r) { r.lensform = '4'; r.add = 1100; },
       {"Add Above Maximum value 10"}},
      {"index", [](rxrecdefn& r) { r.refindex = 1400; }, {"Refractive Index Below Minimum value 1449"}},
      {"diameteronly", [](rxrecdefn& r) { r.nomdia = 65; r.farpd = 9999; r.shapea = 0; r.htdir = 'x'; r.frametype = "Wood"; }, {}},
      {"diameterlow", [](rxrecdefn& r) { r.nomdia = 30; }, {"Diameter Below Minimum value 39"}},
      {"noshape", [](rxrecdefn& r) { r.shapea = 0; r.htdir = 'x'; r.lensform = '9'; r.frametype = "Wood"; },
       {"lens needs an add value", "Frame shape is missing"}},
      {"farpdstep", [](rxrecdefn& r) { r.farpd = 3125; }, {"Far PD In Wrong steps 0.5"}},
      {"nearpd", [](rxrecdefn& r) { r.nearpd = 8100; }, {"Near PD Above Maximum value 80"}},
      {"height", [](rxrecdefn& r) { r.ht = 4100; }, {"Height Above Maximum value 40"}},
      {"depth", [](rxrecdefn& r) { r.shapeb = 6800; r.shapeed = 7000; },
       {"Frame Depth (B) Above Maximum value 67"}},
      {"width", [](rxrecdefn& r) { r.shapea = 2000; r.shapeb = 3000; r.shapeed = 3000; },
       {"Frame Width (A) Below Minimum value 29"}},
      {"dbl", [](rxrecdefn& r) { r.shapedbl = 1805; }, {"Frame DBL In Wrong steps 0.1"}},
      {"ed", [](rxrecdefn& r) { r.shapeed = 9000; }, {"Frame ED Above Maximum value 67"}},
      {"edmin", [](rxrecdefn& r) { r.shapeed = 3800; }, {"Frame ED Below Minimum value 39"}},
      {"htdir", [](rxrecdefn& r) { r.htdir = '5'; }, {"Invalid Height Direction"}},
      {"lensform", [](rxrecdefn& r) { r.lensform = '6'; r.add = 100; },
       {"Invalid Lens form"}},
      {"frametype", [](rxrecdefn& r) { r.frametype = "metal"; }, {"Invalid Frame type"}},
  };
  for (const auto& k : cases) {
    // A new calculation for each case, so errors from one row cannot show up in the next.
    Tcalcsi c;
    validrecord(c);
    k.change(c.rxrec);
    const bool ok = c.validateinputs();
    // Comparing the whole list also catches an extra error that a search for the expected text
    // would miss.
    EXPECT_EQ(c.errorlist.Lines(), k.errors) << k.name;
    EXPECT_EQ(ok, k.errors.empty()) << k.name;
  }
}

// The default is written back into the record, so later steps see 0.5 and not the zero. Both PDs
// of the valid record, 31.00 and 30.50, are multiples of it.
TEST(ValidateInputs, PdStepZeroBecomesHalfMillimetre) {
  Tcalcsi c;
  validrecord(c);
  c.rxrec.pdstep = 0;
  EXPECT_TRUE(c.validateinputs());
  EXPECT_DOUBLE_EQ(c.rxrec.pdstep, 0.5);
}

namespace {

// A session whose language files live in the folder, user language code lang.
void sessionwithlanguage(tQZRDatadefn& q, const std::string& folder, const std::string& lang) {
  // The session owns the language object. The language code is set in three places: in that
  // object, in the session and in the user data.
  q.UserLangMess = std::make_unique<langmessdefn>("", folder, "Shared", lang, false);
  q.Userlang = lang;
  q.Usersessiondata->Userlangcode = lang;
}

}  // namespace

TEST(CalcLanguage, TranslatedThroughCalcFile) {
  scratchfolder dir("calclang");
  resetcalclanguage();
  std::filesystem::create_directories(dir.file("lang_files"));
  // A key is message_ followed by the English text with its spaces turned into underscores, so
  // "Frame DBL" is found under message_Frame_DBL.
  writetext(dir.file("lang_files/DE_CALC.lang"),
            "message_Frame_DBL=Stegweite\r\nmessage_Refractive_Index=Brechzahl\r\n"
            "message_Centre_Thickness=Mittendicke\r\n");
  tQZRDatadefn q;
  sessionwithlanguage(q, dir.path, "DE");
  // This text comes from the session's own messages. The language file has no entry for Sph, so
  // the "Kugel" expected below can have come from nowhere else.
  q.messdata.inpmess.Spheremess = "Kugel";
  EXPECT_EQ(calcmessage("Refractive Index"), "Refractive Index");  // not set up yet
  initcalclanguage(&q);
  EXPECT_TRUE(calctranslateon);
  EXPECT_EQ(calcmessage("Refractive Index"), "Brechzahl");
  EXPECT_EQ(calcmessage("Power"), "Power");  // no translation
  EXPECT_EQ(calcmess(cmFramedbl), "Stegweite");
  EXPECT_EQ(calcmess(cmCentrethickness), "Mittendicke");
  EXPECT_EQ(calcmess(cmSph), "Kugel");
  // Like Sph, the add and height texts are taken from the session's messages, while the frame and
  // thickness texts above come from the calculation's language file.
  EXPECT_EQ(calcmess(cmAddrequired), q.messdata.inpmess.Addrequiredmess);
  EXPECT_EQ(calcmess(cmHeight), q.messdata.inpmess.HeightMess);
  Tcalcsi c;
  validrecord(c);
  // The index is spoilt before the sphere, yet the sphere error is expected first: errors follow
  // the order of the checks. Just the field names are translated, as the file has no entry for the
  // limit texts.
  c.rxrec.refindex = 1400;
  c.rxrec.sph = 4100;
  EXPECT_FALSE(c.validateinputs());
  EXPECT_EQ(c.errorlist.Lines(), (std::vector<std::string>{"Kugel Above Maximum value 40",
                                                           "Brechzahl Below Minimum value 1449"}));
  // Set up once: a later user keeps the first user's language.
  tQZRDatadefn other;
  sessionwithlanguage(other, dir.path, "FR");
  initcalclanguage(&other);
  EXPECT_EQ(calcmessage("Refractive Index"), "Brechzahl");
  // Without the reset the German texts would stay in force for the tests that run after this one.
  resetcalclanguage();
  EXPECT_FALSE(calctranslateon);
  EXPECT_EQ(calcmess(cmSph), "Sph");
}

TEST(CalcLanguage, LangSwitchRecordsMissingTexts) {
  scratchfolder dir("calclangwrite");
  resetcalclanguage();
  std::filesystem::create_directories(dir.file("lang_files"));
  writetext(dir.file("lang_files/DE_CALC.lang"), "message_Sph=Kugel\r\n");
  // LANG on the command line selects write mode, in which texts asked for are recorded and
  // returned unchanged. It is in place before the session and the translator are built.
  platform::setcommandline({"test", "LANG"});
  {
    // The session ends with this block, before the translator is freed, so saving the records must
    // not depend on it.
    tQZRDatadefn q;
    sessionwithlanguage(q, dir.path, "DE");
    initcalclanguage(&q);
    EXPECT_EQ(calcmessage("Sph"), "Sph");  // write mode does not translate
    EXPECT_EQ(calcmessage("Refractive Index"), "Refractive Index");
  }
  resetcalclanguage();  // frees the translator, which saves its records
  // The command line belongs to the whole process, so the switch is taken out again for the tests
  // that follow.
  platform::setcommandline({"test"});
  const std::string text = readtext(dir.file("lang_files/DE_CALC.lang"));
  EXPECT_NE(text.find("message_Refractive_Index=Refractive Index"), std::string::npos) << text;
  // The entry that was already in the file has to survive the save with its translation, even
  // though Sph was asked for in write mode.
  EXPECT_NE(text.find("message_Sph=Kugel"), std::string::npos) << text;
}
