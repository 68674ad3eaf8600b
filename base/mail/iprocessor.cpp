/*
 * Turns an operation name and string arguments into a SOAP envelope, posts it with libcurl and
 * unpacks the reply as text or as one attachment. Both kinds of call first pass checkedoperation,
 * which refuses a bad call before anything is sent, then go through post, which builds the
 * envelope and judges the transfer. A text reply ends in readresult; an attachment reply is split
 * into MIME parts, and the envelope in the root part leads to the wanted one. The static operation
 * table supplies the argument names and decides which of the two ways a call must take.
 */
#include "base/mail/iprocessor.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <pugixml.hpp>
#include <string_view>

#include "base/mail/answerlimit.h"
#include "base/mail/mailservices.h"
#include "base/mail/mimemultipart.h"
#include "base/qzrstrings.h"
#include "base/qzrcipher.h"
#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "platform/inifile.h"
#include "platform/system.h"
#include "platform/textcodec.h"

namespace {

const char* const envelopens = "http://schemas.xmlsoap.org/soap/envelope/";
const char* const encodingns = "http://schemas.xmlsoap.org/soap/encoding/";

// Peers choose their own namespace prefixes, so elements are compared without them: "soap:Body"
// and "SOAP-ENV:Body" both give "Body".
std::string_view localname(const char* name) {
  std::string_view n(name);
  const auto colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Nodes of other kinds, such as text, are passed over. With no element the result is a null node,
// on which pugixml calls are harmless and give empty names and values.
pugi::xml_node firstelement(pugi::xml_node parent) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) return child;
  return {};
}

// Looks at direct children and takes the first match, so an element of the same name deeper in the
// tree is not found.
pugi::xml_node childnamed(pugi::xml_node parent, std::string_view name) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && localname(child.name()) == name) return child;
  return {};
}

// pugixml may hand over a document in several chunks, so write appends instead of assigning.
struct stringwriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
};

// The body element of an envelope; false with the reason when the text is not one.
bool readbody(const std::string& envelope, pugi::xml_document& doc, pugi::xml_node& body,
              std::string& reason) {
  // body ends up as a mere handle into doc. That is why the caller supplies doc and must keep it
  // alive for as long as it uses body.
  const pugi::xml_parse_result parsed = doc.load_buffer(envelope.data(), envelope.size());
  if (!parsed) {
    reason = std::string("the reply is not XML (") + parsed.description() + ")";
    return false;
  }
  // Text without a root element gives a null node with an empty name, which fails the comparison
  // below like a wrong root does.
  const pugi::xml_node root = doc.document_element();
  if (localname(root.name()) != "Envelope") {
    reason = "the reply is not a SOAP envelope";
    return false;
  }
  body = childnamed(root, "Body");
  if (!body) {
    reason = "the SOAP reply has no body";
    return false;
  }
  return true;
}

// True with the fault text when the envelope holds a SOAP fault.
bool faultof(pugi::xml_node body, std::string& fault) {
  // Just the first element of the body is examined; a reply that starts with an ordinary response
  // element is not a fault.
  const pugi::xml_node first = firstelement(body);
  if (!first || localname(first.name()) != "Fault") return false;
  // A missing faultstring reads as empty, so the message falls back to faultcode and then to a
  // fixed text. An ESOAPError made from a fault thus has a message.
  fault = platform::trimmed(childnamed(first, "faultstring").child_value());
  if (fault.empty()) fault = platform::trimmed(childnamed(first, "faultcode").child_value());
  if (fault.empty()) fault = "SOAP fault";
  return true;
}

// libcurl's global setup must come before its other use and is not thread-safe in every build, so
// call_once lets the first caller run it while others wait.
void curlstartup() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool startsnocase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() &&
         platform::asciiupper(text.substr(0, start.size())) == platform::asciiupper(start);
}

}  // namespace

