/*
 * Calls the operations of a SOAP service by name and moves trace files over two of them. invoke
 * finds the operation in a fixed table, has buildenvelope wrap the arguments, posts the envelope
 * through webpost and gives the reply to readresult, which throws on a fault and otherwise returns
 * text. The two file functions at the end take address and account from zycommondata, build a
 * client and turn a std::exception into returned error text. They ask plainhttprefusal before a
 * password enters a request; invoke makes no such check, so other callers that pass credentials
 * must ask it themselves.
 */
#include "services/web/simpleprocessor.h"

#include <pugixml.hpp>
#include <stdexcept>
#include <string_view>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/zycommon.h"
#include "base/mail/qzremaildata.h"
#include "platform/stringlist.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "services/web/webpost.h"

namespace {

// Servers choose their own namespace prefixes, so elements are matched on the part after the first
// colon: "SOAP-ENV:Body" and "Body" both give "Body". The result is a view into name and lives no
// longer than the document that holds it.
std::string_view localname(const char* name) {
  std::string_view n(name);
  const auto colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Skips comments and text between the tags. Without an element it returns an empty node, which
// tests false and whose child_value is an empty string.
pugi::xml_node firstelement(pugi::xml_node parent) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) return child;
  return {};
}

// Looks at direct children only and takes the first match. raisefault reads child_value straight
// from the result, which works because an empty node gives empty text.
pugi::xml_node childnamed(pugi::xml_node parent, std::string_view name) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && localname(child.name()) == name) return child;
  return {};
}

// All the text inside a node, its descendants' included.
std::string alltext(pugi::xml_node node) {
  std::string text;
  // Text from nested elements is joined without a separator: one child holding "x" and another
  // holding "y" give "xy".
  for (const pugi::xpath_node& n : node.select_nodes(".//text()")) text += n.node().value();
  return platform::trimmed(text);
}

// The body of an envelope; false when the text is not one, with the reason.
bool readbody(const std::string& envelope, pugi::xml_document& doc, pugi::xml_node& body,
              std::string& reason) {
  // body is only a handle into doc, which is why the caller supplies both and must keep doc alive
  // while it uses body.
  const pugi::xml_parse_result parsed = doc.load_buffer(envelope.data(), envelope.size());
  if (!parsed) {
    reason = std::string("the reply is not XML (") + parsed.description() + ")";
    return false;
  }
  const pugi::xml_node root = doc.document_element();
  // A web page that happens to parse as XML is turned away here.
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

// Raises the service's fault when the body holds one.
void raisefault(pugi::xml_node body) {
  // Returns normally when the first element is something else, so callers simply carry on after
  // the call.
  const pugi::xml_node fault = firstelement(body);
  if (!fault || localname(fault.name()) != "Fault") return;
  std::string text = platform::trimmed(childnamed(fault, "faultstring").child_value());
  if (text.empty()) text = platform::trimmed(childnamed(fault, "faultcode").child_value());
  if (text.empty()) text = "SOAP fault";
  const std::string detail = alltext(childnamed(fault, "detail"));
  if (!detail.empty()) text += " (" + detail + ")";
  throw qzrSimple_ProcessorException(text);
}

// "Error:" and the text agree over the length of the shorter; an empty text is no error.
bool iserrorreply(const std::string& text) {
  if (text.empty()) return false;
  // "error: no file" counts as an error and so does a bare "Er", while "Errors" does not, because
  // its sixth character is no colon.
  const std::size_t n = std::min<std::size_t>(text.size(), 6);
  return platform::asciiupper(text.substr(0, n)) == std::string("ERROR:").substr(0, n);
}

// Every occurrence of what, in any case, replaced by with.
std::string replacenocase(const std::string& text, const std::string& what, const std::string& with) {
  // The search runs on upper-case copies and the pieces are cut from the original, so text outside
  // the matches keeps its case. what must not be empty: an empty key is found everywhere and start
  // would never advance.
  const std::string upper = platform::asciiupper(text), key = platform::asciiupper(what);
  std::string out;
  std::size_t start = 0;
  for (std::size_t p = upper.find(key); p != std::string::npos; p = upper.find(key, start)) {
    out += text.substr(start, p - start) + with;
    // The search goes on behind the match, not inside the inserted text, so a replacement that
    // contains the key is not replaced again.
    start = p + key.size();
  }
  return out + text.substr(start);
}

std::string joinfields(const std::vector<std::string>& fields) {
  std::string line;
  // Fields are joined as they stand, "a=1" and "b=2" to "a=1&b=2"; escaping the values is the
  // caller's part.
  for (const std::string& field : fields) line += (line.empty() ? "" : "&") + field;
  return line;
}

}  // namespace

