// Message texts: English defaults without a language file, translations from a "Shared" file
// of another language, the three fields that are never read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/langfile.h"
#include "order/userconst.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

// Pairs a field with its English text through a member pointer, so that one loop can check
// whatever the field list holds.
struct Field {
  std::string userconstdefn::*member;
  const char* text;  // null for the unfilled fields
};

std::vector<Field> allfields() {
  std::vector<Field> fields;
#define FIELD(name, text) fields.push_back({&userconstdefn::name, text});
#define UNFILLED(name) fields.push_back({&userconstdefn::name, nullptr});
  // The list macro calls FIELD or UNFILLED for its entries, so a field added there is tested
  // without a change here, apart from the two counts.
  USERCONST_FIELDS(FIELD, UNFILLED)
#undef FIELD
#undef UNFILLED
  return fields;
}

class MessageTexts : public ::testing::Test {
 protected:
  // The form names outlive a single test, so they are emptied to keep one test's language from
  // reaching the next.
  void SetUp() override { langformnames.Clear(); }
  TempDir dir;
};

TEST_F(MessageTexts, EnglishDefaultsWithoutALanguageFile) {
  langmessdefn lang("", dir.path(), "Shared", "", false);
  lang.langrec->readlangfile("Shared", "");
  userconstdefn mess;
  mess.readfrom(lang);
  const std::vector<Field> fields = allfields();
  // Of the 161 fields three are unfilled, which leaves 158 texts. One of those has a line break,
  // hence the 157 translations counted in the next test.
  EXPECT_EQ(fields.size(), 161u);
  for (const Field& f : fields) {
    if (f.text)
      EXPECT_EQ(mess.*f.member, f.text);
    else
      EXPECT_EQ(mess.*f.member, "");
  }
  EXPECT_EQ(mess.Inactivetimemess, "Session time expired");
  EXPECT_EQ(mess.Selectmess, "Select ");
  EXPECT_EQ(mess.Invalidcharinreferencemess, "Sorry, but Reference contains invalid characters eg \" * & ? / \\");
  EXPECT_EQ(mess.DefaultsApplied2mess,
            "Freeform defaults have been applied.\r\nIt is recommended that the values are entered.");
}

TEST_F(MessageTexts, EveryFieldTranslatedFromASharedFile) {
  // A UTF-8 byte order mark opens the file, and the first record must still be found behind it.
  std::string file = "\xEF\xBB\xBF";
  int n = 0;
  for (const Field& f : allfields()) {
    if (!f.text) continue;
    const std::string key = langmessdefn::messagekey(f.text);
    if (key.find_first_of("\r\n") != std::string::npos) continue;  // a two-line text has no record
    file += "message_" + key + "=FR" + std::to_string(n++) + "\r\n";
  }
  dir.write("lang_files/FR_Shared.lang", file);
  langmessdefn lang("", dir.path(), "Shared", "FR", false);
  lang.langrec->readlangfile("Shared", "FR");
  userconstdefn mess;
  // Set before the read, to prove that readfrom leaves an unfilled field untouched instead of
  // blanking it.
  mess.Bigheightconfirmedmess = "kept";
  mess.readfrom(lang);
  // Both loops walk the same list and skip the same keys, so restarting the count gives each field
  // the number that was written for it.
  n = 0;
  for (const Field& f : allfields()) {
    if (!f.text) continue;
    const std::string key = langmessdefn::messagekey(f.text);
    if (key.find_first_of("\r\n") != std::string::npos) {
      EXPECT_EQ(mess.*f.member, f.text);
      continue;
    }
    EXPECT_EQ(mess.*f.member, "FR" + std::to_string(n++)) << f.text;
  }
  EXPECT_EQ(n, 157);
  EXPECT_EQ(mess.Bigheightconfirmedmess, "kept");
  EXPECT_EQ(mess.JobReferenceMess, "");
  EXPECT_EQ(mess.ColourMissingMess, "");
}

TEST_F(MessageTexts, SetDefaultsGivesTheEnglishTexts) {
  tmessagesdefn messdata;
  messdata.inpmess.setdefaults();
  EXPECT_EQ(messdata.inpmess.mustbenumericmess, "Must be numeric");
  EXPECT_EQ(messdata.inpmess.LocalManufmess, "Local");
  EXPECT_EQ(messdata.inpmess.ColourMissingMess, "");
}

}  // namespace