const std::vector<IProcessorOperation>& iprocessoroperations() {
  // Built at the first call and kept until the program ends, so references and pointers to entries
  // stay valid. The texts go into the envelope as written, which makes their case matter:
  // "dogetTrackdata" differs in style from "doGetLensdata", and some operations take "value"
  // instead of "Value". The last field sends a call to invoke (false) or invokeattachment (true).
  static const std::vector<IProcessorOperation> operations = {
      {"Acknowledge", {}, false},
      {"Getversion", {}, false},
      {"doPostOrder", {"Value"}, false},
      {"doInsertOrder", {"Value"}, false},
      {"doInsertOrders", {"Value"}, false},
      {"doInsertOrderWithAuth", {"aUser", "aPass", "Value"}, false},
      {"doReadOrders", {"Value"}, false},
      {"doGetOrderdata", {"Value"}, false},
      {"doJobsinInbox", {"Value"}, false},
      {"doGetLensdata", {"Value"}, true},
      {"doGetTreatdata", {"Value"}, true},
      {"doGetRangedata", {"Value"}, true},
      {"doGetPricedata", {"Value"}, true},
      {"doGetMacrodata", {"Value"}, true},
      {"doGetFramedata", {"Value"}, true},
      {"doGetUserLensdata", {"Value"}, true},
      {"dogetTrackdata", {"Value"}, true},
      {"doGetLensVersion", {"Value"}, false},
      {"doGetTreatVersion", {"Value"}, false},
      {"doGetRangeVersion", {"Value"}, false},
      {"doGetPriceVersion", {"Value"}, false},
      {"doGetMacroVersion", {"Value"}, false},
      {"doGetConvVersion", {"Value"}, false},
      {"doGetFramesVersion", {"Value"}, false},
      {"doGetFrameShapesVersion", {"Value"}, false},
      {"doGetCommunity", {}, false},
      {"doGetLensdatalink", {"Value"}, false},
      {"doGetTreatdatalink", {"Value"}, false},
      {"doGetRangedatalink", {"Value"}, false},
      {"doGetPricedatalink", {"Value"}, false},
      {"doGetMacrodatalink", {"Value"}, false},
      {"doGetFramesDataLink", {"Value"}, false},
      {"doGetFrameShapesDataLink", {"Value"}, false},
      {"doGetConvDataLink", {"Value"}, false},
      {"doGetTrackdatastring", {"value"}, false},
      {"doGetuserLensdatalink", {"value"}, false},
      {"doGetLensdatastring", {"Value"}, false},
      {"doGetTreatdatastring", {"Value"}, false},
      {"doGetRangedatastring", {"Value"}, false},
      {"doGetPricedatastring", {"Value"}, false},
      {"doGetMacrodatastring", {"Value"}, false},
      {"doGetFramesDatastring", {"Value"}, false},
      {"doGetFrameShapesDatastring", {"Value"}, false},
      {"doGetuserLensdatastring", {"value"}, false},
      {"doGetuserTreatdatastring", {"value"}, false},
      {"doGetuserrangedatastring", {"value"}, false},
      {"doGetusermacrodatastring", {"value"}, false},
      {"doGetConvDataString", {"value"}, false},
      {"doGetuserFramedatastring", {"value"}, false},
      {"doGetuserFrameShapedatastring", {"value"}, false},
      {"doGetuserTechnicaldatastring", {"value"}, false},
      {"doGetuserPricedatastring", {"value"}, false},
      {"doJobstodownload", {"Value"}, false},
      {"doDownloadOrderfile", {"Value"}, true},
      {"doDeleteOrderfile", {"Value"}, false},
      {"doValidateOrder", {"Value"}, false},
      {"doValidateOrders", {"Value"}, false},
      {"dodeleteInboxfile", {"Value"}, false},
      {"doDownloadEncodedOrderfile", {"Value"}, false},
      {"douploadtrackdata", {"Value"}, false},
      {"douploadlogging", {"Value"}, false},
      {"doGetOPCfiles", {"Value"}, false},
      {"doGetOPCfile", {"Value"}, true},
      {"doGetLabinfo", {"Value"}, false},
      {"doGetFileData", {"Value"}, false},
      {"doGetFile", {"Value"}, true},
      {"doUploadtracefile", {"Value"}, false},
      {"doUploadInboxfile", {"Value"}, false},
      {"dodownloadtracefiles", {"Value"}, false},
      {"dodownloadtracefile", {"Value"}, false},
      {"doGetCommontraces", {"Value"}, false},
      {"doGetCommontrace", {"Value"}, false},
      {"doGetTraceLibraries", {"Value"}, false},
      {"doGetTracesinLibrary", {"Value"}, false},
      {"doGetLibraryTracefile", {"Value"}, false},
      {"doGetLibraryTraceImage", {"Value"}, false},
      {"dodownloadshapefile", {"Value"}, false},
      {"doSendEmail", {"Value"}, false},
      {"doSendMessage", {"Value"}, false},
      {"doGetLensMapping", {"Value"}, false},
      {"doFindLensbyIndexForm", {"Value"}, false},
      {"doGetLensdatabyfilter", {"Value"}, false},
      {"doGetEDIFile", {"Value"}, false},
      {"doProcessFunction", {"Value"}, false},
      {"doOrderbyXML", {"Value"}, false},
      {"doRequestXML", {"Value"}, false},
      {"doGetOrderStatus", {"Value"}, false},
      {"doGetWIP", {"value"}, false},
      {"doGetUser", {"value"}, false},
      {"doLensRecommendation", {"value"}, false},
      {"doGetTrackB2BString", {"value"}, false},
      {"doCancelRequest", {"Value"}, false},
      {"doGetAvailability", {"Value"}, false},
  };
  return operations;
}

