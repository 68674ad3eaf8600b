/*
 * Builds an XML sales order message from the current order and writes it to a file. The header
 * comes from the customer number and the job reference; each entry of the wholesale list is
 * decoded into one order line, whose stock code is put together from product, diameter and optical
 * values. The finished text is written first; writesalesordermsg then gets that same name for both
 * of its file arguments, and its answer is the result.
 */
#include "supplier/salesordermsg.h"

#include <cmath>
#include <exception>

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "catalogue/smallrecords.h"
#include "order/qzrdatadefn.h"
#include "platform/stringlist.h"
#include "supplier/ediobj.h"
#include "supplier/xml/Rhein_OrderFormat.h"

namespace {

std::string part(const std::string& text, std::size_t from, std::size_t count) {
  return from < text.size() ? text.substr(from, count) : std::string();
}

}  // namespace

// At least three digits behind a sign: 0.5 gives +050 and -1.25 gives -125. The sign is read from
// the value itself, not from the hundredths.
std::string salesordersigned(const std::string& value) {
  const int h = texttohundredths(value);
  const bool negative = texttofloat(value) < 0;
  return (negative ? "-" : "+") + zeropad(inttotext(std::abs(h)), 3);
}

// A plus value has no sign, 0.75 giving 075; a minus value is filled to two digits, so -0.75 gives
// -75 and keeps the width of three.
std::string salesorderunsigned(const std::string& value) {
  const int h = texttohundredths(value);
  if (h < 0) return "-" + zeropad(inttotext(-h), 2);
  return zeropad(inttotext(h), 3);
}

// With product AB_C, india 65, sphere -1.25 and cylinder 0.50 the code is AB C65-125+050; for eye
// R it is AB C65-125+R050.
std::string salesorderstockcode(const wlcorderdefn& line) {
  std::string code = line.inprodcode;
  for (char& c : code)
    if (c == '_') c = ' ';
  code += line.india;
  code += salesordersigned(line.insph);
  if (line.ineye == "L" || line.ineye == "R")
    code += "+" + line.ineye + salesorderunsigned(line.incyl);
  else
    code += salesordersigned(line.incyl);
  return code;
}

bool makesalesordermsg(const std::string& /*ordno*/, const std::string& filename, const std::string& enteredyymmdd,
                       std::string& /*errormessage*/, bool /*makesave*/) {
  tQZRDatadefn* O = currentdatadefn();
  if (!O) return false;
  try {
    // The objects taken from msg are handles: what is set on them ends up in msg, which is turned
    // into text at the end.
    IXMLMsgType msg = newsalesordermsg();
    const IXMLSenderType sender = msg.Get_Hdr().Get_Sender();
    sender.Set_Name("SCS_QTN");
    sender.Set_Subname("Import");
    const IXMLReqType req = msg.Get_Body().Get_Req();
    req.Set_Msgtype("Sales Order");
    req.Set_Action("Process");
    const IXMLSalesOrderType order = req.Get_Dta().Get_SalesOrder();
    const IXMLOrderHeaderType header = order.Get_OrderHeader();
    const std::string& cusno = O->inp.cusno;
    const std::string& reference = O->inp.jobreference;
    header.Set_OrdType(1);
    header.Set_CustCodeOrd(cusno);
    header.Set_CustCodeInv(cusno);
    header.Set_CustCodeDeliv(cusno);
    header.Set_CustPONum(cusno + "-" + reference);
    // 240305 becomes 2024-03-05; the century is fixed.
    header.Set_OrdDate("20" + part(enteredyymmdd, 0, 2) + "-" + part(enteredyymmdd, 2, 2) + "-" +
                       part(enteredyymmdd, 4, 2));
    header.Set_YourRef(reference);
    header.Set_ShipMark(reference);
    if (O->wholesalelist && O->wholesalelist->Count() > 0) {
      const IXMLOrderLinesType lines = order.Get_OrderLines();
      for (int i = 0; i < O->wholesalelist->Count(); ++i) {
        wlcorderdefn w;
        w.wlcdecode((*O->wholesalelist)[i]);
        const IXMLOrderLineType line = lines.Add();
        line.Set_LineNum(i + 1);
        line.Set_LineType(0);
        line.Set_WhID("01");
        line.Set_StockCode(salesorderstockcode(w));
        line.Set_QtyOrdered(texttoint(w.inqty));
      }
    }
    std::string bytes;
    for (const std::string& l : salesordermsglines(msg)) bytes += l + "\r\n";
    if (!platform::writefileatomic(filename, bytes)) return false;
    return writesalesordermsg(filename, filename, true);
  } catch (const std::exception&) {
    return false;
  }
}
