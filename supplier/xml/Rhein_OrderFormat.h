// The sales-order message sent for wholesale orders of the customer lab Rhein: an Epicor
// message whose data part is a Scala "SalesOrder" (version 1.1).
//
// The element tree is built unprefixed through the binding classes below (reading a child
// element creates it, so elements appear in the order in which they are first used), written
// as text with one element per line, and then rewritten by writesalesordermsg, which gives
// every element its "msg:" or "dta:" prefix and puts the schema declarations on the start
// tags of Msg and SalesOrder.
//
// The namespace URIs and the schema host are lab settings, read once from the settings table:
//   "SalesOrderMsgNamespace"  (default "http://www.epicor.com"), the message namespace is
//                             its value followed by "/Message/2.0";
//   "SalesOrderDataNamespace" (default "http://www.scala.net"), the sales-order namespace is
//                             its value followed by "/SalesOrder/1.1";
//   "SalesOrderSchemaHost"    (default "http://www.epicor.com"), the host of both schema URLs.
// A trailing "/" of a setting is dropped. Without a database the defaults are used.
#pragma once

#include <memory>
#include <string>

#include <pugixml.hpp>

#include "base/qzrtypes.h"

// One bound element: the node and the document that owns it.
class TXMLBoundNode {
 public:
  TXMLBoundNode() = default;
  TXMLBoundNode(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node)
      : doc_(std::move(doc)), node_(node) {}

  [[nodiscard]] pugi::xml_node node() const { return node_; }
  [[nodiscard]] const std::shared_ptr<pugi::xml_document>& document() const { return doc_; }

 protected:
  // The child element of that name; made at the end when missing.
  [[nodiscard]] pugi::xml_node child(const char* name) const;
  [[nodiscard]] std::string childtext(const char* name) const;
  void setchildtext(const char* name, const std::string& value) const;
  [[nodiscard]] int childint(const char* name) const;
  void setchildint(const char* name, int value) const;
  [[nodiscard]] std::string attribute(const char* name) const;
  void setattribute(const char* name, const std::string& value) const;

  std::shared_ptr<pugi::xml_document> doc_;
  mutable pugi::xml_node node_;
};

class TXMLSenderType : public TXMLBoundNode {
 public:
  using TXMLBoundNode::TXMLBoundNode;
  [[nodiscard]] std::string Get_Name() const { return childtext("Name"); }
  [[nodiscard]] std::string Get_Subname() const { return childtext("Subname"); }
  void Set_Name(const std::string& v) const { setchildtext("Name", v); }
  void Set_Subname(const std::string& v) const { setchildtext("Subname", v); }
};

class TXMLHdrType : public TXMLBoundNode {
 public:
  using TXMLBoundNode::TXMLBoundNode;
  [[nodiscard]] TXMLSenderType Get_Sender() const { return {doc_, child("Sender")}; }
};

class TXMLOrderHeaderType : public TXMLBoundNode {
 public:
  using TXMLBoundNode::TXMLBoundNode;
  [[nodiscard]] std::string Get_OrdNum() const { return childtext("OrdNum"); }
  [[nodiscard]] int Get_OrdType() const { return childint("OrdType"); }
  [[nodiscard]] std::string Get_CustCodeOrd() const { return childtext("CustCodeOrd"); }
  [[nodiscard]] std::string Get_CustCodeInv() const { return childtext("CustCodeInv"); }
  [[nodiscard]] std::string Get_CustCodeDeliv() const { return childtext("CustCodeDeliv"); }
  [[nodiscard]] std::string Get_OrdDate() const { return childtext("OrdDate"); }
  [[nodiscard]] std::string Get_OurRef() const { return childtext("OurRef"); }
  [[nodiscard]] std::string Get_YourRef() const { return childtext("YourRef"); }
  [[nodiscard]] std::string Get_ShipMark() const { return childtext("ShipMark"); }
  [[nodiscard]] std::string Get_ContrNum() const { return childtext("ContrNum"); }
  [[nodiscard]] std::string Get_CustPONum() const { return childtext("CustPONum"); }
  void Set_OrdNum(const std::string& v) const { setchildtext("OrdNum", v); }
  void Set_OrdType(int v) const { setchildint("OrdType", v); }
  void Set_CustCodeOrd(const std::string& v) const { setchildtext("CustCodeOrd", v); }
  void Set_CustCodeInv(const std::string& v) const { setchildtext("CustCodeInv", v); }
  void Set_CustCodeDeliv(const std::string& v) const { setchildtext("CustCodeDeliv", v); }
  void Set_OrdDate(const std::string& v) const { setchildtext("OrdDate", v); }
  void Set_OurRef(const std::string& v) const { setchildtext("OurRef", v); }
  void Set_YourRef(const std::string& v) const { setchildtext("YourRef", v); }
  void Set_ShipMark(const std::string& v) const { setchildtext("ShipMark", v); }
  void Set_ContrNum(const std::string& v) const { setchildtext("ContrNum", v); }
  void Set_CustPONum(const std::string& v) const { setchildtext("CustPONum", v); }
};

