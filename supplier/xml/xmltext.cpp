/*
 * Turns a pugixml element into indented text. formatxmlelement starts writeelement at level 0,
 * which calls itself one level deeper for each child element and appends to one shared string.
 * Attribute values and element text both pass through appendescaped; element and attribute names
 * are written as they are, so they must already be valid XML names.
 */
#include "supplier/xml/xmltext.h"

#include "platform/textcodec.h"

namespace {

constexpr const char* LineEnd = "\r\n";

void appendescaped(std::string& out, std::string_view text) {
  for (const char32_t c : platform::utf8to32(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // A parser would turn a raw tab or line break in an attribute into a blank; written as a
      // reference such as &#10; it survives.
      case '\t':
      case '\n':
      case '\r': out += "&#" + std::to_string(static_cast<unsigned>(c)) + ";"; break;
      default:
        if (c < 0x20) break;  // not a character of XML 1.0
        // The loop works on whole code points, so é, two bytes in UTF-8, becomes the single
        // reference &#233;.
        if (c > 127)
          out += "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
        else
          out += static_cast<char>(c);
    }
  }
}

// The element's text: its text children joined.
std::string owntext(pugi::xml_node element) {
  // Child elements and comments are skipped, so the text before and after a child runs together:
  // "a", an element, then "c" gives "ac".
  std::string text;
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
  return text;
}

bool haselements(pugi::xml_node element) {
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return true;
  return false;
}

void writeelement(std::string& out, pugi::xml_node element, int level) {
  const std::string indent(static_cast<std::size_t>(level) * 2, ' ');
  out += indent;
  out += '<';
  out += element.name();
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    out += ' ';
    out += a.name();
    out += "=\"";
    appendescaped(out, a.value());
    out += '"';
  }
  const std::string text = owntext(element);
  if (!haselements(element)) {
    if (text.empty()) {
      out += "/>";
    } else {
      out += '>';
      appendescaped(out, text);
      out += "</";
      out += element.name();
      out += '>';
    }
    out += LineEnd;
    return;
  }
  out += '>';
  out += LineEnd;
  if (!text.empty()) {
    // Text beside child elements goes on a line of its own.
    out += indent + "  ";
    appendescaped(out, text);
    out += LineEnd;
  }
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) writeelement(out, c, level + 1);
  out += indent;
  out += "</";
  out += element.name();
  out += '>';
  out += LineEnd;
}

}  // namespace

std::string formatxmlelement(pugi::xml_node element) {
  std::string out;
  // A null handle or a document node gives an empty string, so a whole document must be passed as
  // its root element.
  if (element.type() == pugi::node_element) writeelement(out, element, 0);
  return out;
}

std::string xmlescaped(std::string_view text) {
  std::string out;
  appendescaped(out, text);
  return out;
}