// The result points into the static table, so the caller must not free it.
const IProcessorOperation* findiprocessoroperation(const std::string& name) {
  for (const IProcessorOperation& operation : iprocessoroperations())
    if (name == operation.name) return &operation;
  return nullptr;
}

IProcessor::IProcessor(std::string url, std::shared_ptr<const TExtraSoapConfig> transport)
    : url_(std::move(url)), transport_(std::move(transport)) {
  // post dereferences transport_ without a test, so a null transport is replaced here by one with
  // default settings: no proxy and the default time-outs.
  if (!transport_) transport_ = std::make_shared<TExtraSoapConfig>();
}

std::string soaprpcenvelope(const char* ns, const char* operation,
                            const std::vector<const char*>& argumentnames,
                            const std::vector<std::string>& arguments) {
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "utf-8";
  pugi::xml_node envelope = doc.append_child("SOAP-ENV:Envelope");
  envelope.append_attribute("xmlns:SOAP-ENV") = envelopens;
  envelope.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
  envelope.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
  envelope.append_attribute("xmlns:SOAP-ENC") = encodingns;
  pugi::xml_node body = envelope.append_child("SOAP-ENV:Body");
  body.append_attribute("SOAP-ENV:encodingStyle") = encodingns;
  // The NS1 prefix is bound on the call element itself. The argument elements below have no prefix
  // and there is no default namespace, so they belong to none, as is usual in rpc style.
  pugi::xml_node call = body.append_child((std::string("NS1:") + operation).c_str());
  call.append_attribute("xmlns:NS1") = ns;
  // The names drive the loop: three names with two values send the third element empty, and values
  // beyond the names are left out.
  for (std::size_t i = 0; i < argumentnames.size(); ++i) {
    pugi::xml_node argument = call.append_child(argumentnames[i]);
    argument.append_attribute("xsi:type") = "xsd:string";
    // pugixml escapes the text when saving, so a value that is itself XML travels as text: "<a>"
    // is sent as "&lt;a>" or an equivalent form.
    argument.text().set(i < arguments.size() ? arguments[i].c_str() : "");
  }
  stringwriter writer;
  // Raw format adds no indentation or line breaks. The encoding has to agree with the declaration
  // above and with the charset in the header that post sends.
  doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
  return writer.text;
}

std::string IProcessor::buildenvelope(const IProcessorOperation& operation,
                                      const std::vector<std::string>& arguments) {
  return soaprpcenvelope(Namespace, operation.name, operation.arguments, arguments);
}

// libcurl takes a time-out of 0 as no limit, so 0 must not reach it. post words its error with
// this same function, which keeps the number in the message equal to the one in force.
long wholecallseconds(const TExtraSoapConfig& transport) {
  return transport.TimeoutSeconds > 0 ? transport.TimeoutSeconds : 300;
}

