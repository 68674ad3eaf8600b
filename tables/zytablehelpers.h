// Date and stamp texts given by callers, read before they reach SQL text, and the server's
// indexes of a table as they are now (statement text itself is built with zysqltext.h).
//
// A caller's date is never written into a statement as it was given: it is read as a date and
// written again from that date (yymmddparam), or refused when it is not a real date
// (strictyymmdd, validstamp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/mysqljartable.h"

// The "yymmdd" of the date the text names, as the base library reads it (an empty text or an
// impossible date is today).
std::string yymmddparam(const std::string& text);
// The text when it is exactly six digits naming a real date; nothing otherwise.
std::optional<std::string> strictyymmdd(std::string_view text);
// True for a stamp of a real date followed by none, one, two or three pairs of digits that
// are a real hour, minute and second (6, 8, 10 or 12 digits).
bool validstamp(std::string_view text);

// The server's indexes of the table's rows as they are now (read again, not from the list
// taken at opening) that consist of the one column; with unique, only unique ones.
bool hasindexon(tmysqljartable& table, const std::string& column, bool unique = false);
