// The RxPO message: one class per element of the document that carries spectacle-lens jobs to
// the outside lab system, as thin typed accessors over one node wrapper on pugixml.
//
// Every class is a handle on one element (copying it copies the handle, not the element); the
// document itself is owned by TXMLRxPODocument. Properties are read and written by accessors
// named after them: Name() reads, SetName(value) writes.
//
// - A child-element property, or a property whose value is an element, is found by name; when
//   the element has no child of that name, one is created, empty, as its last child. Reading
//   creates it too, so the children of an element stand in the order in which they were
//   first touched.
// - Writing a child-element property sets that child's text; writing an attribute creates or
//   replaces it (a new attribute goes after those already set). Reading an attribute never
//   creates it.
// - Numbers are written as their decimal text and read back forgivingly (bad text reads 0).
// - A repeated element is reached through a collection: Add appends an item as the owner's
//   last child, Insert puts it before the item at that position; items of one list need not
//   stand together among the owner's children.
// - "Broker" and "Lab" have both an attribute and a child element "Id": IdAttr/SetIdAttr is
//   the attribute, Id/SetId the child.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

// ---- The node wrapper ------------------------------------------------------------------------

class TXMLNode {
 public:
  TXMLNode() = default;
  explicit TXMLNode(pugi::xml_node node) : node_(node) {}

  pugi::xml_node DOMNode() const { return node_; }
  bool Assigned() const { return !node_.empty(); }
  std::string NodeName() const;
  // The element's own text (its first text child); empty when it has none.
  std::string Text() const;
  void SetText(std::string_view value) const;

 protected:
  // The first child element of that name, appended empty when there is none.
  pugi::xml_node ChildNode(const char* name) const;
  template <class T>
  T ChildElement(const char* name) const {
    return T(ChildNode(name));
  }
  std::string ChildText(const char* name) const;
  void SetChildText(const char* name, std::string_view value) const;
  std::int64_t ChildInt64(const char* name) const;
  void SetChildInt64(const char* name, std::int64_t value) const;
  std::uint32_t ChildUInt32(const char* name) const;
  void SetChildUInt32(const char* name, std::uint32_t value) const;
  std::uint16_t ChildUInt16(const char* name) const;
  void SetChildUInt16(const char* name, std::uint16_t value) const;
  float ChildSingle(const char* name) const;
  void SetChildSingle(const char* name, float value) const;
  // An attribute's text; empty when the element does not carry it.
  std::string Attribute(const char* name) const;
  void SetAttribute(const char* name, std::string_view value) const;

  pugi::xml_node node_;
};

// ---- Collections -----------------------------------------------------------------------------

// The children of one name under an owner element, in document order.
class TXMLNodeCollection {
 public:
  TXMLNodeCollection(pugi::xml_node owner, const char* itemname) : owner_(owner), itemname_(itemname) {}
  int Count() const;
  // Removes the item at the position; nothing when there is none.
  void Delete(int index) const;
  // Removes the item; its position, or -1 when it is not an item of this list.
  int Remove(const TXMLNode& item) const;
  void Clear() const;
  const char* ItemName() const { return itemname_; }

 protected:
  pugi::xml_node NodeAt(int index) const;  // raises std::out_of_range
  pugi::xml_node AppendNode() const;
  pugi::xml_node InsertNode(int index) const;  // appended when index is at or past the end

 private:
  pugi::xml_node owner_;
  const char* itemname_;
};

// A list of elements bound to one class.
template <class Item>
class TXMLElementList : public TXMLNodeCollection {
 public:
  using TXMLNodeCollection::TXMLNodeCollection;
  Item Add() const { return Item(AppendNode()); }
  Item Insert(int index) const { return Item(InsertNode(index)); }
  Item operator[](int index) const { return Item(NodeAt(index)); }
  Item Items(int index) const { return Item(NodeAt(index)); }
};

// A list of plain elements holding text.
class TXMLTextList : public TXMLNodeCollection {
 public:
  using TXMLNodeCollection::TXMLNodeCollection;
  TXMLNode Add(std::string_view text) const;
  TXMLNode Insert(int index, std::string_view text) const;
  std::string operator[](int index) const { return Items(index); }
  std::string Items(int index) const;
};

