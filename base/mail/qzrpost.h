// The library's small HTTP client: posts a file or form fields as a multipart form to a
// configured site, posts a raw file with a content type, downloads an address into a file,
// reads an address into memory with its headers, checks that the network answers, and hashes
// files with MD5.
//
// Every request follows redirects (http and https only), applies "ProxySettings.ini" of the
// local folder when it exists (section PROXY: HOST, PORT (3128), USER, PASS enciphered with
// scramblesetting), and for https verifies the server's certificate and host name with TLS 1.2
// at least (the CA file set with SetCAFile, else defaulttlscafile(), else the system's store).
// Credentials are never sent in clear: PostRaw with a user name needs an https address, and a
// proxy password goes to a plain http proxy only by a challenge method (digest, NTLM,
// negotiate), by basic authentication only to an https proxy.
//
// Log lines are kept in memory and appended, when the object is destroyed or Savelog is
// called, to localfolder + "QZRPost/" + dd + ".qzrpost.log" (dd the day of the month; a file
// older than a day is deleted first, so each holds one day). No password is ever logged.
//
// Limits (base/mail/answerlimit.h): every request ends after pTransferLimit seconds, and an
// answer read into memory (OpenURL, PostRaw, the reply of a form post) may be at most the lab
// setting "WebAnswerLimitMB" megabytes; the transfer stops when it passes that, the request
// fails and its message names the limit. A download with GetFile goes to a file, not into
// memory: only its time is limited.
//
// Progress: the progress callback receives (position, maximum) at the start of a transfer
// (0, expected), while it runs and at its end (maximum, maximum); after each call during a
// transfer processevents() runs (the user interface's hook), so a window can stay live.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/qzrtypes.h"

class TQZRPost {
 public:
  using ProgressCallback = std::function<void(std::int64_t position, std::int64_t maximum)>;

  // The poster keeps its own progress state (ProgressPosition, ProgressMaximum).
  TQZRPost();
  // The poster drives the given progress callback as well.
  explicit TQZRPost(ProgressCallback aProgressBar);
  // Writes the log as Savelog does.
  ~TQZRPost();
  TQZRPost(const TQZRPost&) = delete;
  TQZRPost& operator=(const TQZRPost&) = delete;

  void SetSite(const std::string& aWebsite);  // target of form posts
  void SetName(const std::string& aName);     // form field of a posted file, "file" at first
  void setusername(const std::string& aUsername, const std::string& aPassword);  // PostRaw
  void SetCAFile(const std::string& aCAFile);  // certificates for https; empty: the default

  // Adds a form field; logs "Set field <name> = <value>" (a value of a field whose name holds
  // "pass" is logged as "(set)" or "(empty)").
  void AddExtraField(const std::string& aName, const std::string& aValue);

  // Posts the form with the file under SetName's field. True only for status 200. The form
  // keeps what was added, so a second post sends the earlier parts again.
  bool PostFile(const std::string& aFilename);
  bool PostFile(const std::string& aFilename, const std::string& aCustomer);  // + "customer"
  bool PostFileToFolder(const std::string& aFileName, const std::string& aTargetFolder);  // + "base"
  // Posts the form with what it holds. True only for status 200.
  bool PostNoFile();
  // Posts the file's bytes with the content type (basic authentication when a user name is
  // set) and returns the reply body. Raises std::runtime_error on failure (an answer past a
  // limit among them) and for a status of 400 or above.
  std::string PostRaw(const std::string& aTargetURL, const std::string& aFileName,
                      const std::string& aContentType);
  std::string PostXML(const std::string& aTargetURL, const std::string& aFileName);

  // Downloads into a temporary file beside aFileName and puts it in place of aFileName only
  // when the status is 200 and the reply's Content-Length equals the bytes received; on any
  // failure the old file stays as it was. True on success.
  bool GetFile(const std::string& aSourceURL, const std::string& aFileName);

  // GETs the address into ReplyStr, with Headers (":" replaced by "=") and the status. True
  // for status 200.
  bool OpenURL(const std::string& aURL);
  // OpenURL of the address, or of DefaultCheckURL when it is empty.
  bool NetCheck(const std::string& aURL);
  static std::string DefaultCheckURL;

  // MD5 of the file's bytes as upper-case hex, or "No File" when it does not exist.
  std::string HashFile(const std::string& aFileName) const;
  // Writes aFilename with the extension ".md5", holding one line: HashFile of the file.
  void md5File(const std::string& aFilename) const;
  // True when both HashFile texts are equal (two missing files compare equal).
  bool CompareFiles(const std::string& aSource, const std::string& aTarget) const;

  // Applies the proxy file when it exists and names a HOST; remembered for GetProxyINI.
  void SetProxyINI(const std::string& aFile);
  const std::string& GetProxyINI() const { return pProxyIni; }
  const std::string& ReportError() const { return pErrstr; }

  // Appends the log lines to the day's log file and clears them; nothing without lines.
  void Savelog();
  const StringList& LogLines() const { return pLogList; }
  const std::string& LogName() const { return pLogname; }

  std::int64_t ProgressPosition() const { return pProgressPos; }
  std::int64_t ProgressMaximum() const { return pProgressMax; }

  int pTimeout = 5000;  // read time-out in ms: a transfer with no data for this long fails
  // The most a whole request may take, in seconds (0 or less: 300), however slowly its bytes
  // come; a request stopped by it fails with a message naming the limit.
  int pTransferLimit = 300;

  int ResponseCode = 0;      // status of the last request
  std::string ResponseText;  // its status line ("HTTP/1.1 200 OK") or the error text
  StringList Headers;        // response headers of the last OpenURL, ":" written as "="
  std::string ReplyStr;      // body of the last OpenURL reply
  std::string ErrorStr;      // message of a download error that prevented the transfer

  // The proxy file of the local folder: localfolder + "ProxySettings.ini".
  static std::string proxyinifile();

 private:
  struct FormPart {
    std::string name;
    std::string value;  // the text, or the file's path
    bool isfile = false;
  };
  struct Proxy {
    std::string host;
    int port = 3128;
    std::string user;
    std::string password;
  };
  struct Request;  // one HTTP exchange and its outcome
  void Perform(Request& request);
  static std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* request);
  static std::size_t WriteHeader(char* data, std::size_t size, std::size_t count, void* request);
  static int TransferInfo(void* request, std::int64_t dltotal, std::int64_t dlnow,
                          std::int64_t ultotal, std::int64_t ulnow);
  void Log(const std::string& text);
  void ApplyProxyFile();
  bool PostForm(const std::string& aFilename, bool withfile);
  void Progress(std::int64_t position, std::int64_t maximum, bool pump);

  std::string pUsername;
  std::string pPassword;
  std::string pWebsite;
  std::string pLogname;
  std::string pName = "file";
  StringList pLogList;
  ProgressCallback pProgressBar;
  std::int64_t pProgressPos = 0;
  std::int64_t pProgressMax = 0;
  std::string pErrstr;
  std::string pProxyIni;
  std::string pCAFile;
  Proxy pProxy;
  std::vector<FormPart> pParams;
  bool pHttpIOSSLSet = false;  // the TLS note has been logged for form posts
};
