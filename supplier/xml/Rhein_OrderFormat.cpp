/*
 * Builds a sales-order message as a pugixml tree, turns the tree into lines of text, and rewrites
 * saved text with namespace prefixes. A caller starts with newsalesordermsg, fills the tree
 * through bound handles that share one document, and gets the text from salesordermsglines. That
 * text has to be saved to a file by the caller before writesalesordermsg can read it. The rewrite
 * handles one line at a time and relies on the escaping and the one-element-per-line layout made
 * in the step before. The namespace settings are cached on first use and shared by later calls
 * until they are reset.
 */
#include "supplier/xml/Rhein_OrderFormat.h"

#include <optional>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrstrings.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "tables/zydataapp.h"
#include "tables/zysettings.h"

// ---- Binding ----------------------------------------------------------------------------------

pugi::xml_node TXMLBoundNode::child(const char* name) const {
  // An empty handle gives an empty node back, so a chain of getters or setters on a missing order
  // line reads empty text or does nothing.
  if (!node_) return {};
  pugi::xml_node c = node_.child(name);
  return c ? c : node_.append_child(name);
}

std::string TXMLBoundNode::childtext(const char* name) const { return child(name).text().get(); }

void TXMLBoundNode::setchildtext(const char* name, const std::string& value) const {
  pugi::xml_node c = child(name);
  if (c) c.text().set(value.c_str());
}

int TXMLBoundNode::childint(const char* name) const { return texttoint(childtext(name)); }

void TXMLBoundNode::setchildint(const char* name, int value) const { setchildtext(name, inttotext(value)); }

// Unlike reading a child element, reading a missing attribute gives empty text and adds nothing to
// the tree.
std::string TXMLBoundNode::attribute(const char* name) const { return node_.attribute(name).value(); }

void TXMLBoundNode::setattribute(const char* name, const std::string& value) const {
  if (!node_) return;
  pugi::xml_attribute a = node_.attribute(name);
  if (!a) a = node_.append_attribute(name);
  a.set_value(value.c_str());
}

int TXMLOrderLinesType::Count() const {
  int n = 0;
  for (pugi::xml_node c = node_.child("OrderLine"); c; c = c.next_sibling("OrderLine")) ++n;
  return n;
}

TXMLOrderLineType TXMLOrderLinesType::Get_OrderLine(int index) const {
  int n = 0;
  for (pugi::xml_node c = node_.child("OrderLine"); c; c = c.next_sibling("OrderLine"), ++n)
    if (n == index) return {doc_, c};
  return {};
}

TXMLOrderLineType TXMLOrderLinesType::Add() const {
  if (!node_) return {};
  return {doc_, node_.append_child("OrderLine")};
}

// A negative index appends, like one past the end. With two lines, index 1 puts the new line
// between them.
TXMLOrderLineType TXMLOrderLinesType::Insert(int index) const {
  if (!node_) return {};
  const TXMLOrderLineType at = index >= 0 ? Get_OrderLine(index) : TXMLOrderLineType{};
  if (!at.node()) return Add();
  return {doc_, node_.insert_child_before("OrderLine", at.node())};
}

// The handle shares ownership of the document, so the tree lives as long as any handle taken from
// it.
IXMLMsgType newsalesordermsg() {
  auto doc = std::make_shared<pugi::xml_document>();
  pugi::xml_node msg = doc->append_child("Msg");
  return {doc, msg};
}

// ---- Text of the message ----------------------------------------------------------------------

namespace {

void appendescaped(std::string& out, const char* text) {
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      // prefixsalesorderline ends a tag at the first '>', so one left bare in an attribute value
      // would cut the tag short.
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // Written as numbers, a line feed being "&#10;", so that a value with line breaks still
      // stays on its element's single line.
      case '\r':
      case '\n':
      case '\t': out += "&#" + std::to_string(static_cast<int>(*p)) + ";"; break;
      default:
        // Other control characters are dropped, as XML 1.0 does not allow them. The cast keeps
        // UTF-8 bytes from 0x80 up from comparing as negative.
        if (static_cast<unsigned char>(*p) >= 0x20) out += *p;  // UTF-8 bytes kept
    }
  }
}

void addelement(StringList& lines, pugi::xml_node element, int level) {
  std::string line(static_cast<std::size_t>(level) * 2, ' ');
  line += '<';
  line += element.name();
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    line += ' ';
    line += a.name();
    line += "=\"";
    appendescaped(line, a.value());
    line += '"';
  }
  bool haschildren = false;
  std::string text;
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) haschildren = true;
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
  }
  if (!haschildren) {
    if (text.empty()) {
      line += "/>";
    } else {
      line += '>';
      appendescaped(line, text.c_str());
      line += "</" + std::string(element.name()) + ">";
    }
    lines.Add(line);
    return;
  }
  // An element with child elements writes those children and not its own text; text is written for
  // elements without children.
  line += '>';
  lines.Add(line);
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) addelement(lines, c, level + 1);
  lines.Add(std::string(static_cast<std::size_t>(level) * 2, ' ') + "</" + element.name() + ">");
}

}  // namespace

StringList salesordermsglines(const IXMLMsgType& msg) {
  StringList lines;
  lines.Add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  if (msg.node()) addelement(lines, msg.node(), 0);
  return lines;
}