void setsoaptransport(void* handle, const TExtraSoapConfig& transport) {
  CURL* curl = static_cast<CURL*>(handle);
  const std::string cafile = transport.CAFile.empty() ? defaulttlscafile() : transport.CAFile;
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, transport.ConnectTimeoutSeconds);
  // This time includes connecting, so a connect time-out longer than it has no effect.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, wholecallseconds(transport));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // libcurl copies the strings it is given, so the local CA path may go out of scope.
  if (!cafile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, cafile.c_str());
  // An empty proxy also keeps proxies named by the environment out of the call.
  curl_easy_setopt(curl, CURLOPT_PROXY, transport.ProxyHost.c_str());
  // Port and account are set just for a named proxy, and a password without a user name is not
  // used.
  if (!transport.ProxyHost.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(transport.ProxyPort));
    if (!transport.UserName.empty()) {
      curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, transport.UserName.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, transport.Password.c_str());
      // The password goes to a plain proxy only by a challenge method, never as basic.
      curl_easy_setopt(curl, CURLOPT_PROXYAUTH,
                       startsnocase(transport.ProxyHost, "https://") ? CURLAUTH_ANY
                                                                     : CURLAUTH_ANYSAFE);
    }
  }
}

// The fault test must come before the response is taken, or the Fault element would pass for a
// response. For a body holding <GetversionResponse><return>1.2</return></GetversionResponse> the
// result is "1.2". A response element with nothing inside gives an empty string, not an error.
std::string IProcessor::readresult(const std::string& envelope) {
  pugi::xml_document doc;
  pugi::xml_node body;
  std::string reason;
  if (!readbody(envelope, doc, body, reason)) throw ESOAPError(reason);
  std::string fault;
  if (faultof(body, fault)) throw ESOAPError(fault);
  const pugi::xml_node response = firstelement(body);
  if (!response) throw ESOAPError("the SOAP reply has no response element");
  return firstelement(response).child_value();
}

// attachment says which public method is asking, so that each refuses the operations of the other.
// The reference returned is to the static table and outlives the call.
const IProcessorOperation& IProcessor::checkedoperation(const std::string& operation,
                                                        const std::vector<std::string>& arguments,
                                                        bool attachment) const {
  const IProcessorOperation* op = findiprocessoroperation(operation);
  if (!op) throw ESOAPError("IProcessor has no operation " + operation);
  if (op->returnsattachment && !attachment)
    throw ESOAPError(operation + " returns an attachment: call it with invokeattachment");
  if (!op->returnsattachment && attachment)
    throw ESOAPError(operation + " returns text, not an attachment");
  // The count must match exactly, so soaprpcenvelope's filling of missing arguments does not come
  // into play here: doInsertOrderWithAuth needs three values, Getversion none.
  if (arguments.size() != op->arguments.size())
    throw ESOAPError(operation + " takes " + inttotext(static_cast<int>(op->arguments.size())) +
                     " arguments");
  // The constructor accepts an empty address, so it is caught here, before post.
  if (url_.empty()) throw ESOAPError("No web-service address is set");
  return *op;
}

std::string IProcessor::invoke(const std::string& operation,
                               const std::vector<std::string>& arguments) {
  const IProcessorOperation& op = checkedoperation(operation, arguments, false);
  // The content type is received because post fills it; a text result is read from the envelope
  // whatever type was announced.
  std::string reply, contenttype;
  post(op, arguments, reply, contenttype);
  return readresult(reply);
}

