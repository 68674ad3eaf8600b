// Client of the maker's order web service, interface ISimple_Processor, over SOAP 1.1 in rpc
// style with encoded parameters: each call posts one envelope holding the operation element
// (namespace "urn:Simple_ProcessorIntf-ISimple_Processor") with its one text argument, and
// reads the text of the first element inside the response element as its result. The SOAP
// action is "urn:Simple_ProcessorIntf-ISimple_Processor#" followed by the operation name.
//
// The library calls two operations, the trace-file upload and download, through the web-
// service account of the common lab record (EmailData: WSName, WSuser, WSPassword). Their
// request is a line of name=value fields joined with "&" and percent-encoded as a whole;
// inside a value "%", "&" and "=" are percent-encoded first (requestfieldvalue), so no value
// can add or change a field. The account's password is sent only where plainhttprefusal
// allows it (https, or plain http to loopback or a host named in "PlainHttpHosts").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/mail/iprocessor.h"

// A SOAP fault of the service (namespace "urn:Simple_ProcessorIntf"): its faultstring, and
// the detail text after it when the fault carries one.
class qzrSimple_ProcessorException : public ESOAPError {
 public:
  static constexpr const char* Namespace = "urn:Simple_ProcessorIntf";
  using ESOAPError::ESOAPError;
};

// The 80 operations of the interface in interface order, each with its argument element
// names in order.
struct SimpleProcessorOperation {
  const char* name;
  std::vector<const char*> arguments;
};
const std::vector<SimpleProcessorOperation>& simpleprocessoroperations();

class ISimple_Processor {
 public:
  static constexpr const char* Namespace = "urn:Simple_ProcessorIntf-ISimple_Processor";

  ISimple_Processor(std::string url, std::shared_ptr<const TExtraSoapConfig> transport);

  const std::string& URL() const { return url_; }
  const TExtraSoapConfig* Transport() const { return transport_.get(); }

  // Calls an operation (exact name) with its arguments in order and returns its text result.
  // Raises ESOAPError for an unknown operation, a wrong number of arguments, a failed
  // transfer, an HTTP error or an unreadable reply, and qzrSimple_ProcessorException for a
  // SOAP fault.
  std::string invoke(const std::string& operation, const std::vector<std::string>& arguments);
  std::string doUploadtracefile(const std::string& Value) {
    return invoke("doUploadtracefile", {Value});
  }
  std::string dodownloadtracefile(const std::string& Value) {
    return invoke("dodownloadtracefile", {Value});
  }

  // The envelope of a call; the result read from a response envelope (raising as invoke).
  static std::string buildenvelope(const SimpleProcessorOperation& operation,
                                   const std::vector<std::string>& arguments);
  static std::string readresult(const std::string& envelope);

 private:
  std::string url_;
  std::shared_ptr<const TExtraSoapConfig> transport_;
};

// The proxy transport of a settings file (section PROXY: HOST trimmed, PORT 3128, USER
// trimmed, PASS enciphered with scramblesetting); null when the file is missing or its HOST
// is empty.
std::shared_ptr<TExtraSoapConfig> loadproxysettings(const std::string& filename);

// A client for the service at Addr. UseWSDL is accepted and ignored: Addr is the SOAP
// endpoint. Without ExtraConfig the transport comes from "ProxySettings.ini" in the local
// folder when that names a HOST, else a direct one. An empty Addr raises ESOAPError: there
// is no built-in service address.
std::unique_ptr<ISimple_Processor> GetISimple_Processor(
    bool UseWSDL, const std::string& Addr, std::shared_ptr<TExtraSoapConfig> ExtraConfig = nullptr);

// Fetches the server's file Sourcefile into the local file Targetfile. Empty on success,
// else the error lines, each ending with CR LF.
std::string Downloadfileviawebservice(const std::string& Sourcefile, const std::string& Targetfile);
// Sends the local text file Sourcefile to the server as Targetfile; result as above.
std::string Uploadfileviawebservice(const std::string& Sourcefile, const std::string& Targetfile);
