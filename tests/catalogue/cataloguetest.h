// What the catalogue tests share: the line delimiters put back to "," around every test, and
// a locale fixture that runs a test once with "." and once with "," as the decimal separator.
// In the "," run the sample lines are joined with ";" (as a lab whose list separator is ";"
// writes them) and decimals written by the records carry ",".
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "base/qzrconvert.h"
#include "catalogue/detaillines.h"
#include "platform/formatsettings.h"

namespace cataloguetest {

class Plain : public ::testing::Test {
 protected:
  void SetUp() override { resetdelimiters(); }
  void TearDown() override { resetdelimiters(); }
};

class Locale : public ::testing::TestWithParam<char> {
 protected:
  void SetUp() override {
    savedsystem_ = qzrformatsettings;
    savedapp_ = platform::appformatsettings();
    saveddecimal_ = localedecimalsep;
    savedlist_ = localelistsep;
    resetdelimiters();
    if (GetParam() == ',') {
      localedecimalsep = ',';
      localelistsep = ';';
      qzrformatsettings.decimalseparator = ",";
      qzrformatsettings.listseparator = ";";
      platform::appformatsettings().decimalseparator = ",";
      platform::appformatsettings().listseparator = ";";
      D = ';';
      for (char* d : {&lensdelimiter, &treatdelimiter, &combidelimiter, &contactlensdelimiter,
                      &rangesdelimiter, &pricedelimiter, &techdelimiter, &glazesettingdelimiter})
        *d = ';';
    }
  }
  void TearDown() override {
    qzrformatsettings = savedsystem_;
    platform::appformatsettings() = savedapp_;
    localedecimalsep = saveddecimal_;
    localelistsep = savedlist_;
    resetdelimiters();
  }
  // A decimal text in the run's separator.
  std::string n(std::string s) const {
    if (GetParam() == ',')
      for (char& c : s)
        if (c == '.') c = ',';
    return s;
  }
  // Fields joined with the run's delimiter; a field holding it is quoted.
  std::string L(std::initializer_list<std::string> fields) const {
    std::string out;
    bool first = true;
    for (const std::string& f : fields) {
      if (!first) out += D;
      out += f.find(D) == std::string::npos ? f : "\"" + f + "\"";
      first = false;
    }
    return out;
  }
  char D = ',';

 private:
  FormatSettings savedsystem_;
  FormatSettings savedapp_;
  char saveddecimal_ = '.';
  char savedlist_ = ',';
};

inline std::string separatorname(const ::testing::TestParamInfo<char>& info) {
  return info.param == ',' ? "comma" : "point";
}

}  // namespace cataloguetest

#define CATALOGUE_LOCALES(suite) \
  INSTANTIATE_TEST_SUITE_P(Decimal, suite, ::testing::Values('.', ','), cataloguetest::separatorname)
