// The operations of the web service that answer with a SOAP attachment: the multipart answer
// read strictly, the attachment's bytes returned exactly, damaged answers refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/mail/iprocessor.h"
#include "base/mail/mimemultipart.h"
#include "tests/base/mail/soapservice.h"

namespace {

using testsupport::SoapService;

// The boundary is in quotes because it contains "=", which a bare parameter value may not hold.
// The start parameter names the root part by the same Content-ID that answer() writes, so a change
// to one must be made to the other.
const std::string related =
    "multipart/related; type=\"text/xml\"; boundary=\"=_b0und\"; start=\"<root@ws>\"";

// Wraps the result in the response element named after the operation. The text serves as the root
// part of a multipart answer and, in one refusal case, as a whole answer without parts.
std::string envelope(const std::string& operation, const std::string& result) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
         "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
         "<NS1:" + operation + "Response xmlns:NS1=\"urn:ProcessorIntf-IProcessor\">" + result +
         "</NS1:" + operation + "Response></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// A root part and an attachment part, CR LF line breaks.
std::string answer(const std::string& operation, const std::string& attachmentheaders,
                   const std::string& content, const std::string& href = "cid:lens%401") {
  // The default href is percent-encoded: "cid:lens%401" decodes to lens@1 and so matches a part
  // with Content-ID <lens@1>. The attachment headers must each bring their own CR LF, since the
  // line break added after them is the empty line that ends the headers. The CR LF in front of a
  // boundary belongs to the boundary, so the content must come back without it.
  return "preamble for old readers\r\n"
         "--=_b0und\r\n"
         "Content-Type: text/xml; charset=utf-8\r\n"
         "Content-ID: <root@ws>\r\n"
         "\r\n" +
         envelope(operation, "<return href=\"" + href + "\"/>") +
         "\r\n--=_b0und\r\n" + attachmentheaders + "\r\n" + content +
         "\r\n--=_b0und--\r\nepilogue\r\n";
}

// Bytes of every kind, with lines that begin like the boundary but are not boundary lines.
const std::string binary = std::string("LENS\0\x01\xFF\r\n--=_b0und and more\r\n", 29) +
                           "\r\n--=_b0undX\r\nend\r\n";

// The data holds a zero byte, bytes above 127 and near-boundaries, and it ends in CR LF itself.
// Only the one line break that answer() adds before the closing boundary may be removed; cutting
// one more would make the comparison of the bytes fail.
TEST(SoapAttachment, ElevenOperationsReturnTheirAttachment) {
  using Call = TSOAPAttachment (IProcessor::*)(const std::string&);
  const struct {
    const char* name;
    Call call;
  } operations[] = {
      {"doGetLensdata", &IProcessor::doGetLensdata},
      {"doGetTreatdata", &IProcessor::doGetTreatdata},
      {"doGetRangedata", &IProcessor::doGetRangedata},
      {"doGetPricedata", &IProcessor::doGetPricedata},
      {"doGetMacrodata", &IProcessor::doGetMacrodata},
      {"doGetFramedata", &IProcessor::doGetFramedata},
      {"doGetUserLensdata", &IProcessor::doGetUserLensdata},
      {"dogetTrackdata", &IProcessor::dogetTrackdata},
      {"doDownloadOrderfile", &IProcessor::doDownloadOrderfile},
      {"doGetOPCfile", &IProcessor::doGetOPCfile},
      {"doGetFile", &IProcessor::doGetFile},
  };
  SoapService service;
  IProcessor client(service.url(), nullptr);
  int attachments = 0;
  // Adds up the flags of the client's own operation table, so an operation newly marked as
  // returning an attachment fails here until the list above has it too.
  for (const auto& op : iprocessoroperations()) attachments += op.returnsattachment;
  EXPECT_EQ(attachments, 11);
  for (const auto& op : operations) {
    SCOPED_TRACE(op.name);
    ASSERT_TRUE(findiprocessoroperation(op.name)->returnsattachment);
    // Putting the operation's name in front makes the bytes differ from round to round, so an
    // answer left over from the previous operation would not match.
    const std::string data = std::string(op.name) + binary;
    // The answer has to be set before the call, because the client fetches it from the service
    // during the call.
    service.body(related, answer(op.name,
                                 "Content-Type: application/octet-stream\r\n"
                                 "Content-Transfer-Encoding: binary\r\n"
                                 "Content-ID: <lens@1>\r\n",
                                 data));
    const TSOAPAttachment a = (client.*op.call)("value of " + std::string(op.name));
    EXPECT_EQ(a.Data, data);
    // The angle brackets of the header are not part of the identifier that the client hands out.
    EXPECT_EQ(a.ContentId, "lens@1");
    EXPECT_EQ(a.ContentType, "application/octet-stream");
    const auto call = service.calls().back();
    EXPECT_EQ(call.operation, op.name);
    EXPECT_EQ(call.value, "value of " + std::string(op.name));
    // The quotation marks belong to the value of the SOAPAction header itself, so they are
    // expected in the recorded text.
    EXPECT_EQ(call.soapaction, std::string("\"urn:ProcessorIntf-IProcessor#") + op.name + "\"");
  }
}

// In the base64 case "AAEC" gives 00 01 02 and "A/8=" gives 03 FF; the line break between them is
// skipped and the encoding's name is matched in any case. Without an href the part after the root
// is taken. With the root last, start finds the root and the href finds the other part, whose
// Content-ID stands on a folded line. The empty attachment is a valid result and not a missing
// one.
TEST(SoapAttachment, FormsOfAnswer) {
  const struct {
    const char* what;
    std::string contenttype, body, data;
  } cases[] = {
      {"base64 part",
       related,
       answer("doGetFile", "Content-ID: <lens@1>\r\nContent-Transfer-Encoding: BASE64\r\n",
              "AAEC\r\nA/8=\r\n"),
       std::string("\0\x01\x02\x03\xFF", 5)},
      {"LF line breaks, no start, no href: the part after the first",
       "Multipart/Related; boundary=xyz",
       "--xyz\nContent-Type: text/xml\n\n" + envelope("doGetFile", "<return/>") +
           "\n--xyz\nContent-Type: text/plain\n\nline one\nline two\n--xyz--",
       "line one\nline two"},
      {"root last, named by start; folded header",
       "multipart/related; boundary=\"q\"; start=\"<r>\"",
       "--q\r\nContent-ID:\r\n <a1>\r\n\r\nfirst\r\n--q\r\nContent-ID: <r>\r\n\r\n" +
           envelope("doGetFile", "<return href=\"cid:a1\"/>") + "\r\n--q--",
       "first"},
      {"empty attachment",
       related, answer("doGetFile", "Content-ID: <lens@1>\r\n", ""), ""},
  };
  SoapService service;
  IProcessor client(service.url(), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    service.body(c.contenttype, c.body);
    EXPECT_EQ(client.doGetFile("f").Data, c.data);
  }
}

// Most cases spoil one property of an otherwise good answer, either in the body or just in the
// content type, so that the refusal can be traced to that property. The message is a fragment of
// the expected error text, which keeps apart damages that all raise the same exception type.
TEST(SoapAttachment, DamagedAnswersAreRefused) {
  // Cutting this text in front of its closing boundary leaves both parts complete, so nothing but
  // the missing end line can cause that refusal.
  const std::string good = answer("doGetFile", "Content-ID: <lens@1>\r\n", "data");
  const struct {
    const char* what;
    std::string contenttype, body, message;
  } cases[] = {
      {"no closing boundary", related, good.substr(0, good.find("\r\n--=_b0und--")),
       "ends before its closing boundary"},
      {"no boundary parameter", "multipart/related; type=text/xml", good, "no valid boundary"},
      {"boundary never seen", "multipart/related; boundary=other", good, "no boundary line"},
      {"header without a name", related,
       answer("doGetFile", "Content-ID: <lens@1>\r\nnot a header\r\n", "data"),
       "header line without a name"},
      {"headers never end", related, "--=_b0und\r\nContent-ID: <root@ws>\r\n--=_b0und--\r\n",
       "do not end with an empty line"},
      {"damaged base64", related,
       answer("doGetFile", "Content-ID: <lens@1>\r\nContent-Transfer-Encoding: base64\r\n", "AB$="),
       "base64 content is damaged"},
      {"unknown encoding", related,
       answer("doGetFile", "Content-ID: <lens@1>\r\nContent-Transfer-Encoding: x-zip\r\n", "d"),
       "unknown transfer encoding x-zip"},
      {"attachment missing", related, answer("doGetFile", "Content-ID: <other>\r\n", "d"),
       "no attachment lens@1"},
      {"root missing", "multipart/related; boundary=\"=_b0und\"; start=\"<gone>\"", good,
       "no root part gone"},
      {"root is not XML", related,
       "--=_b0und\r\nContent-ID: <root@ws>\r\n\r\nnot xml\r\n--=_b0und--\r\n", "not XML"},
      {"plain envelope", "text/xml", envelope("doGetFile", "<return>text</return>"),
       "carries no attachment"},
      {"fault in the root", related,
       "--=_b0und\r\nContent-ID: <root@ws>\r\n\r\n<SOAP-ENV:Envelope "
       "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
       "<SOAP-ENV:Fault><faultstring>No such file</faultstring></SOAP-ENV:Fault>"
       "</SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n--=_b0und--\r\n",
       "No such file"},
  };
  SoapService service;
  IProcessor client(service.url(), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    service.body(c.contenttype, c.body);
    // A try block is used in place of EXPECT_THROW because the text of the error is checked as
    // well. An exception of another type is not caught here and fails the test.
    try {
      (void)client.doGetFile("f");
      ADD_FAILURE() << "accepted";
    } catch (const ESOAPError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // A fault answered with status 500 as a plain envelope.
  service.fault("Not allowed");
  EXPECT_THROW((void)client.doGetLensdata("x"), ESOAPError);
  // Text operations and attachment operations do not mix.
  EXPECT_THROW((void)client.invokeattachment("doSendEmail", {"x"}), ESOAPError);
  EXPECT_THROW((void)client.invoke("doGetLensdata", {"x"}), ESOAPError);
}

}  // namespace
