/*
 * Reads and edits the order XML directly in the pugixml tree; no value is cached, so a change made
 * through one handle is seen by the others. The child accessors go through ChildNode, which finds
 * or appends the element, and then convert between its text and the typed value; attributes bypass
 * it. Collections hold only an owner and an element name and walk the matching siblings when
 * asked. The methods are const because the handle stays the same, while the tree behind it may
 * change.
 */
#include "supplier/xml/rxpo_preferred.h"

#include <cstdio>
#include <stdexcept>

#include "base/qzrconvert.h"

namespace {

std::string nodetext(pugi::xml_node node) { return node.text().get(); }

void setnodetext(pugi::xml_node node, std::string_view value) {
  // pugixml takes a terminated string; the value may be a view into a larger text.
  const std::string s(value);
  node.text().set(s.c_str());
}

// Seven significant digits hide the noise of widening to double: 0.1f is written as 0.1, not
// 0.10000000149. Large values switch to exponent form, so 12345678 becomes 1.234568e+07.
std::string singletext(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value));
  return buffer;
}

}  // namespace

// ---- TXMLNode --------------------------------------------------------------------------------

std::string TXMLNode::NodeName() const { return node_.name(); }

std::string TXMLNode::Text() const { return nodetext(node_); }

void TXMLNode::SetText(std::string_view value) const { setnodetext(node_, value); }

// Appending needs a non-const handle, hence the copy, which refers to the same element. On an
// unassigned node the append yields another null node, so reads give empty text and writes do
// nothing.
pugi::xml_node TXMLNode::ChildNode(const char* name) const {
  pugi::xml_node child = node_.child(name);
  if (child) return child;
  pugi::xml_node owner = node_;
  return owner.append_child(name);
}

std::string TXMLNode::ChildText(const char* name) const { return nodetext(ChildNode(name)); }

void TXMLNode::SetChildText(const char* name, std::string_view value) const {
  setnodetext(ChildNode(name), value);
}

std::int64_t TXMLNode::ChildInt64(const char* name) const { return texttoint64(ChildText(name)); }

void TXMLNode::SetChildInt64(const char* name, std::int64_t value) const {
  SetChildText(name, std::to_string(value));
}

std::uint32_t TXMLNode::ChildUInt32(const char* name) const {
  const std::int64_t v = texttoint64(ChildText(name));
  return v < 0 || v > UINT32_MAX ? 0 : static_cast<std::uint32_t>(v);
}

void TXMLNode::SetChildUInt32(const char* name, std::uint32_t value) const {
  SetChildText(name, std::to_string(value));
}

// Parsing at 64 bits lets the range check see the real number: 70000 gives 0, where a plain cast
// would give 4464.
std::uint16_t TXMLNode::ChildUInt16(const char* name) const {
  const std::int64_t v = texttoint64(ChildText(name));
  return v < 0 || v > UINT16_MAX ? 0 : static_cast<std::uint16_t>(v);
}

void TXMLNode::SetChildUInt16(const char* name, std::uint16_t value) const {
  SetChildText(name, std::to_string(value));
}

float TXMLNode::ChildSingle(const char* name) const {
  return static_cast<float>(ChildNode(name).text().as_double(0.0));
}

void TXMLNode::SetChildSingle(const char* name, float value) const {
  SetChildText(name, singletext(value));
}

std::string TXMLNode::Attribute(const char* name) const { return node_.attribute(name).value(); }

void TXMLNode::SetAttribute(const char* name, std::string_view value) const {
  pugi::xml_node owner = node_;
  pugi::xml_attribute a = owner.attribute(name);
  if (!a) a = owner.append_attribute(name);
  const std::string s(value);
  a.set_value(s.c_str());
}

// ---- Collections -----------------------------------------------------------------------------

int TXMLNodeCollection::Count() const {
  int n = 0;
  for (pugi::xml_node c = owner_.child(itemname_); c; c = c.next_sibling(itemname_)) ++n;
  return n;
}

// Counts from the first item on each call, so an indexed loop over a long list costs quadratic
// time.
pugi::xml_node TXMLNodeCollection::NodeAt(int index) const {
  if (index >= 0) {
    int i = 0;
    for (pugi::xml_node c = owner_.child(itemname_); c; c = c.next_sibling(itemname_), ++i)
      if (i == index) return c;
  }
  throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ") in \"" +
                          itemname_ + "\"");
}

pugi::xml_node TXMLNodeCollection::AppendNode() const {
  pugi::xml_node owner = owner_;
  return owner.append_child(itemname_);
}

// The range check comes first so that NodeAt cannot throw; a negative index appends too. With
// items A and B, index 1 gives A, new, B, and index 2 gives A, B, new.
pugi::xml_node TXMLNodeCollection::InsertNode(int index) const {
  if (index >= 0 && index < Count()) {
    pugi::xml_node owner = owner_;
    return owner.insert_child_before(itemname_, NodeAt(index));
  }
  return AppendNode();
}

void TXMLNodeCollection::Delete(int index) const {
  if (index < 0 || index >= Count()) return;
  pugi::xml_node owner = owner_;
  owner.remove_child(NodeAt(index));
}

// Matches by node identity, not by name or text, and returns the position held before the removal.
// Handles to the removed element are invalid afterwards.
int TXMLNodeCollection::Remove(const TXMLNode& item) const {
  int i = 0;
  for (pugi::xml_node c = owner_.child(itemname_); c; c = c.next_sibling(itemname_), ++i) {
    if (c == item.DOMNode()) {
      pugi::xml_node owner = owner_;
      owner.remove_child(c);
      return i;
    }
  }
  return -1;
}

// Looks up the first match afresh each round, because a removed node can no longer lead to its
// sibling. Children with other names stay.
void TXMLNodeCollection::Clear() const {
  pugi::xml_node owner = owner_;
  while (pugi::xml_node c = owner.child(itemname_)) owner.remove_child(c);
}

TXMLNode TXMLTextList::Add(std::string_view text) const {
  TXMLNode item(AppendNode());
  item.SetText(text);
  return item;
}

TXMLNode TXMLTextList::Insert(int index, std::string_view text) const {
  TXMLNode item(InsertNode(index));
  item.SetText(text);
  return item;
}

std::string TXMLTextList::Items(int index) const { return nodetext(NodeAt(index)); }

// ---- The document ------------------------------------------------------------------------------

TXMLRxPODocument::TXMLRxPODocument() : doc_(std::make_unique<pugi::xml_document>()) {
  // XML requires the declaration to precede the root element, so it is appended first.
  pugi::xml_node declaration = doc_->append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  doc_->append_child("RxPO");
}

TXMLRxPO TXMLRxPODocument::RxPO() const { return TXMLRxPO(doc_->document_element()); }

TXMLRxPODocument NewRxPO() { return TXMLRxPODocument(); }