class TXMLOrderLineType : public TXMLBoundNode {
 public:
  using TXMLBoundNode::TXMLBoundNode;
  [[nodiscard]] int Get_LineNum() const { return childint("LineNum"); }
  [[nodiscard]] int Get_LineType() const { return childint("LineType"); }
  [[nodiscard]] std::string Get_WhID() const { return childtext("WhID"); }
  [[nodiscard]] std::string Get_StockCode() const { return childtext("StockCode"); }
  [[nodiscard]] int Get_QtyOrdered() const { return childint("QtyOrdered"); }
  void Set_LineNum(int v) const { setchildint("LineNum", v); }
  void Set_LineType(int v) const { setchildint("LineType", v); }
  void Set_WhID(const std::string& v) const { setchildtext("WhID", v); }
  void Set_StockCode(const std::string& v) const { setchildtext("StockCode", v); }
  void Set_QtyOrdered(int v) const { setchildint("QtyOrdered", v); }
};

// The repeated OrderLine elements.
class TXMLOrderLinesType : public TXMLBoundNode {
 public:
  using TXMLBoundNode::TXMLBoundNode;
  [[nodiscard]] int Count() const;
  // The line at a 0-based index; an empty binding outside the list.
  [[nodiscard]] TXMLOrderLineType Get_OrderLine(int index) const;
  TXMLOrderLineType Add() const;
  // A new line before the line at index (at the end when index is past the last line).
  TXMLOrderLineType Insert(int index) const;
};

class TXMLSalesOrderType : public TXMLBoundNode {
 public:
  using TXMLBoundNode::TXMLBoundNode;
  [[nodiscard]] TXMLOrderHeaderType Get_OrderHeader() const { return {doc_, child("OrderHeader")}; }
  [[nodiscard]] TXMLOrderLinesType Get_OrderLines() const { return {doc_, child("OrderLines")}; }
};

class TXMLDtaType : public TXMLBoundNode {
 public:
  using TXMLBoundNode::TXMLBoundNode;
  [[nodiscard]] TXMLSalesOrderType Get_SalesOrder() const { return {doc_, child("SalesOrder")}; }
};

class TXMLReqType : public TXMLBoundNode {
 public:
  using TXMLBoundNode::TXMLBoundNode;
  [[nodiscard]] std::string Get_Msgtype() const { return attribute("msg-type"); }
  [[nodiscard]] std::string Get_Action() const { return attribute("action"); }
  [[nodiscard]] TXMLDtaType Get_Dta() const { return {doc_, child("Dta")}; }
  void Set_Msgtype(const std::string& v) const { setattribute("msg-type", v); }
  void Set_Action(const std::string& v) const { setattribute("action", v); }
};

class TXMLBodyType : public TXMLBoundNode {
 public:
  using TXMLBoundNode::TXMLBoundNode;
  [[nodiscard]] TXMLReqType Get_Req() const { return {doc_, child("Req")}; }
};

class TXMLMsgType : public TXMLBoundNode {
 public:
  using TXMLBoundNode::TXMLBoundNode;
  [[nodiscard]] TXMLHdrType Get_Hdr() const { return {doc_, child("Hdr")}; }
  [[nodiscard]] TXMLBodyType Get_Body() const { return {doc_, child("Body")}; }
};

// The interfaces are the classes themselves: a binding is a light handle on the shared document.
using IXMLMsgType = TXMLMsgType;
using IXMLHdrType = TXMLHdrType;
using IXMLSenderType = TXMLSenderType;
using IXMLBodyType = TXMLBodyType;
using IXMLReqType = TXMLReqType;
using IXMLDtaType = TXMLDtaType;
using IXMLSalesOrderType = TXMLSalesOrderType;
using IXMLOrderHeaderType = TXMLOrderHeaderType;
using IXMLOrderLinesType = TXMLOrderLinesType;
using IXMLOrderLineType = TXMLOrderLineType;

// A new message document (XML version "1.0") with the document element "Msg".
[[nodiscard]] IXMLMsgType newsalesordermsg();

// The lines of the message: the declaration line <?xml version="1.0" encoding="UTF-8"?>, then
// one element per line indented by two blanks per level; an element without text or children
// as <Name/>; attributes in the order set, in double quotes; "&", "<", ">" and '"' escaped;
// text kept as UTF-8.
[[nodiscard]] StringList salesordermsglines(const IXMLMsgType& msg);

struct salesordermsgsettings {
  std::string msgnamespace;   // full URI of the message namespace
  std::string datanamespace;  // full URI of the sales-order namespace
  std::string schemahost;     // scheme and host of the schema URLs
};
// The settings with their defaults (no database).
[[nodiscard]] salesordermsgsettings defaultsalesordermsgsettings();
// The lab's settings, read from the settings table on first use.
[[nodiscard]] const salesordermsgsettings& salesordermsgconfig();
// Forgets what was read, so the next use reads the settings table again.
void resetsalesordermsgconfig();

// The rewrite of one line of unprefixed message text: every tag gets "msg:" (Msg, Hdr,
// Sender, Name, Subname, Body, Req, Dta) or "dta:" (everything else); "<?...?>" stays as it
// is; the start tags of Msg and SalesOrder get their schema declarations. Text outside tags is
// copied. A tag still open at the end of the line is copied as it stands.
[[nodiscard]] std::string prefixsalesorderline(const std::string& line, const salesordermsgsettings& settings);

// Reads the unprefixed message text of source and writes the prefixed text to destination
// (which may be the same file), as UTF-8 with CR LF after every line when aslist is set,
// else LF only. The destination is replaced through a temporary file in its folder and a
// rename. False when the source cannot be read or the destination not written.
[[nodiscard]] bool writesalesordermsg(const std::string& source, const std::string& destination, bool aslist);
