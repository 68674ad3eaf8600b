// Conversions between text and numbers. The system keeps its numbers as text (data files,
// name=value lists, database columns, screen fields), so everything here is forgiving: no
// conversion throws, each has a fixed fallback ("0", 0 or an empty text).
//
// Two sets of locale settings are used and each function says which:
// - qzrformatsettings: the system locale captured once by unitstartup. Floating-point text
//   written for files (floattofixed and the functions built on it) uses it, so numbers are
//   written the same way whatever the user changes later.
// - platform::appformatsettings(): the application's current settings. Reading decimal
//   text, writing amounts in hundredths and the numbers of range-check messages use it.
//
// Amounts in hundredths are 32-bit integers holding a value times 100 (1250 is 12.50).
// Every rounding here goes to the nearest integer with ties to even (2.5 to 2, 3.5 to 4).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/qzrtypes.h"

// Unit variables set by unitstartup from the system locale captured at start.
extern FormatSettings qzrformatsettings;
extern char localedecimalsep;
extern char localelistsep;
extern char defaultdelim;
extern char exportdelim;
extern std::array<std::string, 12> longmonthnames;

// Start-up of the base library: captures the system locale and sets the unit variables,
// works out monthfirst and makes the temporary folder. Runs once, before other use.
void unitstartup();

// ---- Integer and Boolean text (no locale involved) ----------------------------------------

// Decimal text of the value (-12 gives "-12").
std::string inttotext(int value);
std::string int64totext(std::int64_t value);
// As inttotext, for single-byte strings.
std::string inttoansi(int value);

// The text trimmed and read as a whole number: an optional sign and decimal digits, or
// hexadecimal after "$" or "0x". 0 when empty, not a whole number or out of range.
int texttoint(const std::string& text);
std::int64_t texttoint64(const std::string& text);
// As texttoint for a single-byte string (each byte one character).
int ansitoint(const std::string& text);

// True for "TRUE" in any case or exactly "1"; false for anything else (yes, " 1", 01, ...).
bool texttobool(const std::string& text);
// "TRUE" or "FALSE".
std::string booltotext(bool value);

// The last two characters of the decimal text when it has three or more, else the text
// left-padded with "0" to two: 5 gives "05", 2024 gives "24", -5 gives "-5".
std::string twodigits(int value);
// The same with four: 7 gives "0007", 123456 gives "3456".
std::string fourdigits(int value);
// inttotext left-padded with blanks to the width; longer texts are not cut.
std::string padint(int value, int width);
std::string padint6(int value);

// ---- Decimal text ---------------------------------------------------------------------------

// Makes decimal text typed with either separator readable with the application's decimal
// separator (the one texttofloat reads with): with ',' the first '.' of a text without ','
// becomes ','; with '.' the first ',' of a text without '.' becomes '.'. Texts holding both
// separators are left as they are.
std::string normalisedecimal(const std::string& text);

// normalisedecimal, trimmed, read with the application's decimal separator (optional sign,
// digits, optional fraction and exponent; no thousand separators). 0 when unreadable.
double texttofloat(const std::string& text);
// texttofloat times 100, rounded (12.5 gives 1250, 0.125 gives 12); 0 when unreadable or
// outside 32 bits.
int texttohundredths(const std::string& text);
// texttofloat rounded (2.5 gives 2, 3.5 gives 4); 0 when unreadable or outside 32 bits.
int texttoroundint(const std::string& text);
// texttofloat and texttohundredths reading with the decimal separator of the given settings;
// a text without that separator takes its first "," or "." as one.
double texttofloat(const std::string& text, const FormatSettings& settings);
int texttohundredths(const std::string& text, const FormatSettings& settings);

// The amount divided by 100 with exactly two decimals and the application's decimal
// separator: 1250 gives "12.50", -5 gives "-0.05", 123456789 gives "1234567.89".
std::string hundredthstotext(int amount);
// hundredthstotext of the absolute amount with "-" before negative and "+" before positive
// amounts; zero gives "+0.00" when plusforzero is set, else "0.00".
std::string signedhundredths(int amount, bool plusforzero);
// The same with the decimal separator of the given settings (for files whose readers expect a
// fixed separator, whatever the application's settings are).
std::string hundredthstotext(int amount, const FormatSettings& settings);
std::string signedhundredths(int amount, bool plusforzero, const FormatSettings& settings);
// floattotext of the amount divided by 100, left-padded with blanks to 6 characters.
std::string padhundredths6(int amount);

// Fixed notation with `digits` decimals, rounded to `precision` significant digits (further
// decimals are written as zeros), with qzrformatsettings' decimal separator. A value with
// more integer digits than the precision is written in scientific notation (1.5E+20).
// Empty for NaN and infinities.
std::string floattofixed(int digits, int precision, double value);
// Two decimals, precision 16, trimmed.
std::string floattotext(double value);
// Two decimals, precision 10, trimmed.
std::string floattotextshort(double value);
// Two decimals, precision 10, left-padded with blanks to 10 characters.
std::string padfloat10(double value);

// ---- Numeric tests, rounding and money ------------------------------------------------------

// On the trimmed text: only digits and at most one ',' or '.' in all, the first character
// may also be '+' or '-' when the text is longer than one character. An empty or blank text
// counts as numeric ("-5", ".5", "5." and "," are numeric; "+", "1,234.5", "1e3" are not).
bool isnumeric(const std::string& text);
// False for an empty text, otherwise isnumeric.
bool numericnotempty(const std::string& text);

// The nearest multiple of 50 (25 gives 0, 75 gives 100, 125 gives 100).
int roundto50(int value);
// The nearest multiple of 10 (15 gives 20, 25 gives 20).
int roundto10(int value);

// Checks an entered value: numeric, not below minimum, not above maximum and a whole number
// of steps (a step within 0.001 of 0.12 means 0.125; a step of 0 is not tested). On failure
// message is the trimmed field name, a blank and one of "Must be numeric",
// "Below Minimum value <min>", "Above Maximum value <max>", "In Wrong steps <step>", and the
// result is false; on success message is empty and the result true.
bool checkrange(const std::string& fieldname, const std::string& value, std::string& message,
                double minimum, double maximum, double step);

// The net value of an order line, rounded to cents (half cents go up): quantity times price
// less the discount in hundredths of a percent (1000 is 10 %). A discount beyond +-10000 is
// first divided by 100 (250000 is taken as 2500).
double calcnettprice(int quantity, double price, int discount);