TSOAPAttachment IProcessor::invokeattachment(const std::string& operation,
                                             const std::vector<std::string>& arguments) {
  const IProcessorOperation& op = checkedoperation(operation, arguments, true);
  std::string reply, contenttype;
  post(op, arguments, reply, contenttype);
  // rfind from position 0 is a starts-with test: "multipart/related" goes on below, "text/xml"
  // enters this branch, which always throws.
  if (mimemediatype(contenttype).rfind("multipart/", 0) != 0) {
    // A plain envelope: a fault, or an answer without the attachment.
    pugi::xml_document doc;
    pugi::xml_node body;
    std::string reason;
    // When the reply is unreadable or holds no fault, reason is dropped and the general message
    // below is used.
    if (readbody(reply, doc, body, reason) && faultof(body, reason)) throw ESOAPError(reason);
    throw ESOAPError(operation + ": the answer carries no attachment");
  }
  std::vector<MimePart> parts;
  std::string reason;
  if (!parsemimemultipart(contenttype, reply, parts, reason))
    throw ESOAPError(operation + ": " + reason);
  // The root part: named by "start", else the first.
  std::string start = mimeparameter(contenttype, "start");
  // contentid() gives ids without angle brackets, so "<root>" must become "root" before the
  // comparison.
  if (start.size() >= 2 && start.front() == '<' && start.back() == '>')
    start = start.substr(1, start.size() - 2);
  std::size_t root = 0;
  if (!start.empty()) {
    // parts.size() stands for "not found", as it is no valid index. The loop runs to the end, so
    // of several parts with the same id the last is taken.
    root = parts.size();
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (parts[i].contentid() == start) root = i;
    if (root == parts.size()) throw ESOAPError(operation + ": the answer has no root part " + start);
  }
  pugi::xml_document doc;
  pugi::xml_node body;
  if (!readbody(parts[root].Content, doc, body, reason)) throw ESOAPError(operation + ": " + reason);
  std::string fault;
  if (faultof(body, fault)) throw ESOAPError(fault);
  const pugi::xml_node response = firstelement(body);
  if (!response) throw ESOAPError(operation + ": the SOAP reply has no response element");
  const pugi::xml_node result = firstelement(response);
  // A response without a child element, or a child without href, leaves href empty and leads to
  // the choice by position below.
  std::string href = result ? result.attribute("href").value() : "";
  std::size_t chosen = parts.size();
  if (!href.empty()) {
    if (href.rfind("cid:", 0) != 0)
      throw ESOAPError(operation + ": the attachment reference is not a content id: " + href);
    // A cid: reference may hold percent escapes while the part's own id does not: "cid:a%40b"
    // means the part "a@b".
    const std::string id = urldecode(href.substr(4));
    // The root is left out, so the envelope cannot be returned as its own attachment.
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (i != root && parts[i].contentid() == id) chosen = i;
    if (chosen == parts.size())
      throw ESOAPError(operation + ": the answer has no attachment " + id);
  } else {
    // The second loop condition stops at the first part that is not the root: with the root at 0,
    // part 1 is chosen.
    for (std::size_t i = 0; i < parts.size() && chosen == parts.size(); ++i)
      if (i != root) chosen = i;
    if (chosen == parts.size()) throw ESOAPError(operation + ": the answer carries no attachment");
  }
  TSOAPAttachment attachment;
  attachment.ContentType = parts[chosen].header("Content-Type");
  attachment.ContentId = parts[chosen].contentid();
  // Moved instead of copied, since the content may be nearly as large as the answer limit; parts
  // is not used afterwards.
  attachment.Data = std::move(parts[chosen].Content);
  return attachment;
}

