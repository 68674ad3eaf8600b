/*
 * Makes one SOAP call out of a request structure and turns the answer into a response structure or
 * an exception. GetOrder_UpdateObj checks the address and makes the client; its
 * Order_status_update builds the envelope, posts it through webpost and hands the body to
 * readorderstatusreply. Failed transfers, HTTP errors and unreadable replies come out as
 * ESOAPError, and service faults as the derived FaultDetail, so a caller can catch both with one
 * handler. The client keeps just its address and transport between calls.
 */
#include "services/web/orderupdate.h"

#include <pugixml.hpp>
#include <stdexcept>
#include <string_view>

#include "base/qzrconvert.h"
#include "platform/textcodec.h"
#include "services/web/webpost.h"

namespace {

// Cuts the namespace prefix: "SOAP-ENV:Body" gives "Body", and a name without a colon stays whole.
// The result points into the given name and must not outlive it.
std::string_view localname(const char* name) {
  std::string_view n(name);
  const auto colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The first element below node (at any depth) of that local name.
pugi::xml_node findlocal(pugi::xml_node node, std::string_view name) {
  // Goes depth first in document order, so a match nested inside an earlier child wins over a
  // later sibling. An empty node has no children and gives an empty node back, which lets callers
  // chain searches without checking each step.
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (localname(child.name()) == name) return child;
    if (pugi::xml_node found = findlocal(child, name)) return found;
  }
  return {};
}

// A missing element and an empty one both give an empty string, so callers cannot tell them apart.
std::string textof(pugi::xml_node node, std::string_view name) {
  return findlocal(node, name).child_value();
}

// Each character is replaced as it is copied, so the ampersands of the inserted entities are not
// escaped again. Bytes above 127 pass unchanged, which keeps UTF-8 text whole.
std::string xmlescape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string orderstatusenvelope(const Order_status_upd& request) {
  // The same namespace is bound anew, under the prefixes ns0 to ns5, on the elements that declare
  // one; iP_Store uses the ns0 of its parent.
  const char* const ns = "Order_Update/Order_Update";
  const std::string lines[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>",
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">",
      "<SOAP-ENV:Body xmlns:s0=\"http://www.w3.org/2001/XMLSchema\">",
      std::string("<ns0:Order_status_upd xmlns:ns0=\"") + ns + "\">",
      "<ns0:iP_Store xsi:type=\"s0:string\">" + xmlescape(request.iP_Store) + "</ns0:iP_Store>",
      std::string("<ns1:iP_Reference xmlns:ns1=\"") + ns + "\" xsi:type=\"s0:decimal\">" +
          std::to_string(request.iP_Reference) + "</ns1:iP_Reference>",
      std::string("<ns2:ip_User xmlns:ns2=\"") + ns + "\" xsi:type=\"s0:string\">" +
          xmlescape(request.ip_User) + "</ns2:ip_User>",
      std::string("<ns3:iP_Status xmlns:ns3=\"") + ns + "\" xsi:type=\"s0:string\">" +
          xmlescape(request.iP_Status) + "</ns3:iP_Status>",
      std::string("<ns4:iP_Warehouse_data xmlns:ns4=\"") + ns + "\" xsi:type=\"s0:string\"/>",
      std::string("<ns5:iP_Logistic_data xmlns:ns5=\"") + ns + "\" xsi:type=\"s0:string\"/>",
      "</ns0:Order_status_upd>",
      "</SOAP-ENV:Body>",
      "</SOAP-ENV:Envelope>"};
  std::string envelope;
  for (const std::string& line : lines) envelope += line + "\r\n";
  return envelope;
}

Order_status_updResponse readorderstatusreply(const std::string& envelope) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(envelope.data(), envelope.size());
  if (!parsed) throw ESOAPError(std::string("the reply is not XML (") + parsed.description() + ")");
  const pugi::xml_node root = doc.document_element();
  if (localname(root.name()) != "Envelope") throw ESOAPError("the reply is not a SOAP envelope");
  const pugi::xml_node body = findlocal(root, "Body");
  if (!body) throw ESOAPError("the SOAP reply has no body");
  // Looked for before the response element; otherwise a fault would be reported as a reply without
  // a response and its message lost.
  if (const pugi::xml_node fault = findlocal(body, "Fault")) {
    std::string message = platform::trimmed(textof(fault, "faultstring"));
    if (message.empty()) message = "SOAP fault";
    // Without a detail element both texts below are empty and the message is the fault string
    // alone. With "Refused" and an errorMessage of "Order closed" it reads "Refused: Order
    // closed".
    const pugi::xml_node detail = findlocal(fault, "detail");
    const std::string errormessage = platform::trimmed(textof(detail, "errorMessage"));
    const std::string requestid = platform::trimmed(textof(detail, "requestID"));
    if (!errormessage.empty()) message += ": " + errormessage;
    throw FaultDetail(message, errormessage, requestid);
  }
  const pugi::xml_node response = findlocal(body, "Order_status_updResponse");
  if (!response) throw ESOAPError("the reply holds no Order_status_updResponse");
  Order_status_updResponse reply;
  reply.result = textof(response, "result");
  const std::string ok = platform::asciiupper(platform::trimmed(textof(response, "oP_ok")));
  // "true" in any letter case and "1" count as accepted. Any other text, or a missing element,
  // leaves the update unaccepted, so the tracking queue will try it again.
  reply.oP_ok = ok == "TRUE" || ok == "1";
  reply.oP_Result = textof(response, "oP_Result");
  reply.oP_ErrorMessage = textof(response, "oP_ErrorMessage");
  return reply;
}

Order_UpdateObj::Order_UpdateObj(std::string url, std::shared_ptr<const TExtraSoapConfig> transport)
    : url_(std::move(url)), transport_(std::move(transport)) {
  // Order_status_update dereferences the transport without a check, so a null one is replaced by a
  // default configuration here.
  if (!transport_) transport_ = std::make_shared<TExtraSoapConfig>();
}

Order_status_updResponse Order_UpdateObj::Order_status_update(const Order_status_upd& parameters) {
  webpostreply reply;
  try {
    reply = webpost(url_, {"Content-Type: text/xml; charset=UTF-8", "SOAPAction: \"\""},
                    orderstatusenvelope(parameters), *transport_);
  } catch (const std::runtime_error& e) {
    // Gives transfer errors the same type as reply errors, with the message text kept.
    throw ESOAPError(e.what());
  }
  if (reply.status != 200) {
    // A body sent with an error status is read just for a fault, which says more than the status.
    // The FaultDetail handler must come first, as the ESOAPError one would also catch it. Any
    // other outcome, even a readable response, falls through to the HTTP status error below.
    try {
      (void)readorderstatusreply(reply.body);
    } catch (const FaultDetail&) {
      throw;
    } catch (const ESOAPError&) {
    }
    throw ESOAPError("HTTP status " + inttotext(static_cast<int>(reply.status)) +
                     (reply.reason.empty() ? "" : " " + reply.reason) + " from " + url_);
  }
  return readorderstatusreply(reply.body);
}

std::unique_ptr<Order_UpdateObj> GetOrder_UpdateObj(bool UseWSDL, const std::string& Addr,
                                                    std::shared_ptr<const TExtraSoapConfig> transport) {
  // Trimmed before the test, so an address of blanks alone is refused like an empty one, before
  // any client exists.
  const std::string url = platform::trimmed(Addr);
  if (url.empty()) throw ESOAPError("no service address");
  return std::make_unique<Order_UpdateObj>(url, std::move(transport));
}
