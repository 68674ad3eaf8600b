/*
 * Exercises the helpers that read command line switches, work out the program, data, local and
 * temporary folders, and look up host passwords and environment values. Much of their input is
 * process-wide: the command line, the executable path, the data folder cache, the password table
 * and two documents variables. The fixture saves or resets these around each test. Folder tests
 * place a made-up executable path inside a temporary folder, so the default data folder comes out
 * as "files/" beside it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/qzrfolders.h"
#include "platform/system.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhelpers.h"

namespace {

using testsupport::TempDir;

// Runs a test with a given command line and program path, restoring both afterwards.
class FoldersTest : public ::testing::Test {
 protected:
  // Both caches are emptied before the test as well as after it, because datafolder() returns a
  // cached value without looking at the disk, and a folder left from an earlier test would hide
  // the one set up here.
  void SetUp() override {
    savedargs_ = platform::commandline();
    datafoldercache.clear();
    resethostpasswords();
  }
  void TearDown() override {
    platform::setcommandline(savedargs_);
    platform::setexecutablepath("");
    datafoldercache.clear();
    resethostpasswords();
  }
  // Puts a program path in front of the given parameters, since the switch lookup skips entry
  // zero. Without it the first parameter of each case would be ignored.
  static void args(std::vector<std::string> a) {
    a.insert(a.begin(), "/opt/lab/drenmor");
    platform::setcommandline(std::move(a));
  }
  std::vector<std::string> savedargs_;
  // The documents folders the test moves are the program's again after it.
  testsupport::RestoreVariables variables_{{"XDG_DOCUMENTS_DIR", "VANTORRA_PUBLIC_DOCUMENTS"}};
};

TEST_F(FoldersTest, SwitchesMatchWithoutPrefixAndLastValueWins) {
  struct Case {
    std::vector<std::string> params;
    std::string name;
    bool found;
    std::string value;
  };
  // The value starts after the first "=", so "LOCALFOLDER=/a=b" gives "/a=b", and it is trimmed,
  // while the name is not: "INI =x" is no match for INI. A later bare "INI" leaves the value of an
  // earlier "INI=a.ini" standing. The name asked for may itself end in "=".
  const std::vector<Case> cases = {
      {{"once"}, "ONCE", true, ""},
      {{"/once"}, "ONCE", false, ""},
      {{"-once"}, "ONCE", false, ""},
      {{"ONCEMORE"}, "ONCE", false, ""},
      {{"INI=a.ini", "INI=b.ini"}, "INI", true, "b.ini"},
      {{"INI=a.ini", "INI"}, "INI", true, "a.ini"},
      {{"ini=C:\\Cfg\\Mon.ini"}, "INI", true, "C:\\Cfg\\Mon.ini"},
      {{"INI= /srv/x.ini "}, "INI", true, "/srv/x.ini"},
      {{"INI =x"}, "INI", false, ""},
      {{"defn=layout1"}, "DEFN=", true, "layout1"},
      {{"NODATABASE", "DEBUG"}, "debug", true, ""},
      {{"LOCALFOLDER=/a=b"}, "LOCALFOLDER", true, "/a=b"},
      {{}, "ONCE", false, ""},
  };
  for (const auto& c : cases) {
    args(c.params);
    // A switch that is missing or has no value must overwrite this with an empty string, so
    // callers cannot rely on a default they put in beforehand.
    std::string value = "stale";
    EXPECT_EQ(getswitch(c.name, value), c.found) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(switchpresent(c.name), c.found) << c.name;
  }
}

TEST_F(FoldersTest, ProgramZeroIsNotAParameter) {
  // Set directly rather than through args(), which would move the switch to entry one, where it
  // counts.
  platform::setcommandline({"ONCE"});
  EXPECT_FALSE(switchpresent("ONCE"));
}

// An empty path stays empty, so adding a slash never turns "no folder" into the root folder.
// Either kind of slash counts as an ending, whichever separator is asked for.
TEST_F(FoldersTest, AddAndRemoveSlash) {
  EXPECT_EQ(addslash(""), "");
  EXPECT_EQ(addslash("a/b"), "a/b/");
  EXPECT_EQ(addslash("a/b/"), "a/b/");
  EXPECT_EQ(addslash("C:\\x\\"), "C:\\x\\");
  EXPECT_EQ(addslash("C:\\x", "\\"), "C:\\x\\");
  EXPECT_EQ(addslash("name"), "name/");
  EXPECT_EQ(removeslash("a/b/"), "a/b");
  EXPECT_EQ(removeslash("a\\"), "a");
  EXPECT_EQ(removeslash("a"), "a");
  EXPECT_EQ(removeslash(""), "");
}

TEST_F(FoldersTest, ProgramFolderFromExecutable) {
  platform::setexecutablepath("/opt/lab/bin/drenmor");
  EXPECT_EQ(exename(), "/opt/lab/bin/drenmor");
  EXPECT_EQ(exefolder(), "/opt/lab/bin/");
  EXPECT_EQ(exefilename(), "drenmor");
}

TEST_F(FoldersTest, DataFolderWithoutFilesFolderIsTheDefault) {
  TempDir dir;
  platform::setexecutablepath(dir / "drenmor");
  EXPECT_EQ(datafolder(), dir / "files/");
  // Asking for the default folder only builds the path; nothing is created on disk.
  EXPECT_FALSE(platform::folderexists(dir / "files"));
}

TEST_F(FoldersTest, DataFolderFollowsFilesdirWhenTheFolderExists) {
  TempDir dir;
  const std::string shared = dir.mkdir("shared");
  // The folder name is written without its final character, after a byte-order mark and before a
  // CRLF and a second line. Getting shared back shows that only the first line counts, stripped of
  // mark and line end, with the closing slash added.
  dir.write("files/filesdir.txt", "\xEF\xBB\xBF" + shared.substr(0, shared.size() - 1) + "\r\nignored\r\n");
  platform::setexecutablepath(dir / "drenmor");
  EXPECT_EQ(datafolder(), shared);

  // Cached: a later change of the file is not seen.
  dir.write("files/filesdir.txt", "/nowhere\r\n");
  EXPECT_EQ(datafolder(), shared);

  // Replaced by the database opener: returned as set.
  datafoldercache = "/srv/configured/";
  EXPECT_EQ(datafolder(), "/srv/configured/");
}

TEST_F(FoldersTest, DataFolderIgnoresFilesdirNamingAMissingFolder) {
  TempDir dir;
  dir.write("files/filesdir.txt", dir / "missing\n");
  platform::setexecutablepath(dir / "drenmor");
  EXPECT_EQ(datafolder(), dir / "files/");
}

TEST_F(FoldersTest, LocalFolderFromSwitchAddsNoSeparator) {
  TempDir dir;
  // The switch value is joined to the product folder name as it stands. dir.path() ends in a slash
  // and gives a subfolder, while "Work" below has none and runs together with the name.
  args({"LOCALFOLDER=" + dir.path()});
  EXPECT_EQ(localfolder(), dir / "Vantorra/");
  EXPECT_TRUE(platform::folderexists(dir / "Vantorra"));

  args({"LOCALFOLDER=" + dir / "Work"});
  EXPECT_EQ(localfolder(), dir / "WorkVantorra/");
}

TEST_F(FoldersTest, LocalFolderPrefersUserDocumentsOverShared) {
  TempDir dir;
  // An empty parameter list makes sure no LOCALFOLDER switch decides the result before the
  // documents folders are looked at.
  args({});
  ::setenv("XDG_DOCUMENTS_DIR", (dir / "user").c_str(), 1);
  ::setenv("VANTORRA_PUBLIC_DOCUMENTS", (dir / "public").c_str(), 1);

  // Only the shared documents hold a product folder: it is used.
  dir.mkdir("public/Vantorra");
  EXPECT_EQ(localfolder(), dir / "public/Vantorra/");

  // Both hold one: the user's wins.
  dir.mkdir("user/Vantorra");
  // The second call sees the folder made since the first, so localfolder(), unlike datafolder(),
  // must not keep its earlier answer.
  EXPECT_EQ(localfolder(), dir / "user/Vantorra/");
}

TEST_F(FoldersTest, LocalFolderIsCreatedInUserDocuments) {
  TempDir dir;
  args({});
  ::setenv("XDG_DOCUMENTS_DIR", (dir / "docs").c_str(), 1);
  ::setenv("VANTORRA_PUBLIC_DOCUMENTS", (dir / "nopublic").c_str(), 1);
  // Neither documents folder exists yet, so the call has to make "docs" as well as the folder
  // inside it.
  EXPECT_EQ(localfolder(), dir / "docs/Vantorra/");
  EXPECT_TRUE(platform::folderexists(dir / "docs/Vantorra"));
}

TEST_F(FoldersTest, LocalFolderFallsBackToDataFolderWhenItCannotBeCreated) {
  TempDir dir;
  // A regular file stands where the parent folder should be, so creating a folder below it fails
  // whatever rights the test runs with.
  dir.write("blocker", "a file where a folder should be");
  platform::setexecutablepath(dir / "drenmor");
  args({"LOCALFOLDER=" + dir / "blocker/"});
  EXPECT_EQ(localfolder(), dir / "files/");
}

TEST_F(FoldersTest, TempFoldersArePrivate) {
  const std::string t = tempfolder();
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.back(), '/');
  struct stat st {};
  // Stops here on failure, because the zeroed st would otherwise pass the permission check below.
  ASSERT_EQ(::stat(t.c_str(), &st), 0);
  // The mask 077 covers all group and other bits: mode 0700 gives 0, while 0750 would give 050 and
  // fail.
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(localtempfolder(), t + "Vantorra/");
  maketempfolder();
  EXPECT_TRUE(platform::folderexists(localtempfolder()));
}

TEST_F(FoldersTest, HostPasswordsComeFromConfiguration) {
  TempDir dir;
  dir.write("files/config_files/hostpasswords.ini", "[Hosts]\r\n{LabServer1}=abc123\r\n{labserver2}=xyz789\r\n");
  platform::setexecutablepath(dir / "drenmor");
  // The braces belong to the key and case is ignored. Text that matches no key comes back
  // unchanged, including one with a trailing space, so the input is not trimmed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{LABSERVER1}", "abc123"}, {"{labserver2}", "xyz789"}, {"{LabServer3}", "{LabServer3}"},
      {"plainpassword", "plainpassword"}, {"", ""}, {"{LabServer1} ", "{LabServer1} "}};
  for (const auto& [in, out] : cases) EXPECT_EQ(findhostpassword(in), out) << in;
}

TEST_F(FoldersTest, HostPasswordsWithoutFileReturnTheText) {
  TempDir dir;
  platform::setexecutablepath(dir / "drenmor");
  EXPECT_EQ(findhostpassword("{LabServer1}"), "{LabServer1}");
}

TEST_F(FoldersTest, EnvironmentAndProcess) {
  EXPECT_EQ(setenvvalue("DRENMOR_TEST_VALUE", "x y"), 0);
  EXPECT_EQ(getenvvalue("DRENMOR_TEST_VALUE"), "x y");
  // An "=" cannot be part of a variable name, so the call has to report failure with a nonzero
  // result.
  EXPECT_NE(setenvvalue("BAD=NAME", "1"), 0);
  EXPECT_EQ(getenvvalue("DRENMOR_TEST_UNSET_VALUE"), "");
  EXPECT_EQ(processidtext(), std::to_string(::getpid()));
  platform::setdebuggeranswer(1);
  EXPECT_TRUE(runningindebugger());
  platform::setdebuggeranswer(0);
  EXPECT_FALSE(runningindebugger());
  platform::setdebuggeranswer(-1);
}

// Both prefixes include "://", so a host name can be appended directly.
TEST_F(FoldersTest, HttpPrefixIsSecureUnlessPlainIsAsked) {
  EXPECT_EQ(httpprefix("", false), "https://");
  EXPECT_EQ(httpprefix("/opt/lab", true), "http://");
}

}  // namespace
