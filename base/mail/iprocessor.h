// Client of the maker's order web service, interface IProcessor, over SOAP 1.1 in rpc style:
// each call posts one envelope holding the operation element (namespace
// "urn:ProcessorIntf-IProcessor") with its arguments as xsd:string elements, and reads the
// first element inside the operation's response element as its text result. The SOAP action
// is "urn:ProcessorIntf-IProcessor#" followed by the operation name.
//
// https addresses are verified: the server's certificate and host name, TLS 1.2 at least
// (the transport's CA file, else defaulttlscafile(), else the system's store).
//
// The proxy settings file "ProxySettings.ini" (local folder, section PROXY: HOST, PORT
// (3128), USER, PASS enciphered with scramblesetting) gives the transport of clients made
// without one of their own. The proxy password goes to a plain http proxy only by a
// challenge method (digest, NTLM, negotiate), by basic authentication only to an https proxy.
#pragma once

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Raised by the client for a connection failure, an HTTP error, a SOAP fault (its
// faultstring is the message), a reply that is not a SOAP envelope, and an answer that passes
// the limits of base/mail/answerlimit.h: larger than the setting "WebAnswerLimitMB" (read while
// it arrives) or not complete within the transport's TimeoutSeconds; both messages name the
// limit.
class ESOAPError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An attachment of a SOAP reply (a part of a multipart/related answer): its bytes as sent,
// decoded from the part's transfer encoding.
struct TSOAPAttachment {
  std::string ContentType;
  std::string ContentId;  // without angle brackets
  std::string Data;
};

// The HTTP transport of a client.
struct TExtraSoapConfig {
  std::string ProxyHost;  // empty: a direct connection
  int ProxyPort = 3128;
  std::string UserName;   // proxy account
  std::string Password;   // in clear while in memory; never logged
  std::string CAFile;     // certificates for https; empty: defaulttlscafile()
  long ConnectTimeoutSeconds = 30;
  long TimeoutSeconds = 300;  // the whole call, answer included (0 or less: 300)
};

// The time limit of a whole call over the transport, in seconds.
[[nodiscard]] long wholecallseconds(const TExtraSoapConfig& transport);

// The RPC-encoded SOAP 1.1 envelope of a call to operation (in namespace ns) with string
// arguments under the given element names; missing arguments are empty.
std::string soaprpcenvelope(const char* ns, const char* operation,
                            const std::vector<const char*>& argumentnames,
                            const std::vector<std::string>& arguments);

// Sets the transport of a libcurl handle from the settings: time-outs, TLS with the peer
// verified (the CA file, else defaulttlscafile(), else the system's store), and the proxy,
// whose password goes to a plain proxy only by a challenge method. handle is a CURL*.
void setsoaptransport(void* handle, const TExtraSoapConfig& transport);

// One operation of the interface, in call slot order.
struct IProcessorOperation {
  const char* name;
  std::vector<const char*> arguments;  // argument element names, in order
  bool returnsattachment;              // the result is a SOAP attachment, not text
};

// The 93 operations of IProcessor in slot order.
const std::vector<IProcessorOperation>& iprocessoroperations();
// The operation of that name (exact case), or null.
const IProcessorOperation* findiprocessoroperation(const std::string& name);

class IProcessor {
 public:
  static constexpr const char* Namespace = "urn:ProcessorIntf-IProcessor";

  IProcessor(std::string url, std::shared_ptr<const TExtraSoapConfig> transport);

  const std::string& URL() const { return url_; }
  const TExtraSoapConfig* Transport() const { return transport_.get(); }

  // Calls an operation with its arguments in order and returns its text result. Raises
  // ESOAPError for an unknown operation, a wrong number of arguments, an operation whose
  // result is an attachment (invokeattachment calls those) and every failure of the call.
  std::string invoke(const std::string& operation, const std::vector<std::string>& arguments);
  // Calls an operation whose result is a SOAP attachment. The answer must be a MIME
  // multipart/related body (mimemultipart.h) whose root part (the "start" parameter, else the
  // first part) is the response envelope; its result element names the attachment with
  // href="cid:..." (else the first part after the root is taken). Raises ESOAPError for a
  // SOAP fault, for a damaged or plain (non-multipart) answer, for a missing attachment and as
  // invoke does.
  TSOAPAttachment invokeattachment(const std::string& operation,
                                   const std::vector<std::string>& arguments);

  // The operations this library calls.
  std::string Acknowledge() { return invoke("Acknowledge", {}); }
  std::string Getversion() { return invoke("Getversion", {}); }
  std::string doSendEmail(const std::string& Value) { return invoke("doSendEmail", {Value}); }
  std::string doUploadtracefile(const std::string& Value) {
    return invoke("doUploadtracefile", {Value});
  }
  // The operations that answer with an attachment.
  TSOAPAttachment doGetLensdata(const std::string& Value) {
    return invokeattachment("doGetLensdata", {Value});
  }
  TSOAPAttachment doGetTreatdata(const std::string& Value) {
    return invokeattachment("doGetTreatdata", {Value});
  }
  TSOAPAttachment doGetRangedata(const std::string& Value) {
    return invokeattachment("doGetRangedata", {Value});
  }
  TSOAPAttachment doGetPricedata(const std::string& Value) {
    return invokeattachment("doGetPricedata", {Value});
  }
  TSOAPAttachment doGetMacrodata(const std::string& Value) {
    return invokeattachment("doGetMacrodata", {Value});
  }
  TSOAPAttachment doGetFramedata(const std::string& Value) {
    return invokeattachment("doGetFramedata", {Value});
  }
  TSOAPAttachment doGetUserLensdata(const std::string& Value) {
    return invokeattachment("doGetUserLensdata", {Value});
  }
  TSOAPAttachment dogetTrackdata(const std::string& Value) {
    return invokeattachment("dogetTrackdata", {Value});
  }
  TSOAPAttachment doDownloadOrderfile(const std::string& Value) {
    return invokeattachment("doDownloadOrderfile", {Value});
  }
  TSOAPAttachment doGetOPCfile(const std::string& Value) {
    return invokeattachment("doGetOPCfile", {Value});
  }
  TSOAPAttachment doGetFile(const std::string& Value) {
    return invokeattachment("doGetFile", {Value});
  }

  // The envelope of a call (for logging and checks); the reply's result read from a response
  // envelope, raising ESOAPError for a fault or an unreadable text.
  static std::string buildenvelope(const IProcessorOperation& operation,
                                   const std::vector<std::string>& arguments);
  static std::string readresult(const std::string& envelope);

 private:
  // Posts the call's envelope; the reply's body and content type. Raises for a failed
  // transfer and for an HTTP status other than 200 (a fault's text when it carries one).
  void post(const IProcessorOperation& operation, const std::vector<std::string>& arguments,
            std::string& reply, std::string& contenttype);
  const IProcessorOperation& checkedoperation(const std::string& operation,
                                              const std::vector<std::string>& arguments,
                                              bool attachment) const;

  std::string url_;
  std::shared_ptr<const TExtraSoapConfig> transport_;
};

// The transport described by a proxy settings file; null when the file is missing or its
// HOST is empty. Raises what unscramblesetting raises for an unreadable PASS.
std::shared_ptr<TExtraSoapConfig> proxyconfigfromini(const std::string& filename);

// A client for the service at Addr. The WSDL form of an address (".../wsdl/...") is called at
// its SOAP endpoint (".../soap/..."). Without ExtraConfig the transport comes from
// "ProxySettings.ini" in the local folder when that exists, else a direct one. An empty Addr
// raises ESOAPError: there is no built-in service address.
std::unique_ptr<IProcessor> GetIProcessor(bool UseWSDL, const std::string& Addr,
                                          std::shared_ptr<TExtraSoapConfig> ExtraConfig = nullptr);