const std::vector<SimpleProcessorOperation>& simpleprocessoroperations() {
  // Built on the first call and constant from then on. invoke keeps a pointer to an entry, so the
  // list must not change afterwards.
  static const std::vector<SimpleProcessorOperation> operations = [] {
    std::vector<SimpleProcessorOperation> list;
    for (const char* name : {"Acknowledge", "Getversion", "defaultAction"}) list.push_back({name, {}});
    for (const char* name : {"doPostOrder", "doInsertOrder", "doInsertOrders"})
      list.push_back({name, {"Value"}});
    list.push_back({"doInsertOrderWithAuth", {"aUser", "aPass", "Value"}});
    for (const char* name :
         {"doReadOrders", "doGetOrderdata", "doJobsinInbox", "doGetLensVersion",
          "doGetTreatVersion", "doGetRangeVersion", "doGetPriceVersion", "doGetMacroVersion"})
      list.push_back({name, {"Value"}});
    // The loops break off wherever the argument list changes, which keeps the interface order:
    // this operation takes no argument but sits between groups that take Value.
    list.push_back({"doGetConvVersion", {}});
    for (const char* name : {"doGetFramesVersion", "doGetFrameShapesVersion", "doGetAllVersion"})
      list.push_back({name, {"Value"}});
    list.push_back({"doGetCommunity", {}});
    for (const char* name :
         {"doGetLensdatalink", "doGetTreatdatalink", "doGetRangedatalink", "doGetPricedatalink",
          "doGetMacrodatalink", "doGetFramesDataLink", "doGetFrameShapesDataLink",
          "doGetConvDataLink", "doGetTrackdatastring", "doGetTrackB2BString",
          "doGetuserLensdatalink", "doGetLensdatastring", "doGetTreatdatastring",
          "doGetRangedatastring", "doGetPricedatastring", "doGetMacrodatastring",
          "doGetFramesDatastring", "doGetFrameShapesDatastring", "doGetuserLensdatastring",
          "doGetuserTreatdatastring", "doGetuserrangedatastring", "doGetuserFramedatastring",
          "doGetuserFrameShapedatastring", "doGetuserTechnicaldatastring", "doGetConvDataString",
          "doJobstodownload", "doDeleteOrderfile", "doValidateOrder", "doValidateOrders",
          "dodeleteInboxfile", "doDownloadEncodedOrderfile", "douploadtrackdata",
          "douploadlogging", "doGetOPCfiles", "doGetLabinfo", "doGetFileData",
          "doUploadtracefile", "doUploadInboxfile", "dodownloadtracefiles", "dodownloadtracefile",
          "doGetCommontraces", "doGetCommontrace", "doGetTraceLibraries", "doGetTracesinLibrary",
          "doGetLibraryTracefile", "doGetLibraryTraceImage", "dodownloadshapefile", "doSendEmail",
          "doSendMessage", "doGetLensMapping", "doFindLensbyIndexForm", "doGetLensdatabyfilter",
          "doGetEDIFile", "doProcessFunction", "doOrderbyXML", "doRequestXML", "doGetOrderStatus",
          "doCancelRequest", "doGetAvailability", "doLensRecommendation"})
      list.push_back({name, {"Value"}});
    return list;
  }();
  return operations;
}

ISimple_Processor::ISimple_Processor(std::string url,
                                     std::shared_ptr<const TExtraSoapConfig> transport)
    : url_(std::move(url)), transport_(std::move(transport)) {
  // A null transport becomes a default one, so invoke can dereference transport_ without a test.
  if (!transport_) transport_ = std::make_shared<TExtraSoapConfig>();
}

