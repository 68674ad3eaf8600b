// A fake of the outside party's order-status service for the tests: a real HTTP server on
// loopback that keeps each request (path, headers, body) and answers with the next scripted
// reply, or with oP_ok true when none is left.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/httpserver.h"

namespace testsupport {

// Requests arrive on the server's threads while the test queues replies and reads the record from
// its own, so both lists are touched only under the mutex.
class OrderStatusService {
 public:
  struct Request {
    std::string path, contenttype, soapaction, body;
  };
  struct Reply {
    int status = 200;
    std::string body;
  };

  // Builds the body alone; the HTTP status is chosen in queue(). Result and error go in as given,
  // so text with XML's special characters has to be escaped by the caller.
  static std::string response(bool ok, const std::string& result = "",
                              const std::string& error = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
           "<o:Order_status_updResponse xmlns:o=\"Order_Update/Order_Update\"><o:result>r</o:result>"
           "<o:oP_ok>" + std::string(ok ? "true" : "false") + "</o:oP_ok><o:oP_Result>" + result +
           "</o:oP_Result><o:oP_ErrorMessage>" + error +
           "</o:oP_ErrorMessage></o:Order_status_updResponse></soap:Body></soap:Envelope>";
  }
  // A SOAP fault with text as its faultstring and detail as the errorMessage inside it.
  static std::string fault(const std::string& text, const std::string& detail) {
    return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
           "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" + text +
           "</faultstring><detail><ns1:FaultDetail xmlns:ns1=\"urn:soap-fault:details\">"
           "<errorMessage>" + detail + "</errorMessage><requestID>42</requestID>"
           "</ns1:FaultDetail></detail></soap:Fault></soap:Body></soap:Envelope>";
  }

  OrderStatusService()
      : server_([this](httplib::Server& s) {
          s.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            Reply reply{200, response(true)};
            {
              // Keeping the request and taking its reply under one lock pairs them in order. With
              // two replies queued, a third request gets the default 200 with oP_ok true. The lock
              // is released before the response is written.
              std::lock_guard<std::mutex> lock(mutex_);
              requests_.push_back({req.path, req.get_header_value("Content-Type"),
                                   req.get_header_value("SOAPAction"), req.body});
              if (!replies_.empty()) {
                reply = replies_.front();
                replies_.pop_front();
              }
            }
            res.status = reply.status;
            res.set_content(reply.body, "text/xml; charset=utf-8");
          });
        }) {}

  std::string url(const std::string& path = "/wsa/wsa1") const { return server_.url(path); }
  void queue(int status, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.push_back({status, body});
  }
  // Returns a copy, so the caller can go through it while further requests come in.
  std::vector<Request> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::deque<Reply> replies_;
  // Being last also means it is built last, so the mutex and both lists exist before the first
  // request can arrive.
  HttpServer server_;  // last: stopped first
};

}  // namespace testsupport
