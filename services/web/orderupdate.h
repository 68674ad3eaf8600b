// Client of the outside party's order-status service, interface Order_UpdateObj: one SOAP 1.1
// operation, Order_status_update, in document/literal style, with an empty SOAP action and
// UTF-8 text.
//
// The request always goes out in the service's fixed thirteen-line envelope (lines ending in
// CR LF, a last line break after the closing tag), with the store, reference, user and status
// XML-escaped into their places; the warehouse and logistics elements are always sent empty.
// Replies are read by local name, whatever prefixes the service uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/mail/iprocessor.h"

struct Order_status_upd {
  std::string iP_Store;          // the first three characters of the job number
  std::int64_t iP_Reference = 0; // the job number
  std::string ip_User;
  std::string iP_Status;         // the new status as text
  std::string iP_Warehouse_data; // not sent: the envelope has no place for it
  std::string iP_Logistic_data;  // not sent either
};

struct Order_status_updResponse {
  std::string result;
  bool oP_ok = false;  // the update was accepted
  std::string oP_Result;
  std::string oP_ErrorMessage;
};

// A SOAP fault of the service; its detail's errorMessage and requestID when it carries a
// FaultDetail ("urn:soap-fault:details"). The message is the faultstring, followed by the
// errorMessage when there is one.
class FaultDetail : public ESOAPError {
 public:
  static constexpr const char* Namespace = "urn:soap-fault:details";
  FaultDetail(const std::string& message, std::string errormessage, std::string requestid)
      : ESOAPError(message), errorMessage(std::move(errormessage)), requestID(std::move(requestid)) {}
  std::string errorMessage;
  std::string requestID;
};

// The request envelope of one call, byte for byte.
std::string orderstatusenvelope(const Order_status_upd& request);
// A reply envelope read; raises FaultDetail for a SOAP fault and ESOAPError for a text that
// is not a response envelope.
Order_status_updResponse readorderstatusreply(const std::string& envelope);

class Order_UpdateObj {
 public:
  Order_UpdateObj(std::string url, std::shared_ptr<const TExtraSoapConfig> transport);
  const std::string& URL() const { return url_; }

  // Posts the request. Raises FaultDetail for a SOAP fault (any status) and ESOAPError for
  // a failed transfer, another HTTP error or an unreadable reply.
  Order_status_updResponse Order_status_update(const Order_status_upd& parameters);

 private:
  std::string url_;
  std::shared_ptr<const TExtraSoapConfig> transport_;
};

// A client for the service at Addr (its SOAP endpoint; UseWSDL is accepted and ignored).
// The transport is direct unless one is given. An empty Addr raises ESOAPError ("no service
// address"): the service's address is configuration.
std::unique_ptr<Order_UpdateObj> GetOrder_UpdateObj(
    bool UseWSDL, const std::string& Addr, std::shared_ptr<const TExtraSoapConfig> transport = nullptr);