// ---- Settings ---------------------------------------------------------------------------------

namespace {

std::optional<salesordermsgsettings>& cachedconfig() {
  static std::optional<salesordermsgsettings> config;
  return config;
}

// Trailing slashes go because a path starting with "/" is appended: "host//" becomes "host", not a
// doubled slash.
std::string base(std::string value) {
  value = platform::trimmed(value);
  while (!value.empty() && value.back() == '/') value.pop_back();
  return value;
}

salesordermsgsettings makesettings(const std::string& msgbase, const std::string& database,
                                   const std::string& schemahost) {
  return {base(msgbase) + "/Message/2.0", base(database) + "/SalesOrder/1.1", base(schemahost)};
}

constexpr const char* DefaultMsgNamespace = "http://www.epicor.com";
constexpr const char* DefaultDataNamespace = "http://www.scala.net";
constexpr const char* DefaultSchemaHost = "http://www.epicor.com";

}  // namespace

salesordermsgsettings defaultsalesordermsgsettings() {
  return makesettings(DefaultMsgNamespace, DefaultDataNamespace, DefaultSchemaHost);
}

// The reference points into the cache, so it must not be kept across a call of
// resetsalesordermsgconfig.
const salesordermsgsettings& salesordermsgconfig() {
  auto& config = cachedconfig();
  if (!config) {
    tzysettings* s = getsettingsobj();
    config = makesettings(findid(s, "SalesOrderMsgNamespace", DefaultMsgNamespace),
                          findid(s, "SalesOrderDataNamespace", DefaultDataNamespace),
                          findid(s, "SalesOrderSchemaHost", DefaultSchemaHost));
  }
  return *config;
}

void resetsalesordermsgconfig() { cachedconfig().reset(); }

// ---- Prefixes ---------------------------------------------------------------------------------

namespace {

constexpr const char* XsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// The tag text includes any attributes, so the names in the list match a tag that has none.
bool ismsgtag(const std::string& tag) {
  for (const char* name : {"Hdr", "Sender", "Name", "Subname", "Body", "DTA"})
    if (platform::sametext(tag, name)) return true;
  return samestart(tag, "Req ") || samestart(tag, "Msg ");
}

std::string msgdeclarations(const salesordermsgsettings& s) {
  return "Msg xsi:schemaLocation=\"" + s.msgnamespace + " " + s.schemahost +
         "/schemas/epicor/ScalaMessage.xsd\" xmlns:xsi=\"" + XsiNamespace + "\" xmlns:msg=\"" +
         s.msgnamespace + "\"";
}

std::string salesorderdeclarations(const salesordermsgsettings& s) {
  return "SalesOrder xsi:schemaLocation=\"" + s.datanamespace + "    " + s.schemahost +
         "/schemas/Scala/1.1/SalesOrder.xsd\" xmlns:dta=\"" + s.datanamespace + "\" xmlns:xsi=\"" +
         XsiNamespace + "\"";
}

}  // namespace

std::string prefixsalesorderline(const std::string& line, const salesordermsgsettings& settings) {
  std::string out;
  out.reserve(line.size() + 16);
  bool intag = false, closing = false, noprefix = false;
  std::string tag;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (!intag) {
      if (c != '<') {
        out += c;
        continue;
      }
      // The '<' is held back until the matching '>', because the prefix depends on the whole tag.
      // A closing slash is skipped here and put back on output; a '?' stays part of the tag text.
      intag = true;
      closing = false;
      noprefix = false;
      tag.clear();
      if (i + 1 < line.size() && line[i + 1] == '/') {
        closing = true;
        ++i;
      } else if (i + 1 < line.size() && line[i + 1] == '?') {
        noprefix = true;
      }
      continue;
    }
    if (c != '>') {
      tag += c;
      continue;
    }
    intag = false;
    // For example, "<WhID>7</WhID>" becomes "<dta:WhID>7</dta:WhID>".
    const std::string prefix = noprefix ? "" : ismsgtag(tag) ? "msg:" : "dta:";
    if (!closing && !noprefix) {
      // The declarations replace the whole tag text, name included, so attributes already on the
      // tag are lost. The prefix is chosen before this, from the original text.
      if (samestart(tag, "Msg "))
        tag = msgdeclarations(settings);
      else if (samestart(tag, "SalesOrder "))
        tag = salesorderdeclarations(settings);
    }
    out += '<';
    if (closing) out += '/';
    out += prefix;
    out += tag;
    out += '>';
  }
  if (intag) out += (closing ? "</" : "<") + tag;
  return out;
}

bool writesalesordermsg(const std::string& source, const std::string& destination, bool aslist) {
  if (!platform::fileexists(source)) return false;
  StringList lines;
  loadlist(lines, source);
  // loadlist reports failure through this shared variable, so it is tested before other file work
  // can change it.
  if (lastioerror != 0) return false;
  const salesordermsgsettings& settings = salesordermsgconfig();
  const char* lineend = aslist ? "\r\n" : "\n";
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += prefixsalesorderline(line, settings);
    bytes += lineend;
  }
  return platform::writefileatomic(destination, bytes);
}
