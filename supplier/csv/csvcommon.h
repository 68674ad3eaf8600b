// Helpers shared by the supplier CSV builders.
#pragma once

#include <string>

namespace csvtext {

// Reads a text as hundredths with "." or "," as the decimal point (0 when unreadable).
[[nodiscard]] int hund(const std::string& text);
// Hundredths with two decimals and ".".
[[nodiscard]] std::string dec2(int hundredths);
// Empty for a blank text, else the text read as hundredths and written with two decimals.
[[nodiscard]] std::string two(const std::string& text);
// Empty for a blank text or a zero value, else as two().
[[nodiscard]] std::string twonz(const std::string& text);
// The text read as hundredths, divided by 100 and rounded to whole millimetres.
[[nodiscard]] std::string wholemm(const std::string& text);
[[nodiscard]] bool blank(const std::string& text);
[[nodiscard]] bool contains(const std::string& text, const std::string& part);
[[nodiscard]] bool containsnocase(const std::string& text, const std::string& part);
// The value of the first "|"-separated name=value item named name (ignoring case), cut before
// its first ";".
[[nodiscard]] std::string freeformvalue(const std::string& answers, const std::string& name);
// Height above the box bottom with two decimals (heights and frame B in text).
[[nodiscard]] std::string boxheight(const std::string& ht, int htdircode, const std::string& frameb);
// "R side/L side", the right side alone when both are equal.
[[nodiscard]] std::string slashpair(const std::string& r, const std::string& l);
// Notes of edge and centre thickness shared by the one-line layouts (before trimming).
void edgecentnotes(std::string& notes, const std::string& redge, const std::string& ledge,
                   const std::string& rcent, const std::string& lcent, bool appendcent);
// The frame kind word of the Universe and Vue lines: empty without a shape, else by frame type.
[[nodiscard]] std::string framekindword(const std::string& shapesource, int frametypecode);
// Today's date in the given format, from the library clock.
[[nodiscard]] std::string today(const std::string& format);

}  // namespace csvtext
