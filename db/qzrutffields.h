// Text columns that hold UTF-8 bytes. Lab databases are latin1, but several programs store
// UTF-8 text byte for byte in their text columns; such a column is read through getutffield,
// which takes the stored bytes as they are instead of converting them from latin1.
#pragma once

#include <string>
#include <string_view>

#include "base/qzrtypes.h"
#include "platform/sqldataset.h"

// Messages a reader of UTF-8 columns may collect; getutffield adds none. Whoever reads a
// batch of rows clears it before and reports what it holds afterwards.
extern StringList utffieldmessages;

// The field of the current row decoded from its stored UTF-8 bytes into text. NULL gives an
// empty text, and so does any failure (no data set, no such field). Bytes that are not valid
// UTF-8 are taken as Windows-1252 characters, so nothing is dropped.
void getutffield(const platform::SqlDataSet& ds, int field, std::string& text);
void getutffield(const platform::SqlDataSet& ds, std::string_view field, std::string& text);
// The same of a column of a row of a result the library read.
void getutffield(const platform::SqlResult& result, int row, int field, std::string& text);
