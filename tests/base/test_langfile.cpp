/*
 * Checks how translations are stored in language files, looked up for messages, and collected from
 * or applied to a screen. A langmessdefn works on one form and language through its langrec, whose
 * records have the shape kind_name=text. Most tests write a file into "lang_files", load it with
 * readlangfile and compare either the looked-up texts or the exact bytes on disk. The last
 * constructor argument selects write mode, where unknown texts are recorded and saved instead of
 * translated. Component registrations in langformnames are shared by all instances, so the fixture
 * clears them around each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/langfile.h"
#include "base/sessionhook.h"
#include "platform/system.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

const std::string Bom = "\xEF\xBB\xBF";

class LangFileTest : public ::testing::Test {
 protected:
  // The first registration of a component stays in force, so one left by an earlier test could
  // redirect a form name used here to another file.
  void SetUp() override { langformnames.Clear(); }
  void TearDown() override { langformnames.Clear(); }

  // A language file in the folder's "lang_files".
  std::string writelang(const std::string& name, const std::string& bytes) {
    // The bytes are given exactly as they should stand in the file, including any byte-order mark
    // and line ends, because several tests compare them afterwards. The name carries the language
    // code before the form name, as in "fr_Shared.lang".
    return dir.write("lang_files/" + name, bytes);
  }
  TempDir dir;
};

// A screen of named components with texts per kind, standing in for a window.
class FakeScreen : public langscreen {
 public:
  struct Component {
    std::string name;
    std::map<std::string, std::string> texts;  // kind -> text
    std::vector<std::string> columns;          // list views
  };
  std::vector<Component> components;

  int componentcount() const override { return static_cast<int>(components.size()); }
  std::string componentname(int i) const override { return components[i].name; }
  // The kinds come out in the map's sorted order, not in the order a test listed them.
  std::vector<std::string> componentkinds(int i) const override {
    std::vector<std::string> kinds;
    for (const auto& [kind, text] : components[i].texts) kinds.push_back(kind);
    return kinds;
  }
  // Throws for a kind the component does not have, so a parse that asks beyond componentkinds()
  // fails the test. writetext, in contrast, would quietly add the kind.
  std::string readtext(int i, const std::string& kind) const override { return components[i].texts.at(kind); }
  void writetext(int i, const std::string& kind, const std::string& text) override {
    components[i].texts[kind] = text;
  }
  int columncount(int i) const override { return static_cast<int>(components[i].columns.size()); }
  std::string columncaption(int i, int c) const override { return components[i].columns.at(c); }
  void setcolumncaption(int i, int c, const std::string& caption) override {
    // Throws past the last column, so a record with more captions than the list has columns must
    // be cut off by the caller.
    components[i].columns.at(c) = caption;
  }
};

TEST_F(LangFileTest, MessageKeysRemoveAmpersandsAndReplaceSeparators) {
  struct Case {
    std::string text;
    std::string key;
  };
  // Outer blanks and ampersands are dropped and each separator or quote becomes one underscore.
  // "Save & exit: now" loses "&", leaving two blanks, hence "Save__exit__now"; the colon and the
  // blank after it give the second pair. Letters outside ASCII are kept.
  const std::vector<Case> cases = {
      {"Save & exit: now", "Save__exit__now"},
      {"  Padded text\t", "Padded_text"},
      {"a=b", "a_b"},
      {"Say \"hi\"", "Say__hi_"},
      {"It's", "It_s"},
      {"C:\\dir/file", "C__dir_file"},
      {"&Yes", "Yes"},
      {"", ""},
      {"Größe", "Größe"},
  };
  for (const auto& c : cases) EXPECT_EQ(langmessdefn::messagekey(c.text), c.key) << c.text;
}

TEST_F(LangFileTest, FindMessageLooksUpTheKeyAndKeepsUnknownTexts) {
  writelang("fr_Shared.lang", Bom +
                                  "message_Save__exit__now=  Enregistrer et quitter  \r\n"
                                  "MESSAGE_NONE=Aucun\r\n");
  langmessdefn mess("", dir.path(), "Shared", "fr", false);
  mess.langrec->readlangfile("Shared", "fr");
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Save & exit: now", "Enregistrer et quitter"},  // trimmed value
      {"None", "Aucun"},                               // names ignore case
      {"Not translated", "Not translated"},
  };
  for (const auto& c : cases) {
    std::string s = c.text;
    // The text is replaced in place, so s serves as both the key source and the result.
    mess.findmessage(s);
    EXPECT_EQ(s, c.expected) << c.text;
  }
}

TEST_F(LangFileTest, ReadMessageCutsTheDefaultAtTheBar) {
  writelang("Default_Shared.lang", "message_Save=Store\n");
  langmessdefn mess("", dir.path(), "Shared", "", false);
  mess.langrec->readlangfile("Shared", "");
  struct Case {
    std::string defmess;
    std::string expected;
  };
  // The part before the bar is both the lookup text and the fallback. "Save|Store the file" looks
  // up message_Save and gets "Store", while "Yes|No" has no record and yields "Yes". With nothing
  // before the bar the result is empty.
  const std::vector<Case> cases = {
      {"Yes|No", "Yes"},
      {"Save|Store the file", "Store"},
      {"|hidden", ""},
      {"Plain", "Plain"},
  };
  for (const auto& c : cases) {
    // Must be overwritten in each case, even when no record is found, unlike the text passed to
    // readrecord, which keeps its value on a miss.
    std::string s = "stale";
    mess.readmessage(s, c.defmess);
    EXPECT_EQ(s, c.expected) << c.defmess;
  }
}

TEST_F(LangFileTest, EmptyLanguageCodeUsesTheDefaultFiles) {
  writelang("Default_Orders.lang", "message_Hello=Hi there\n");
  langmessdefn mess("", dir.path(), "Orders", "", false);
  // The empty code is replaced by "Default" in the object itself, and readlangfile below accepts
  // the empty code for the same file.
  EXPECT_EQ(mess.alangcode, "Default");
  EXPECT_EQ(mess.langrec->langfilename, dir.path() + "lang_files/Default_Orders.lang");
  mess.langrec->readlangfile("Orders", "");
  std::string s = "Hello";
  mess.findmessage(s);
  EXPECT_EQ(s, "Hi there");
}

TEST_F(LangFileTest, MissingFileLeavesTextsUnchanged) {
  langmessdefn mess("", dir.path(), "Nothing", "de", false);
  mess.langrec->readlangfile("Nothing", "de");
  EXPECT_TRUE(mess.langrec->langrecords.Empty());
  std::string s = "Unchanged";
  mess.findmessage(s);
  EXPECT_EQ(s, "Unchanged");
  // The test never made this folder, so it was created while the object was set up or the file
  // looked for.
  EXPECT_TRUE(platform::folderexists(dir.path() + "lang_files"));
}

TEST_F(LangFileTest, WriteModeRecordsNewMessagesOnlyAndSavesSortedWithBom) {
  writelang("Default_Shared.lang", "message_Known=Already translated\r\n");
  {
    langmessdefn mess("", dir.path(), "Shared", "", true);
    mess.langrec->readlangfile("Shared", "");
    // "Known" already has a record and keeps its translation, the braced and the empty text are
    // skipped, and the other two are added. The loop works on copies, so each text can be compared
    // with its state before the call.
    for (std::string s : {"Known", "zebra crossing", "Apple: red", "{Internal}", ""}) {
      const std::string before = s;
      mess.findmessage(s);
      EXPECT_EQ(s, before);  // write mode never translates
    }
  }  // saved on destruction
  // The source file had no byte-order mark and only one record; the saved one gains the mark and
  // holds the old record in its sorted place between the new ones.
  EXPECT_EQ(TempDir::read(dir.path() + "lang_files/Default_Shared.lang"),
            Bom +
                "message_Apple__red=Apple: red\r\n"
                "message_Known=Already translated\r\n"
                "message_zebra_crossing=zebra crossing\r\n");
}

TEST_F(LangFileTest, ReadModeNeverWritesTheFile) {
  const std::string path = writelang("Default_Shared.lang", "message_A=B\n");
  {
    langmessdefn mess("", dir.path(), "Shared", "", false);
    mess.langrec->readlangfile("Shared", "");
    std::string s = "New text";
    mess.findmessage(s);
  }
  // Compared after the block has destroyed mess, since destruction is when write mode saves. Even
  // the bare LF and the absent byte-order mark must survive.
  EXPECT_EQ(TempDir::read(path), "message_A=B\n");
}

TEST_F(LangFileTest, WriteRecordSkipsEmptyAndBracedTextsAndReplacesByName) {
  langfiledefn rec(dir.path());
  rec.writerecord("label", "Namelab", "Name");
  rec.writerecord("label", "Emptylab", "");
  rec.writerecord("label", "Bracelab", "{caption}");
  // Kind and name are matched without regard to case, so this replaces the first record instead of
  // adding one, and the count at the end stays at 1.
  rec.writerecord("LABEL", "NAMELAB", "Full name");
  // A failed readrecord must leave the caller's text alone, so a component without a translation
  // keeps its own caption.
  std::string text = "untouched";
  EXPECT_FALSE(rec.readrecord("label", "Emptylab", text));
  EXPECT_FALSE(rec.readrecord("label", "Bracelab", text));
  EXPECT_EQ(text, "untouched");
  ASSERT_TRUE(rec.readrecord("label", "namelab", text));
  EXPECT_EQ(text, "Full name");
  EXPECT_EQ(rec.langrecords.Count(), 1);
}

TEST_F(LangFileTest, WriteMessageReplacesTheTranslation) {
  writelang("Default_Shared.lang", "message_Close=Shut\n");
  langmessdefn mess("", dir.path(), "Shared", "", false);
  mess.langrec->readlangfile("Shared", "");
  // The text is turned into a key first, so "&Close" becomes "Close" and replaces the loaded
  // record. "Open file" has no record yet and gets a new one.
  mess.writemessage("&Close", "Finish");
  mess.writemessage("Open file", "Open the file");
  std::string a = "Close", b = "Open file";
  mess.findmessage(a);
  mess.findmessage(b);
  EXPECT_EQ(a, "Finish");
  EXPECT_EQ(b, "Open the file");
}

// The literal is split after \xDF because a hex escape takes in every hex digit that follows, and
// the "e" of the word would become part of it.
TEST_F(LangFileTest, EightBitFileIsReadAsWindows1252AndRewrittenAsUtf8) {
  // "Größe" and "Qualität" in Windows-1252.
  const std::string path = writelang("de_Shared.lang",
                                     "message_Size=Gr\xF6\xDF" "e\r\nmessage_Quality=Qualit\xE4t\r\n");
  langfiledefn rec(dir.path());
  rec.readlangfile("Shared", "de");
  std::string text;
  ASSERT_TRUE(rec.readrecord("message", "Size", text));
  EXPECT_EQ(text, "Größe");
  ASSERT_TRUE(rec.readrecord("message", "Quality", text));
  EXPECT_EQ(text, "Qualität");
  // Rewritten in place, in the file's own order, as UTF-8 with a byte-order mark.
  EXPECT_EQ(TempDir::read(path), Bom + "message_Size=Größe\r\nmessage_Quality=Qualität\r\n");
  // Reads the rewritten file again: it must now be recognised as UTF-8, since converting it a
  // second time would garble the umlauts.
  rec.readlangfile("Shared", "de");
  ASSERT_TRUE(rec.readrecord("message", "Size", text));
  EXPECT_EQ(text, "Größe");
}

TEST_F(LangFileTest, FilesThatCannotBeWrittenAreReportedInTheSessionLog) {
  std::vector<std::string> logged;
  setsessionloghook([&](const std::string& line) { logged.push_back(line); });
  // A file name so long that the temporary file beside it cannot be made.
  const std::string screen(240, 'S');
  // The file name has 3 + 240 + 5 = 248 bytes, which fits the usual Linux limit of 255, so the
  // file itself can be created. A temporary name more than 7 bytes longer does not fit.
  const std::string path = writelang("de_" + screen + ".lang", "message_Size=Gr\xF6\xDF" "e\r\n");
  langfiledefn rec(dir.path());
  // The order matters: the first action loads the records, and the second adds one to them and
  // tries to save.
  const struct {
    const char* name;
    std::function<bool()> act;
    const char* logged;
  } cases[] = {
      {"8-bit file rewritten on reading",
       [&] {
         rec.readlangfile(screen, "de");
         return true;
       },
       " not rewritten as UTF-8: "},
      {"records saved",
       [&] {
         rec.writerecord("label", "New", "Neu");
         return rec.savefile();
       },
       " not saved: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logged.clear();
    // Reading counts as done even when the rewrite fails, so only the saving case is expected to
    // return false.
    EXPECT_EQ(c.act(), std::string(c.name) != "records saved");
    ASSERT_EQ(logged.size(), 1u);
    // A result of 0 from rfind with start position 0 means the line begins with this text; the
    // reason that follows comes from the system and is checked separately.
    EXPECT_EQ(logged[0].rfind("Language file " + path + c.logged, 0), 0u) << logged[0];
    EXPECT_NE(logged[0].find("too long"), std::string::npos) << logged[0];
    EXPECT_EQ(TempDir::read(path), "message_Size=Gr\xF6\xDF" "e\r\n");  // the file as it was
  }
  std::string text;
  // The failed rewrite does not cost the user the translations: the records read from the file are
  // still in memory.
  EXPECT_TRUE(rec.readrecord("message", "Size", text));
  setsessionloghook(nullptr);
}

TEST_F(LangFileTest, Utf8FilesAreReadWithOrWithoutBomAndLeftAlone) {
  struct Case {
    std::string bytes;
  };
  // Only 8-bit files are rewritten on reading. These keep their exact bytes, so the first gains no
  // byte-order mark and its LF does not become CRLF.
  const std::vector<Case> cases = {
      {"message_Size=Größe\n"},
      {Bom + "message_Size=Größe\r\n"},
  };
  for (const auto& c : cases) {
    const std::string path = writelang("de_Shared.lang", c.bytes);
    langfiledefn rec(dir.path());
    rec.readlangfile("Shared", "de");
    std::string text;
    ASSERT_TRUE(rec.readrecord("message", "Size", text));
    EXPECT_EQ(text, "Größe");
    EXPECT_EQ(TempDir::read(path), c.bytes);
  }
}

TEST_F(LangFileTest, RecordsAreSortedWithoutDuplicateLines) {
  writelang("Default_X.lang", "b_two=2\nA_one=1\nb_two=2\nB_TWO=2\n");
  langfiledefn rec(dir.path());
  rec.readlangfile("X", "");
  // Four lines shrink to two: the repeated b_two=2 goes, and so does B_TWO=2, which differs only
  // in case. The spelling met first is kept.
  EXPECT_EQ(rec.langrecords.Lines(), (std::vector<std::string>{"A_one=1", "b_two=2"}));
}

TEST_F(LangFileTest, FormNamesRegisterTheComponentUnderItsFirstForm) {
  // The first argument is the component name and the third the form name. This call stores the
  // pair Orderfrm and Orders, which the later objects are checked against.
  langmessdefn first("Orderfrm", dir.path(), "Orders", "", false);
  EXPECT_EQ(first.aformname, "Orders");
  EXPECT_EQ(langformnames.Values("Orderfrm"), "Orders");
  // The component keeps its first registration.
  langmessdefn second("Orderfrm", dir.path(), "Other", "", false);
  EXPECT_EQ(second.aformname, "Other");
  EXPECT_EQ(langformnames.Values("Orderfrm"), "Orders");
  // A form name that is a registered component name reads the screen registered for it.
  langmessdefn third("", dir.path(), "Orderfrm", "", false);
  EXPECT_EQ(third.aformname, "Orders");
  EXPECT_EQ(third.langrec->langfilename, dir.path() + "lang_files/Default_Orders.lang");
  // No component name, nothing registered.
  langmessdefn fourth("", dir.path(), "Loose", "", false);
  // Four objects were made, but only the first added an entry.
  EXPECT_EQ(langformnames.Count(), 1);
}

TEST_F(LangFileTest, CollectingAScreenWritesOnlyNewTextsOfWrittenKinds) {
  writelang("Default_Screen.lang", "label_Namelab=Nom\r\n");
  FakeScreen screen;
  // Each component tests one rule: Namelab already has a translation, Notelab holds braced text,
  // Cityed and Notesmemo carry the kinds edit and memo, which are not collected, and Kindrg yields
  // one record per kind. The list view is stored as one record with its captions joined by bars.
  screen.components = {
      {"Namelab", {{"label", "Name"}}, {}},
      {"Notelab", {{"label", "{runtime}"}}, {}},
      {"Okbtn", {{"button", "&OK"}}, {}},
      {"Cityed", {{"label", "City"}, {"edit", "Paris"}}, {}},
      {"Kindrg", {{"radio", "Kind"}, {"radio-items", "One|Two"}}, {}},
      {"Jobslv", {{"listview", "Job|Date|Status"}}, {"Job", "Date", "Status"}},
      {"Notesmemo", {{"memo", "a|b"}}, {}},
  };
  langmessdefn mess("", dir.path(), "Screen", "", true);
  mess.langrec->readlangfile("Screen", "");
  mess.doscreenparse(&screen);
  // The file is read while mess still exists, so doscreenparse itself must have saved it, without
  // waiting for destruction. "radio-items" sorts before "radio_" because "-" comes before "_".
  EXPECT_EQ(TempDir::read(dir.path() + "lang_files/Default_Screen.lang"),
            Bom +
                "button_Okbtn=&OK\r\n"
                "label_Cityed=City\r\n"
                "label_Namelab=Nom\r\n"
                "listview_Jobslv=Job|Date|Status\r\n"
                "radio-items_Kindrg=One|Two\r\n"
                "radio_Kindrg=Kind\r\n");
}

TEST_F(LangFileTest, ApplyingAScreenSetsTextsByNameAndColumnsByPosition) {
  writelang("fr_Screen.lang",
            "label_Namelab=Nom\n"
            "edit_Cityed=Lyon\n"
            "radio-items_Kindrg=\n"
            "listview_Jobslv=Travail|Date\n"
            "form_Screen=Ecran\n"
            "label_Unknownlab=Nobody\n");
  FakeScreen screen;
  // The checks below address components by index, so a new entry belongs at the end.
  screen.components = {
      {"Namelab", {{"label", "Name"}}, {}},
      {"Okbtn", {{"button", "OK"}}, {}},
      {"Cityed", {{"label", "City"}, {"edit", "Paris"}}, {}},
      {"Kindrg", {{"radio-items", "One|Two"}}, {}},
      {"Jobslv", {{"listview", ""}}, {"Job", "Date", "Status"}},
      {"Screen", {{"form", "Screen"}}, {}},
  };
  langmessdefn mess("", dir.path(), "Screen", "fr", false);
  // No readlangfile call comes first here: the records have to be loaded without the caller's
  // help. The record for Unknownlab matches no component and is passed over.
  mess.doscreenparse(&screen);
  EXPECT_EQ(screen.components[0].texts["label"], "Nom");
  EXPECT_EQ(screen.components[1].texts["button"], "OK");
  EXPECT_EQ(screen.components[2].texts["label"], "City");
  // The kind edit is applied from a file even though collecting a screen does not write it, so
  // such a record has to be entered by hand.
  EXPECT_EQ(screen.components[2].texts["edit"], "Lyon");
  EXPECT_EQ(screen.components[3].texts["radio-items"], "One|Two");  // an empty item list is not set
  // Captions are split at the bar and assigned from the left. "Travail|Date" fills columns 0 and
  // 1, and the third keeps "Status" because the record has no part for it.
  EXPECT_EQ(screen.components[4].columns, (std::vector<std::string>{"Travail", "Date", "Status"}));
  EXPECT_EQ(screen.components[5].texts["form"], "Screen");  // forms are not translated
}

TEST_F(LangFileTest, FindLangFilesListsTheLanguageFiles) {
  writelang("Default_A.lang", "");
  writelang("fr_A.LANG", "");
  writelang("notes.txt", "");
  langfiledefn rec("");
  StringList files;
  rec.findlangfiles(&files, dir.path() + "lang_files");
  // The extension is matched without regard to case, the names come back without their folder, and
  // empty files are listed too.
  EXPECT_EQ(files.Lines(), (std::vector<std::string>{"Default_A.lang", "fr_A.LANG"}));
  rec.findlangfiles(nullptr, dir.path() + "lang_files");  // no list, nothing happens
}

}  // namespace
