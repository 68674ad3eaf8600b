/*
 * Fetches a column's raw bytes and hands them to one shared decoder; the by-name overload finds
 * the index, then calls the by-index one.
 */
#include "db/qzrutffields.h"

#include "platform/textcodec.h"

StringList utffieldmessages;

namespace {

std::string decodeutf8(const std::string& bytes) {
  if (platform::isvalidutf8(bytes)) return bytes;
  return platform::utf32to8(platform::utf8to32(bytes));
}

}  // namespace

void getutffield(const platform::SqlDataSet& ds, int field, std::string& text) {
  // Cleared first so that the early returns below cannot leave a previous row's value in text.
  text.clear();
  try {
    if (!ds.Active() || ds.IsNull(field)) return;
    text = decodeutf8(ds.AsBytes(field));
  } catch (const std::exception&) {
    text.clear();
  }
}

void getutffield(const platform::SqlResult& result, int row, int field, std::string& text) {
  text.clear();
  try {
    // Bounds are tested before IsNull, so it is never asked about a cell outside the result.
    if (row < 0 || row >= result.RowCount() || field < 0 || field >= result.FieldCount() ||
        result.IsNull(row, field))
      return;
    text = decodeutf8(std::string(result.Bytes(row, field)));
  } catch (const std::exception&) {
    text.clear();
  }
}

void getutffield(const platform::SqlDataSet& ds, std::string_view field, std::string& text) {
  text.clear();
  const int index = ds.FieldIndex(field);
  if (index < 0) return;
  getutffield(ds, index, text);
}
