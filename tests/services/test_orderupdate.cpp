// The order-status SOAP client against a fake of the service on loopback.
#include <gtest/gtest.h>

#include <string>

#include "services/web/orderupdate.h"
#include "tests/services/orderstatusservice.h"

namespace {

using testsupport::OrderStatusService;

// Builds the expected body from literals, apart from the client's own writer. The arguments go in
// as they are, so a caller has to pass text that is already escaped. The last two elements are
// always empty, and each element after the first declares its own prefix, which a byte comparison
// has to reproduce.
std::string expectedenvelope(const std::string& store, const std::string& reference,
                             const std::string& user, const std::string& status) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
         "<SOAP-ENV:Body xmlns:s0=\"http://www.w3.org/2001/XMLSchema\">\r\n"
         "<ns0:Order_status_upd xmlns:ns0=\"Order_Update/Order_Update\">\r\n"
         "<ns0:iP_Store xsi:type=\"s0:string\">" + store + "</ns0:iP_Store>\r\n"
         "<ns1:iP_Reference xmlns:ns1=\"Order_Update/Order_Update\" xsi:type=\"s0:decimal\">" +
         reference + "</ns1:iP_Reference>\r\n"
         "<ns2:ip_User xmlns:ns2=\"Order_Update/Order_Update\" xsi:type=\"s0:string\">" + user +
         "</ns2:ip_User>\r\n"
         "<ns3:iP_Status xmlns:ns3=\"Order_Update/Order_Update\" xsi:type=\"s0:string\">" + status +
         "</ns3:iP_Status>\r\n"
         "<ns4:iP_Warehouse_data xmlns:ns4=\"Order_Update/Order_Update\" xsi:type=\"s0:string\"/>\r\n"
         "<ns5:iP_Logistic_data xmlns:ns5=\"Order_Update/Order_Update\" xsi:type=\"s0:string\"/>\r\n"
         "</ns0:Order_status_upd>\r\n"
         "</SOAP-ENV:Body>\r\n"
         "</SOAP-ENV:Envelope>\r\n";
}

Order_status_upd request(const std::string& store, std::int64_t job, const std::string& user,
                         const std::string& status) {
  Order_status_upd r;
  r.iP_Store = store;
  r.iP_Reference = job;
  r.ip_User = user;
  r.iP_Status = status;
  // The single dots are not sent as text: the expected envelope has empty elements for both of
  // these fields.
  r.iP_Warehouse_data = ".";
  r.iP_Logistic_data = ".";
  return r;
}

TEST(OrderUpdate, EnvelopeByteForByte) {
  OrderStatusService service;
  const auto client = GetOrder_UpdateObj(false, service.url());
  // No reply is queued, so this is answered by the fake's standard reply, with a result of r.
  const Order_status_updResponse first = client->Order_status_update(request("123", 1234567, "ann", "40"));
  EXPECT_TRUE(first.oP_ok);
  EXPECT_EQ(first.result, "r");
  (void)client->Order_status_update(request("A&B", 7, "<bo>", "41"));
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/wsa/wsa1");
  EXPECT_EQ(requests[0].contenttype, "text/xml; charset=UTF-8");
  // The header holds two quote characters, an empty quoted string, and is not itself empty.
  EXPECT_EQ(requests[0].soapaction, "\"\"");
  EXPECT_EQ(requests[0].body, expectedenvelope("123", "1234567", "ann", "40"));
  // The ampersand and angle brackets arrive as entities, while the number 7 is sent without
  // padding.
  EXPECT_EQ(requests[1].body, expectedenvelope("A&amp;B", "7", "&lt;bo&gt;", "41"));
}

TEST(OrderUpdate, Replies) {
  OrderStatusService service;
  const auto client = GetOrder_UpdateObj(false, service.url());
  // A refusal comes with status 200 and does not raise, so a caller has to look at oP_ok as well
  // as catch exceptions.
  service.queue(200, OrderStatusService::response(false, "R9", "Unknown order"));
  const Order_status_updResponse refused = client->Order_status_update(request("1", 1, "", "1"));
  EXPECT_FALSE(refused.oP_ok);
  EXPECT_EQ(refused.oP_Result, "R9");
  EXPECT_EQ(refused.oP_ErrorMessage, "Unknown order");

  // Despite the status 500 the body is read as a fault, and the exception text joins its two parts
  // with a colon.
  service.queue(500, OrderStatusService::fault("Server error", "Store closed"));
  try {
    (void)client->Order_status_update(request("1", 1, "", "1"));
    // Without this line a call that returned normally would pass the test unnoticed.
    ADD_FAILURE() << "a fault must raise";
  } catch (const FaultDetail& e) {
    EXPECT_EQ(std::string(e.what()), "Server error: Store closed");
    EXPECT_EQ(e.errorMessage, "Store closed");
    EXPECT_EQ(e.requestID, "42");
  }
  service.queue(404, "<html>not here</html>");
  try {
    (void)client->Order_status_update(request("1", 1, "", "1"));
    ADD_FAILURE() << "a 404 must raise";
  } catch (const FaultDetail&) {
    // Stands ahead of the ESOAPError handler because handlers are tried in order; a FaultDetail
    // must not be taken for the plain error expected here.
    ADD_FAILURE() << "a 404 is no fault";
  } catch (const ESOAPError& e) {
    // A status without a SOAP fault is reported with its number, its reason text and the service's
    // address.
    EXPECT_EQ(std::string(e.what()), "HTTP status 404 Not Found from " + service.url());
  }
  // A good status is not enough: a body that cannot be parsed raises too.
  service.queue(200, "not xml");
  EXPECT_THROW((void)client->Order_status_update(request("1", 1, "", "1")), ESOAPError);
  // An empty address is refused when the client is made, before any request.
  EXPECT_THROW((void)GetOrder_UpdateObj(false, ""), ESOAPError);
}

}  // namespace
