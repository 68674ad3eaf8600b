// Reading printed pages back as a scanner and a reader would: a page of a PDF rendered to PNG
// with pdftoppm, the barcodes of a picture decoded with zbarimg, the pictures a PDF holds
// listed with pdfimages.
#pragma once

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/capture.h"

namespace testsupport {

// Page `page` of the PDF as a PNG file beside outprefix (outprefix + ".png"), at dpi dots per
// inch, in grey when asked. Empty when pdftoppm made nothing.
inline std::string renderpdfpage(const std::string& pdf, const std::string& outprefix, int dpi,
                                 int page = 1, bool grey = false) {
  std::vector<std::string> args = {"pdftoppm", "-r", std::to_string(dpi), "-f",
                                   std::to_string(page), "-l", std::to_string(page),
                                   "-singlefile", "-png"};
  if (grey) args.push_back("-gray");
  args.push_back(pdf);
  args.push_back(outprefix);
  (void)capture(args);
  const std::string png = outprefix + ".png";
  return std::filesystem::exists(png) ? png : std::string();
}

// The symbols zbarimg finds in a picture, as "CODE-39:value" and "CODE-128:value".
inline std::multiset<std::string> scanbarcodes(const std::string& picture) {
  std::multiset<std::string> found;
  std::istringstream in(capture({"zbarimg", "-q", picture}));
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) found.insert(line);
  return found;
}

// The number of pictures (of any kind) the PDF's pages hold.
inline int pdfimagecount(const std::string& pdf) {
  std::istringstream in(capture({"pdfimages", "-list", pdf}));
  std::string line;
  int lines = 0;
  while (std::getline(in, line))
    if (!line.empty()) ++lines;
  return lines > 2 ? lines - 2 : 0;  // two header lines
}

}  // namespace testsupport
