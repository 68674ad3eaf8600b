// Small pieces shared by the job data writer and readers.
#pragma once

#include <array>
#include <string>
#include <utility>

#include "order/orderrecords.h"

// An empty value, or the one character U+0000.
[[nodiscard]] bool jobdatablank(const std::string& value);
// The file-name part of a path with "/" or "\" folders.
[[nodiscard]] std::string jobdatafilename(const std::string& path);
// The thirteen address names after the prefix "Del" or "Inv", with the field each carries.
const std::array<std::pair<const char*, std::string Addressdefn::*>, 13>& jobdataaddresskeys();
// The address fields the reader unescapes (sqlunescape) and the writer writes with each
// backslash doubled: first and last name, both street lines, town and company.
[[nodiscard]] bool jobdataunescaped(std::string Addressdefn::*field);