// ---- Accessor shorthands (undefined at the end of this header) -------------------------------

#define RXPO_TEXT(Name)                                                    \
  std::string Name() const { return ChildText(#Name); }                    \
  void Set##Name(std::string_view value) const { SetChildText(#Name, value); }
#define RXPO_INT64(Name)                                                   \
  std::int64_t Name() const { return ChildInt64(#Name); }                  \
  void Set##Name(std::int64_t value) const { SetChildInt64(#Name, value); }
#define RXPO_UINT32(Name)                                                  \
  std::uint32_t Name() const { return ChildUInt32(#Name); }                \
  void Set##Name(std::uint32_t value) const { SetChildUInt32(#Name, value); }
#define RXPO_UINT16(Name)                                                  \
  std::uint16_t Name() const { return ChildUInt16(#Name); }                \
  void Set##Name(std::uint16_t value) const { SetChildUInt16(#Name, value); }
#define RXPO_SINGLE(Name)                                                  \
  float Name() const { return ChildSingle(#Name); }                        \
  void Set##Name(float value) const { SetChildSingle(#Name, value); }
#define RXPO_ATTR(Name)                                                    \
  std::string Name() const { return Attribute(#Name); }                    \
  void Set##Name(std::string_view value) const { SetAttribute(#Name, value); }
#define RXPO_ELEMENT(Type, Name) \
  Type Name() const { return ChildElement<Type>(#Name); }
#define RXPO_ELEMENTS(Type, Name) \
  Type Name() const { return Type(node_, #Name); }
#define RXPO_CLASS(Type)   \
  class Type : public TXMLNode { \
   public:                  \
    using TXMLNode::TXMLNode;

// ---- Text lists --------------------------------------------------------------------------------

class TXMLJob_CoatList : public TXMLTextList {
  using TXMLTextList::TXMLTextList;
};
class TXMLAnyTypeList : public TXMLTextList {
  using TXMLTextList::TXMLTextList;
};
class TXMLString_List : public TXMLTextList {
  using TXMLTextList::TXMLTextList;
};
class TXMLFrameType_Pattern_NameList : public TXMLTextList {
  using TXMLTextList::TXMLTextList;
};

// ---- Small elements ----------------------------------------------------------------------------

RXPO_CLASS(TXMLLogin)
  RXPO_TEXT(Id)
  RXPO_INT64(NId)
  RXPO_TEXT(Name)
  RXPO_TEXT(Password)
};

RXPO_CLASS(TXMLBroker)
  std::string IdAttr() const { return Attribute("Id"); }
  void SetIdAttr(std::string_view value) const { SetAttribute("Id", value); }
  RXPO_TEXT(Id)
  RXPO_INT64(NId)
};

RXPO_CLASS(TXMLOrigin)
  RXPO_ATTR(Version)
};

RXPO_CLASS(TXMLAccount)
  RXPO_TEXT(Id)
  RXPO_INT64(NId)
};

RXPO_CLASS(TXMLLab)
  std::string IdAttr() const { return Attribute("Id"); }
  void SetIdAttr(std::string_view value) const { SetAttribute("Id", value); }
  RXPO_TEXT(Id)
  RXPO_INT64(NId)
};

RXPO_CLASS(TXMLJob_Date)
  RXPO_ATTR(Format)
};

RXPO_CLASS(TXMLJob_Ship)
  RXPO_TEXT(Date)
};

RXPO_CLASS(TXMLJob_Patient)
  RXPO_TEXT(Name)
};

// ---- Prescription ------------------------------------------------------------------------------

RXPO_CLASS(TXMLRxType_Cylinder)
  RXPO_ATTR(Axis)
};

RXPO_CLASS(TXMLRxType_PD)
  RXPO_ATTR(Form)
};

RXPO_CLASS(TXMLRxType_OC)
  RXPO_ATTR(Form)
};

RXPO_CLASS(TXMLNearPDType)
  RXPO_ATTR(Form)
};

RXPO_CLASS(TXMLAdd_SegHeight)
  RXPO_ATTR(Form)
};

RXPO_CLASS(TXMLAdd)
  RXPO_TEXT(Power)
  RXPO_ELEMENT(TXMLNearPDType, NearPD)
  RXPO_ELEMENT(TXMLAdd_SegHeight, SegHeight)
  RXPO_TEXT(SecondAdd)
};

RXPO_CLASS(TXMLRxType_Prism)
  RXPO_ATTR(Direction)
  RXPO_ATTR(Axis)
};

class TXMLRxType_PrismList : public TXMLElementList<TXMLRxType_Prism> {
  using TXMLElementList::TXMLElementList;
};

RXPO_CLASS(TXMLRxType)
  RXPO_ATTR(Eye)
  RXPO_TEXT(Sphere)
  RXPO_ELEMENT(TXMLRxType_Cylinder, Cylinder)
  RXPO_ELEMENT(TXMLRxType_PD, PD)
  RXPO_ELEMENT(TXMLRxType_OC, OC)
  RXPO_ELEMENT(TXMLNearPDType, NearPD)
  RXPO_ELEMENT(TXMLAdd, Add)
  RXPO_ELEMENTS(TXMLRxType_PrismList, Prism)
};

class TXMLRxTypeList : public TXMLElementList<TXMLRxType> {
  using TXMLElementList::TXMLElementList;
};

// ---- Lens --------------------------------------------------------------------------------------

RXPO_CLASS(TXMLLensType_BaseCurve)
};