std::string ISimple_Processor::buildenvelope(const SimpleProcessorOperation& operation,
                                             const std::vector<std::string>& arguments) {
  // Names and values are two parallel lists. invoke has compared their lengths before coming here;
  // a direct caller has to see to that itself.
  return soaprpcenvelope(Namespace, operation.name, operation.arguments, arguments);
}

std::string ISimple_Processor::readresult(const std::string& envelope) {
  pugi::xml_document doc;
  pugi::xml_node body;
  std::string reason;
  if (!readbody(envelope, doc, body, reason)) throw ESOAPError(reason);
  // Must come before the response is read: a fault is also the first element of the body, and its
  // first child would pass for a result.
  raisefault(body);
  const pugi::xml_node response = firstelement(body);
  if (!response) throw ESOAPError("the SOAP reply has no response element");
  // The result element is taken by position, not by name, and a response without one gives an
  // empty string, not an error. The text is copied into the returned string before doc goes.
  return firstelement(response).child_value();
}

std::string ISimple_Processor::invoke(const std::string& operation,
                                      const std::vector<std::string>& arguments) {
  const SimpleProcessorOperation* op = nullptr;
  // The comparison is exact, and the names mix their case freely, as in "doUploadtracefile" and
  // "dodownloadtracefile".
  for (const SimpleProcessorOperation& candidate : simpleprocessoroperations())
    if (operation == candidate.name) op = &candidate;
  if (!op) throw ESOAPError("ISimple_Processor has no operation " + operation);
  // Checked before anything is posted, so a wrong call fails without network traffic.
  if (arguments.size() != op->arguments.size())
    throw ESOAPError(operation + " takes " + inttotext(static_cast<int>(op->arguments.size())) +
                     " arguments");
  if (url_.empty()) throw ESOAPError("No web-service address is set");
  webpostreply reply;
  try {
    // A std::runtime_error from the transfer is raised again as ESOAPError, so callers handle
    // transport and protocol failures alike.
    reply = webpost(url_,
                    {"Content-Type: text/xml; charset=utf-8",
                     std::string("SOAPAction: \"") + Namespace + "#" + operation + "\""},
                    buildenvelope(*op, arguments), *transport_);
  } catch (const std::runtime_error& e) {
    throw ESOAPError(e.what());
  }
  // SOAP 1.1 sends its faults with status 500, so the body is searched for a fault first, as that
  // says more than the number. If the body is no envelope or holds no fault, the status is
  // reported.
  if (reply.status != 200) {
    pugi::xml_document doc;
    pugi::xml_node body;
    std::string reason;
    if (readbody(reply.body, doc, body, reason)) raisefault(body);
    throw ESOAPError("HTTP status " + inttotext(static_cast<int>(reply.status)) + " from " + url_);
  }
  return readresult(reply.body);
}

std::shared_ptr<TExtraSoapConfig> loadproxysettings(const std::string& filename) {
  return proxyconfigfromini(filename);
}

std::unique_ptr<ISimple_Processor> GetISimple_Processor(bool UseWSDL, const std::string& Addr,
                                                        std::shared_ptr<TExtraSoapConfig> ExtraConfig) {
  // Trimmed before the test, so an address of blanks counts as empty.
  const std::string url = platform::trimmed(Addr);
  if (url.empty()) throw ESOAPError("No web-service address is set");
  // A configuration from the caller wins and the file is then not looked at. If both are lacking,
  // the constructor gets null and makes its default. The file name is appended directly, so
  // localfolder() has to end with a separator.
  if (!ExtraConfig) {
    const std::string proxyfile = localfolder() + "ProxySettings.ini";
    if (platform::fileexists(proxyfile)) ExtraConfig = loadproxysettings(proxyfile);
  }
  return std::make_unique<ISimple_Processor>(url, std::move(ExtraConfig));
}

