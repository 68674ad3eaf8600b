// A fake of the maker's order web service for the tests: a real HTTP server on loopback that
// reads each SOAP call (operation, SOAP action, the Value argument decoded into its request
// fields) and answers with the next scripted reply.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <mutex>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/httpserver.h"

namespace testsupport {

// Percent-decoding, one byte per "%XX".
inline std::string percentdecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Percent-encoding of every byte but letters and digits (as the service encodes its replies).
inline std::string percentencode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

using RequestFields = std::vector<std::pair<std::string, std::string>>;

// The service's reading of a request: the text decoded, split at "&", each field split at its
// first "=" and its value decoded once more.
inline RequestFields splitrequest(const std::string& decoded) {
  RequestFields fields;
  std::size_t start = 0;
  while (start <= decoded.size()) {
    std::size_t end = decoded.find('&', start);
    if (end == std::string::npos) end = decoded.size();
    const std::string field = decoded.substr(start, end - start);
    const std::size_t eq = field.find('=');
    if (eq == std::string::npos)
      fields.emplace_back(field, "");
    else
      fields.emplace_back(field.substr(0, eq), percentdecode(field.substr(eq + 1)));
    start = end + 1;
  }
  return fields;
}

inline std::vector<std::string> fieldnames(const RequestFields& fields) {
  std::vector<std::string> names;
  for (const auto& f : fields) names.push_back(f.first);
  return names;
}

inline std::string fieldvalue(const RequestFields& fields, const std::string& name) {
  for (const auto& f : fields)
    if (f.first == name) return f.second;
  return "(absent)";
}

class SoapService {
 public:
  struct Call {
    std::string path;
    std::string soapaction;
    std::string contenttype;
    std::string operation;    // local name of the call element
    std::string ns;           // its namespace
    std::string argument;     // name of its first argument element
    std::string value;        // the argument as sent
    std::string decoded;      // the argument percent-decoded once
    RequestFields fields;     // the service's reading of the request
  };
  struct Reply {
    int status = 200;
    std::string text;   // the result, sent percent-encoded
    bool fault = false; // answer with a SOAP fault whose faultstring is text
    bool raw = false;   // send text as the whole body
    std::string contenttype = "text/html";  // of a raw body
  };

  SoapService()
      : server_([this](httplib::Server& s) {
          s.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            handle(req, res);
          });
        }) {}

  // The service's address at a path ("/soap" unless given).
  std::string url(const std::string& path = "/soap") const { return server_.url(path); }
  int port() const { return server_.port(); }

  void answer(const std::string& text) { queue(Reply{200, text, false, false}); }
  void fault(const std::string& text) { queue(Reply{500, text, true, false}); }
  void status(int code, const std::string& body) { queue(Reply{code, body, false, true}); }
  // A whole body of that content type (a multipart answer with attachments).
  void body(const std::string& contenttype, const std::string& text) {
    queue(Reply{200, text, false, true, contenttype});
  }
  void queue(const Reply& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.push_back(reply);
  }

  std::vector<Call> calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  void handle(const httplib::Request& req, httplib::Response& res) {
    Call call;
    call.path = req.path;
    call.soapaction = req.get_header_value("SOAPAction");
    call.contenttype = req.get_header_value("Content-Type");
    pugi::xml_document doc;
    if (doc.load_string(req.body.c_str())) {
      const pugi::xml_node body = doc.document_element().first_element_by_path("SOAP-ENV:Body");
      const pugi::xml_node op = body.first_child();
      std::string name = op.name();
      call.operation = name.substr(name.find(':') + 1);
      call.ns = op.attribute(("xmlns:" + name.substr(0, name.find(':'))).c_str()).value();
      call.argument = op.first_child().name();
      call.value = op.first_child().child_value();
      call.decoded = percentdecode(call.value);
      call.fields = splitrequest(call.decoded);
    }
    Reply reply{200, "OK", false, false};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(call);
      if (!replies_.empty()) {
        reply = replies_.front();
        replies_.pop_front();
      }
    }
    res.status = reply.status;
    if (reply.raw) {
      res.set_content(reply.text, reply.contenttype);
      return;
    }
    std::string inner;
    if (reply.fault) {
      inner = "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>" + reply.text +
              "</faultstring></SOAP-ENV:Fault>";
    } else {
      inner = "<NS1:" + call.operation + "Response xmlns:NS1=\"urn:ProcessorIntf-IProcessor\">"
              "<return xsi:type=\"xsd:string\">" + percentencode(reply.text) + "</return></NS1:" +
              call.operation + "Response>";
    }
    res.set_content(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>" + inner +
            "</SOAP-ENV:Body></SOAP-ENV:Envelope>",
        "text/xml; charset=utf-8");
  }

  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::deque<Reply> replies_;
  HttpServer server_;  // last: stopped first, before what its handler uses goes
};

}  // namespace testsupport
