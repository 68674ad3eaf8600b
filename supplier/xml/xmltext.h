// The text of an XML element as the outside lab systems read it: no declaration, one element
// per line indented by two blanks per level, attributes in the order they were set, in double
// quotes, an element without text or children as <Name/>, "&", "<", ">" and '"' escaped, every
// character above 127 as a numeric character reference (so the bytes are plain ASCII and read
// the same as Windows-1252 or UTF-8), and CR LF after every line.
#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

// The element and everything below it. Text is taken as UTF-8; a byte that is not part of a
// UTF-8 character is read as Windows-1252. Tab, CR and LF inside a value are written as
// character references; other control characters, which XML 1.0 cannot carry, are left out.
std::string formatxmlelement(pugi::xml_node element);

// A text or attribute value escaped as above.
std::string xmlescaped(std::string_view text);