void IProcessor::post(const IProcessorOperation& op, const std::vector<std::string>& arguments,
                      std::string& reply, std::string& contenttype) {
  // op.name is a const char*, so a temporary string is made here, and the const reference keeps it
  // alive until post ends.
  const std::string& operation = op.name;
  const std::string request = buildenvelope(op, arguments);
  curlstartup();
  CURL* curl = curl_easy_init();
  if (!curl) throw ESOAPError("the HTTP client cannot start");
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
  // For Getversion this sends "urn:ProcessorIntf-IProcessor#Getversion", with the quotes that SOAP
  // 1.1 asks for.
  headers = curl_slist_append(
      headers, (std::string("SOAPAction: \"") + Namespace + "#" + operation + "\"").c_str());
  // A header name without a value removes the one libcurl would add to larger posts, which could
  // otherwise wait for a "100 Continue".
  headers = curl_slist_append(headers, "Expect:");

  reply.clear();
  contenttype.clear();
  // Read once, so that the limit applied and the one named in the error agree even if the setting
  // changes during the transfer. The default of 64 gives 67108864 bytes.
  const std::size_t limitmb = webanswerlimitmb();
  boundedanswer answer(reply, limitmb * 1024 * 1024);
  // libcurl writes here while the handle lives, so the buffer must outlast it. Starting with a
  // zero byte lets an untouched buffer be recognised below.
  char errortext[CURL_ERROR_SIZE] = {0};
  const TExtraSoapConfig& transport = *transport_;
  curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
  // Other schemes that libcurl knows, such as file or ftp, are refused even when the address names
  // one.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Without this libcurl may use signals for time-outs, which does not suit a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps this pointer and does not copy the data, so request must stay unchanged until
  // the transfer is over.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &boundedanswer::curlwrite);
  // curlwrite casts this pointer back to boundedanswer, so the two options belong together and
  // answer must outlive the transfer.
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errortext);
  setsoaptransport(curl, transport);

  const auto started = std::chrono::steady_clock::now();
  const CURLcode result = curl_easy_perform(curl);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  char* type = nullptr;
  // The text belongs to the handle, so it is copied before the cleanup below.
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) contenttype = type;
  // Released before the outcome is judged, so that the throws below need no cleanup of their own.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  // This comes before the look at result: a refused block ends the transfer with a write error,
  // whose text would say nothing of the limit. The part already read is discarded.
  if (answer.toolarge()) {
    reply.clear();
    throw ESOAPError(answertoolargetext(url_, limitmb));
  }
  // A time-out at the whole call's time is that limit (libcurl's timers may fire a few
  // milliseconds before this clock says so); an earlier one (no connection) keeps libcurl's
  // own text.
  const long limitseconds = wholecallseconds(transport);
  // With a limit of 300 s, a time-out after 299.8 s counts as the limit, while one after 30 s
  // without a connection does not.
  if (result == CURLE_OPERATION_TIMEDOUT &&
      elapsed + std::chrono::milliseconds(250) >= std::chrono::seconds(limitseconds))
    throw ESOAPError(answertooslowtext(url_, limitseconds));
  if (result != CURLE_OK)
    throw ESOAPError(std::string(errortext[0] ? errortext : curl_easy_strerror(result)));
  // SOAP 1.1 sends faults with status 500, so the body is searched for one first. Redirects are
  // not followed, so a 302 ends here as an error too.
  if (status != 200) {
    pugi::xml_document doc;
    pugi::xml_node body;
    std::string fault;
    if (readbody(reply, doc, body, fault) && faultof(body, fault)) throw ESOAPError(fault);
    throw ESOAPError("HTTP status " + inttotext(static_cast<int>(status)) + " from " + url_);
  }
}

std::shared_ptr<TExtraSoapConfig> proxyconfigfromini(const std::string& filename) {
  if (!platform::fileexists(filename)) return nullptr;
  const platform::IniFile ini(filename, false);
  const std::string host = ini.ReadString("PROXY", "HOST", "");
  // Null means that no proxy is configured; GetIProcessor then passes null on and the constructor
  // supplies the defaults.
  if (host.empty()) return nullptr;
  auto config = std::make_shared<TExtraSoapConfig>();
  config->ProxyHost = host;
  config->ProxyPort = ini.ReadInteger("PROXY", "PORT", 3128);
  config->UserName = platform::trimmed(ini.ReadString("PROXY", "USER", ""));
  const std::string stored = ini.ReadString("PROXY", "PASS", "");
  // An empty entry is not unscrambled and leaves the password empty. Trimming is applied to the
  // clear text, after unscrambling.
  if (!stored.empty()) config->Password = platform::trimmed(unscramblesetting(stored));
  return config;
}

std::unique_ptr<IProcessor> GetIProcessor(bool UseWSDL, const std::string& Addr,
                                          std::shared_ptr<TExtraSoapConfig> ExtraConfig) {
  std::string url = platform::trimmed(Addr);
  if (url.empty()) throw ESOAPError("No web-service address is set");
  if (UseWSDL) {
    // The search runs on an upper-case copy, whose positions fit url because the length is the
    // same. The last match is replaced: "/wsdl/IProcessor" becomes "/soap/IProcessor", and an
    // address without it stays as it is.
    const auto p = platform::asciiupper(url).rfind("/WSDL");
    if (p != std::string::npos) url.replace(p, 5, "/soap");
  }
  // A transport given by the caller wins as a whole; nothing from the settings file is merged into
  // it.
  if (!ExtraConfig) {
    const std::string proxyfile = localfolder() + "ProxySettings.ini";
    if (platform::fileexists(proxyfile)) ExtraConfig = proxyconfigfromini(proxyfile);
  }
  // Nothing is sent yet, so a wrong address shows at the first call. The transport is shared, not
  // copied: post reads it anew each time, so changes the caller makes to it affect later calls.
  return std::make_unique<IProcessor>(url, std::move(ExtraConfig));
}
