// What the business-table tests share: the table layer's test database (tests/db/dbtest.h),
// the program's folder in a temporary folder of the test's own, a fixed local address, the
// library's folder globals put back afterwards, and lab configurations for the test's
// database.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/qzrcipher.h"
#include "base/qzrfiles.h"
#include "base/qzrsystem.h"
#include "platform/system.h"
#include "base/zycommon.h"
#include "tables/zydataapp.h"
#include "tests/db/dbtest.h"

namespace tablestest {

class TablesTest : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    savedfiles_ = zyfilesfolder;
    savedmaster_ = masterdatafolder;
    savedexe_ = platform::executablepath();
    exefolder = layer->temp.mkdir("bin");
    platform::setexecutablepath(exefolder + "drenmor");
    ipaddresscache.clear();
    sethostaddresslookup([](std::array<unsigned char, 4>& a) {
      a = {10, 1, 2, 3};
      return true;
    });
    zyusercode.clear();
  }
  void TearDown() override {
    if (globalzydataapp) globalzydataapp->lockedopen = false;
    closezydataapp();
    sethostaddresslookup(nullptr);
    ipaddresscache.clear();
    platform::setexecutablepath(savedexe_);
    zyfilesfolder = savedfiles_;
    masterdatafolder = savedmaster_;
    dbtest::DbTest::TearDown();
  }

  // The DATABASE section reaching the test's database, with keys changed or added; a key
  // given an empty value is left out.
  std::string labconfig(const std::map<std::string, std::string>& changes = {},
                        const std::string& connectionsection = "") {
    auto s = sqltest::serverstate();
    std::map<std::string, std::string> keys = {
        {"DATABASENAME", dbname},
        {"HOSTNAME", platform::SqlLoopbackHost},
        {"MYSQLPORT", s["port"]},
        {"USERNAME", s["user"]},
        {"USERPASSWORD", scramblesetting(s["password"])},
    };
    for (const auto& [k, v] : changes) keys[k] = v;
    std::string text = "[DATABASE]\r\n";
    for (const auto& [k, v] : keys)
      if (!v.empty()) text += k + "=" + v + "\r\n";
    if (!connectionsection.empty()) text += "[CONNECTION]\r\n" + connectionsection;
    return text;
  }
  // Writes a lab configuration into a folder (a path ending with "/").
  std::string writeconfig(const std::string& folder, const std::string& text,
                          const std::string& name = "Tesmaraconfig.data") {
    std::filesystem::create_directories(folder);
    const std::string path = folder + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
  }
  static std::string readfile(const std::string& path) { return testsupport::TempDir::read(path); }

  std::string exefolder;

 private:
  std::string savedfiles_, savedmaster_, savedexe_;
};

}  // namespace tablestest
