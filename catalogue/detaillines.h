// What every catalogue line record shares: one delimiter per kind of line, the split with
// its one-field fallback, and padding to a minimum number of fields.
//
// A line is split with splitline: a field that begins with a double quote runs to the next
// double quote, and one trailing empty field is dropped. A line that splits into a single
// field with "," is split again with ";" (and the other way round), so files written on a
// system whose list separator is ";" still read. Lines are written with addfield, which
// writes an empty first field as one blank so that the line still starts a field.
//
// The delimiters are process-wide and "," at start; the catalogue sets each one when it loads
// the file of that kind.
#pragma once

#include <string>
#include <string_view>

#include "base/qzrtypes.h"

extern char lensdelimiter;
extern char treatdelimiter;
extern char combidelimiter;
extern char tintfamilydelimiter;
extern char contactlensdelimiter;
extern char framedelimiter;
extern char frameshapedelimiter;
extern char rangesdelimiter;
extern char pricedelimiter;
extern char techdelimiter;
extern char restrictdelimiter;
extern char glazesettingdelimiter;
extern char pretintdelimiter;

// Puts every delimiter back to ",".
void resetdelimiters();

// Splits the line on the delimiter; when that gives exactly one field and the delimiter is ","
// or ";", splits again on the other one. Returns the delimiter the fields were split on.
char splitwithfallback(std::string_view line, StringList& fields, char delimiter);
// Adds empty fields until the list holds count.
void padfields(StringList& fields, int count);
// Splits on a single character, keeping every empty piece (a text without it is one piece;
// an empty text gives no pieces). No quotes.
void splitplain(std::string_view text, char delimiter, StringList& pieces);
// The pieces joined with the delimiter, nothing quoted.
std::string joinplain(const StringList& pieces, char delimiter);
// The value rounded to the nearest whole number, a half going to the even neighbour; 0 when it
// does not fit in 32 bits.
int roundhalfeven(double value);
// True when the text contains sub, ignoring case.
bool containsnocase(std::string_view text, std::string_view sub);