RXPO_CLASS(TXMLLensType_Thick)
  RXPO_ATTR(Form)
};

RXPO_CLASS(TXMLLensType_Tint)
  RXPO_TEXT(Code)
  RXPO_TEXT(Instruction)
};

RXPO_CLASS(TXMLLensType)
  RXPO_ATTR(Eye)
  RXPO_ATTR(Status)
  RXPO_ATTR(Type)
  RXPO_TEXT(Mfr)
  RXPO_UINT16(Size)
  RXPO_TEXT(Mat)
  RXPO_TEXT(Style)
  RXPO_ELEMENT(TXMLLensType_BaseCurve, BaseCurve)
  RXPO_ELEMENT(TXMLLensType_Thick, Thick)
  RXPO_TEXT(Color)
  RXPO_ELEMENTS(TXMLAnyTypeList, Coat)
  RXPO_ELEMENT(TXMLLensType_Tint, Tint)
};

class TXMLLensTypeList : public TXMLElementList<TXMLLensType> {
  using TXMLElementList::TXMLElementList;
};

// ---- Frame -------------------------------------------------------------------------------------

RXPO_CLASS(TXMLFrameType_Box)
  RXPO_ATTR(A)
  RXPO_ATTR(B)
  RXPO_ATTR(ED)
};

RXPO_CLASS(TXMLRadii)
  RXPO_ATTR(Format)
  RXPO_ATTR(Eye)
  RXPO_ATTR(Points)
  RXPO_ATTR(Circ)
  RXPO_ATTR(Uneven)
  RXPO_TEXT(R)
  RXPO_TEXT(A)
  RXPO_TEXT(Z)
};

class TXMLRadiiList : public TXMLElementList<TXMLRadii> {
  using TXMLElementList::TXMLElementList;
};

RXPO_CLASS(TXMLFrameType_Pattern)
  RXPO_ELEMENTS(TXMLFrameType_Pattern_NameList, Name)
  RXPO_ELEMENTS(TXMLString_List, DBL)
  RXPO_ELEMENTS(TXMLAnyTypeList, Circ)
  RXPO_ELEMENTS(TXMLString_List, Points)
  RXPO_ELEMENTS(TXMLRadiiList, Radii)
};

RXPO_CLASS(TXMLTracing)
  RXPO_ELEMENTS(TXMLString_List, Tracer)
  RXPO_ELEMENTS(TXMLString_List, DBL)
  RXPO_ELEMENTS(TXMLString_List, Circ)
  RXPO_ELEMENTS(TXMLString_List, Sizing)
  RXPO_ELEMENTS(TXMLString_List, ZTilt)
  RXPO_ELEMENTS(TXMLString_List, ZDiop)
  RXPO_ELEMENTS(TXMLRadiiList, Radii)
  RXPO_ELEMENTS(TXMLString_List, OMAData)
};

