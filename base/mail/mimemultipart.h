// A strict reader of MIME multipart bodies (RFC 2045/2046), as a web service sends a SOAP
// reply with attachments: the parts between the boundary lines, each with its headers and its
// content decoded from its transfer encoding.
//
// Strict means a damaged answer is refused with a reason, never half read: the Content-Type
// must be multipart/... with a boundary of 1 to 70 characters; the body must hold at least one
// part and end with the closing boundary line ("--boundary--"); every header line of a part
// must be "Name: value" (folded lines allowed) and end before an empty line; a transfer
// encoding must be 7bit, 8bit, binary or base64, and base64 content must be whole. Lines may
// end in CR LF or LF; the line break before a boundary line belongs to the boundary.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct MimePart {
  std::vector<std::pair<std::string, std::string>> Headers;  // in order, values unfolded
  std::string Content;  // decoded from the part's transfer encoding

  // The value of a header (name compared ignoring case), empty when absent.
  std::string header(const std::string& name) const;
  // The Content-ID without its angle brackets.
  std::string contentid() const;
};

// The media type of a Content-Type value, lower case ("multipart/related").
std::string mimemediatype(const std::string& contenttype);
// A parameter of a Content-Type value (name ignoring case), unquoted; empty when absent.
std::string mimeparameter(const std::string& contenttype, const std::string& name);

// The parts of a multipart body; false with the reason when the body or its type is malformed.
[[nodiscard]] bool parsemimemultipart(const std::string& contenttype, const std::string& body,
                                      std::vector<MimePart>& parts, std::string& reason);
