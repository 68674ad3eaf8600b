// A fixed clock, a temporary folder for mapping and catalogue files and a fresh order for the
// supplier CSV text tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/scopedprovider.h"
#include "tests/support/tempdir.h"

// The fields joined with ",", as a golden line is read most easily.
inline std::string csvjoin(std::initializer_list<std::string> fields) {
  std::string line;
  for (const std::string& f : fields) {
    if (&f != fields.begin()) line += ",";
    line += f;
  }
  return line;
}

// The number of fields of a line without quoted fields.
inline int csvcount(const std::string& line) {
  int n = 1;
  for (char c : line) n += c == ',';
  return n;
}

class CsvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedsettings_ = platform::appformatsettings();
    platform::appformatsettings().shortdateformat = "dd/MM/yyyy";
    platform::appformatsettings().decimalseparator = ",";  // the texts use "." whatever this says
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2026, 3, 4, 10, 20, 30)));
  }
  void TearDown() override {
    clock_.reset();
    platform::appformatsettings() = savedsettings_;
  }
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock
  std::string mapping(const std::string& lines) { return dir.write("map.txt", lines); }
  testsupport::TempDir dir;
  tQZRDatadefn O;
  tInputdefn& inp = O.inp;

 private:
  platform::FormatSettings savedsettings_;
};

// The fields of a line without quoted fields.
inline std::vector<std::string> csvsplit(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const auto p = line.find(',', start);
    fields.push_back(line.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return fields;
    start = p + 1;
  }
}