std::string Downloadfileviawebservice(const std::string& Sourcefile, const std::string& Targetfile) {
  std::string errors;
  std::string address;
  std::unique_ptr<ISimple_Processor> client;
  try {
    const QZREmaildatadefn* account = zycommondata.EmailData.get();
    if (!account) throw std::runtime_error("The web-service account is not set up");
    // The stored address names another program, so that part is swapped, whatever its case:
    // "/cgi/QZRWSCGI.exe" becomes "/cgi/qzrws_simple_cgi.exe". An address without it is used
    // unchanged.
    address = replacenocase(account->WSName, "qzrwscgi", "qzrws_simple_cgi");
    client = GetISimple_Processor(false, address);
    // Asked after the client is made, so an empty address is reported as missing and not as
    // refused. The throw ends in the catch below, which returns before any request exists.
    const std::string refusal = plainhttprefusal(address);
    if (!refusal.empty()) throw std::runtime_error(refusal);
  } catch (const std::exception& e) {
    return std::string(e.what()) + "\r\n";
  }
  try {
    const QZREmaildatadefn& account = *zycommondata.EmailData;
    const std::string request = joinfields(
        {"private=true", "user=" + requestfieldvalue(account.WSuser),
         "password=" + requestfieldvalue(account.WSPassword),
         "source=" + requestfieldvalue(Sourcefile), "target=" + requestfieldvalue(Targetfile)});
    // There are two layers of encoding, first each value and then the whole line: "a&b" becomes
    // "a%26b" and travels as "a%2526b".
    const std::string reply = urldecode(client->dodownloadtracefile(urlencode(request)));
    // The reply is either an error text or the file itself. On an error nothing is written, so a
    // local file of that name stays as it was.
    if (iserrorreply(reply)) {
      errors += reply + "\r\n";
    } else if (!writetextfile(reply, Targetfile)) {
      throw std::runtime_error("Cannot write " + Targetfile);
    }
  } catch (const std::exception& e) {
    errors += std::string(e.what()) + "\r\nWS=" + address + "\r\n";
  }
  return errors;
}

std::string Uploadfileviawebservice(const std::string& Sourcefile, const std::string& Targetfile) {
  std::string wsname;
  std::unique_ptr<ISimple_Processor> client;
  try {
    const QZREmaildatadefn* account = zycommondata.EmailData.get();
    if (!account) throw std::runtime_error("The web-service account is not set up");
    // Kept outside the try block so that the error text can show the stored name; it is still
    // empty when the account is missing.
    wsname = account->WSName;
    const std::string address = replacenocase(wsname, "qzrwscgi.exe", "qzrws_simple_cgi.exe");
    client = GetISimple_Processor(false, address);
    const std::string refusal = plainhttprefusal(address);
    if (!refusal.empty()) throw std::runtime_error(refusal);
  } catch (const std::exception& e) {
    return std::string(e.what()) + " WS:" + wsname + "\r\n";
  }
  std::string errors;
  try {
    const QZREmaildatadefn& account = *zycommondata.EmailData;
    std::string request = joinfields(
        {"private=true", "user=" + requestfieldvalue(account.WSuser),
         "password=" + requestfieldvalue(account.WSPassword),
         "target=" + requestfieldvalue(Targetfile), "renamemethod=1"});
    // The file's lines, each with a line break, one character per byte.
    std::string bytes = readfileansi(Sourcefile);
    StringList lines;
    lines.SetText(ansitotext(bytes));
    std::string text;
    // Each line gets CR LF, the last one too, so a file holding just "a" goes out as "a" and a
    // line break.
    for (const std::string& line : lines) text += line + "\r\n";
    // Text containing the field separator travels as base64 in a field of its own. It is turned
    // back into single bytes first, so the encoding covers those bytes.
    if (text.find('&') == std::string::npos)
      request += "&source=" + requestfieldvalue(text);
    else
      request += "&sourcebase64=" + base64encode(texttoansi(text));
    const std::string reply = urldecode(client->doUploadtracefile(urlencode(request)));
    // The beginning of the reply is enough for the test, but an error is reported in full. Any
    // other reply is dropped.
    if (iserrorreply(reply.substr(0, 40))) errors += reply + "\r\n";
  } catch (const std::exception& e) {
    errors += std::string(e.what()) + "\r\n";
  }
  return errors;
}
