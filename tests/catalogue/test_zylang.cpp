// The lab's shared screen words: English defaults, translations from the "zylang" language
// file of the business data folder, read once.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/langfile.h"
#include "catalogue/qzrclassdefn.h"
#include "base/zycommon.h"
#include "tests/support/tempdir.h"

namespace {

// The folder, the language code and the words are globals, so the fixture saves the first two and
// gives them back; otherwise one test's language would reach the next.
class ZyLang : public ::testing::Test {
 protected:
  void SetUp() override {
    savedfolder_ = zyfilesfolder;
    savedlang_ = currentlangcode;
    // A new object also forgets that the words were loaded, without which loadzylangs would not
    // read again.
    zylangs = zylangmessdefn{};
    zyfilesfolder = dir.path();
  }
  void TearDown() override {
    zyfilesfolder = savedfolder_;
    currentlangcode = savedlang_;
    zylangs = zylangmessdefn{};
  }
  void writelang(const std::string& code, const std::string& records) {
    // The file starts with a UTF-8 byte order mark. The loader has to skip it, or the first
    // record, message_Fullrim in these tests, would not be recognised.
    dir.write("lang_files/" + code + "_zylang.lang", "\xEF\xBB\xBF" + records);
  }
  testsupport::TempDir dir;

 private:
  std::string savedfolder_, savedlang_;
};

TEST_F(ZyLang, EmptyUntilLoaded) {
  EXPECT_EQ(zylangs.fullrimmess, "");
  EXPECT_EQ(zylangs.gNotsetmess, "");
}

TEST_F(ZyLang, DefaultsWithoutAFile) {
  // The temporary folder holds no language file, so the English words are used. The leading space
  // of " not found" is part of the text.
  zylangs.loadzylangs();
  EXPECT_EQ(zylangs.fullrimmess, "Fullrim");
  EXPECT_EQ(zylangs.gNotfoundmess, " not found");
  EXPECT_EQ(zylangs.gNoCoatonOrdermess, "The job is without a coating");
  EXPECT_EQ(zylangs.gPricequerySetmess, "Set Price Query");
  EXPECT_EQ(zylangs.gIncompatiblemess, "Incompatible");
  EXPECT_EQ(zylangs.gCustomerAddress1mess, "Address 1");
  EXPECT_EQ(zylangs.gCurrentmess, "Current");
}

TEST_F(ZyLang, TranslatedOnce) {
  currentlangcode = "FR";
  writelang("FR", "message_Fullrim=Cercle\r\nmessage_Not_set=manquant\r\nmessage_Town=Ville\r\n");
  zylangs.loadzylangs();
  EXPECT_EQ(zylangs.fullrimmess, "Cercle");
  EXPECT_EQ(zylangs.gNotsetmess, "manquant");
  EXPECT_EQ(zylangs.gCustomerTownmess, "Ville");
  // The file has no record for this word, so it keeps its English default: a partial translation
  // is allowed.
  EXPECT_EQ(zylangs.supramess, "Supra");

  // A second call does not read the file again.
  writelang("FR", "message_Fullrim=Autre\r\n");
  zylangs.loadzylangs();
  EXPECT_EQ(zylangs.fullrimmess, "Cercle");
  // The loaded state lives in the object, so replacing it is what lets the changed file be read.
  zylangs = zylangmessdefn{};
  zylangs.loadzylangs();
  EXPECT_EQ(zylangs.fullrimmess, "Autre");
}

}  // namespace