RXPO_CLASS(TXMLTemple)
  RXPO_ATTR(Status)
  RXPO_ATTR(Length)
  RXPO_TEXT(Type)
  RXPO_TEXT(Mfr)
  RXPO_TEXT(Style)
  RXPO_TEXT(Color)
};

RXPO_CLASS(TXMLFrameType)
  RXPO_ATTR(Status)
  RXPO_TEXT(Type)
  RXPO_TEXT(Mfr)
  RXPO_TEXT(Style)
  RXPO_TEXT(SKU)
  RXPO_TEXT(Color)
  RXPO_TEXT(Mat)
  RXPO_TEXT(Edge)
  RXPO_TEXT(EyeSize)
  RXPO_TEXT(Bridge)
  RXPO_ELEMENT(TXMLFrameType_Box, Box)
  RXPO_TEXT(DBL)
  RXPO_TEXT(Circ)
  RXPO_ELEMENT(TXMLFrameType_Pattern, Pattern)
  RXPO_ELEMENT(TXMLTracing, Tracing)
  RXPO_ELEMENT(TXMLTemple, Temple)
};

// ---- Job ---------------------------------------------------------------------------------------

RXPO_CLASS(TXMLJob_Fitting)
  RXPO_TEXT(WRP)
  RXPO_TEXT(PNT)
  RXPO_TEXT(BVD)
  RXPO_TEXT(NOD)
  RXPO_TEXT(INI)
};

RXPO_CLASS(TXMLService)
  RXPO_ATTR(Eye)
  RXPO_ATTR(Quantity)
  RXPO_ATTR(Instruction)
};

class TXMLServiceList : public TXMLElementList<TXMLService> {
  using TXMLElementList::TXMLElementList;
};

RXPO_CLASS(TXMLJob)
  RXPO_ATTR(Status)
  RXPO_ATTR(Edge)
  RXPO_ELEMENT(TXMLOrigin, Origin)
  RXPO_ELEMENT(TXMLBroker, Broker)
  RXPO_ELEMENT(TXMLAccount, Account)
  RXPO_ELEMENT(TXMLLab, Lab)
  RXPO_ELEMENT(TXMLJob_Date, Date)
  RXPO_UINT32(InvNum)
  RXPO_TEXT(RmtInv)
  RXPO_UINT32(OrigInv)
  RXPO_TEXT(RxNum)
  RXPO_ELEMENT(TXMLJob_Ship, Ship)
  RXPO_TEXT(Plist)
  RXPO_ELEMENT(TXMLJob_Patient, Patient)
  RXPO_ELEMENTS(TXMLRxTypeList, Rx)
  RXPO_ELEMENTS(TXMLLensTypeList, Lens)
  RXPO_ELEMENT(TXMLFrameType, Frame)
  RXPO_ELEMENT(TXMLJob_Fitting, Fitting)
  RXPO_ELEMENTS(TXMLServiceList, Service)
  RXPO_ELEMENTS(TXMLJob_CoatList, Coat)
  RXPO_TEXT(Instruction)
  RXPO_TEXT(Flags)
  RXPO_SINGLE(Equi)
};

class TXMLJobList : public TXMLElementList<TXMLJob> {
  using TXMLElementList::TXMLElementList;
};

RXPO_CLASS(TXMLRxPO)
  RXPO_ELEMENT(TXMLLogin, Login)
  RXPO_ELEMENT(TXMLBroker, Broker)
  RXPO_ELEMENTS(TXMLJobList, Job)
};

#undef RXPO_TEXT
#undef RXPO_INT64
#undef RXPO_UINT32
#undef RXPO_UINT16
#undef RXPO_SINGLE
#undef RXPO_ATTR
#undef RXPO_ELEMENT
#undef RXPO_ELEMENTS
#undef RXPO_CLASS

// ---- The document ------------------------------------------------------------------------------

// An XML 1.0 document whose document element is "RxPO". Move-only; the element handles taken
// from it stay valid while it lives.
class TXMLRxPODocument {
 public:
  TXMLRxPODocument();
  TXMLRxPO RxPO() const;
  const pugi::xml_document& Document() const { return *doc_; }

 private:
  std::unique_ptr<pugi::xml_document> doc_;
};

// A new document holding one empty "RxPO" element.
[[nodiscard]] TXMLRxPODocument NewRxPO();
