// Text files and string lists.
//
// Files are often written and read by several programs at once (order files, logs, exchange
// files on shared folders), so text files are opened through the functions below: they retry
// while another process holds the file and keep the last error code where callers can look at
// it. Whole files load into string lists from a local path or an http(s) address; lists save
// with an optional safe replacement; lines append to logs; a row index can be built over a
// delimited list; files can be read and written as raw single-byte text.
//
// IO result codes: 0 success, 2 file not found, 5 access denied, 32 sharing violation (the file
// is busy or locked by another process), 103 file not open, 104 not open for reading, 105 not
// open for writing; any other system error gives its errno value.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "base/qzrtypes.h"

// IO result of the last open or close done here (0 = success).
extern int lastioresult;
// The last non-zero IO result; kept until the next error or until a function resets it to 0.
// loadlist and the download functions set it to -4 for a failure they caught.
extern int lastioerror;
// The message of the last failure caught by loadlist and the downloads, and the step texts of
// copyfilebyblock.
extern std::string lasterrortext;
// Joins the row numbers of one key in a column index; ":" unless a caller changes it for an
// index build (and restores it afterwards).
extern char rowjoiner;

constexpr int ioFileNotFound = 2;
constexpr int ioAccessDenied = 5;
constexpr int ioSharingViolation = 32;
constexpr int ioFileNotOpen = 103;
constexpr int ioNotOpenForInput = 104;
constexpr int ioNotOpenForOutput = 105;

// The IO result code of a system error number (0 for 0).
int ioresultfromerrno(int error);

// ---- The file layer's seams ----------------------------------------------------------------

// Opens a file as open(2) does: the descriptor, or a negative errno value. Every file opened
// here goes through the opener in use, so tests can make opens fail with busy or denied.
using fileopenfunction = std::function<int(const std::string& path, int flags, mode_t mode)>;
void setfileopener(fileopenfunction opener);  // an empty function restores the system's
int openfiledescriptor(const std::string& path, int flags, mode_t mode = 0666);

// The pause between retries, given the milliseconds to wait (a random 0 to 999). Tests
// replace it for a scope (platform::scopedprovider on the slot) so retries cost nothing.
using retrypausefunction = std::function<void(int milliseconds)>;
void setretrypause(retrypausefunction pause);  // an empty function restores the real wait
retrypausefunction& retrypauseslot();
void randomretrypause();                        // waits a random 0 to 999 ms

// ---- Text files ----------------------------------------------------------------------------

// A line-oriented text file. Lines are written as given (UTF-8) followed by linebreak (CR LF
// unless changed); reading accepts CR LF and LF and gives each line as UTF-8: a line that is
// not valid UTF-8 is read as Windows-1252. A UTF-8 byte-order mark is not removed: it stays at
// the start of the first line. Each operation returns its IO result.
class TextFile {
 public:
  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void assign(const std::string& name);  // closes an open file first
  const std::string& name() const { return name_; }

  int reset();    // opens for reading
  int rewrite();  // creates or empties the file and opens it for writing
  int append();   // opens an existing file for writing at its end (2 when it is missing)
  int close();    // 103 when not open

  bool isopen() const { return fd_ >= 0; }
  bool eof();  // true at the end of a file open for reading, and when not open for reading
  int readln(std::string& line);  // an empty line at the end of the file
  int write(std::string_view text);
  int writeln(std::string_view line = {});
  int flush();

  std::string linebreak = "\r\n";

 private:
  enum class Mode { Closed, Input, Output };
  int openwith(int flags, Mode mode);
  bool fill();
  int fd_ = -1;
  Mode mode_ = Mode::Closed;
  std::string name_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  int error_ = 0;  // a read or write error not yet reported
};

// Opening and closing (each true on success).
bool openforread(TextFile& file, const std::string& name);
bool openforwrite(TextFile& file, const std::string& name, bool append);
bool openforappend(TextFile& file, const std::string& name);
// mode 0: openforread; 1: openforwrite; 2: openforwrite appending (created when missing).
bool opentextfile(TextFile& file, const std::string& name, int mode);
bool closetextfile(TextFile& file);
bool closeappendfile(TextFile& file);
// Appends one line per list item (the file is created when missing). False, with nothing
// written, when the file cannot be opened.
bool addlinestofile(const std::string& name, const StringList& list);
// True at once for an empty list; otherwise appends every line and is true when no error
// occurred.
bool appendlisttofile(const StringList& list, const std::string& name);

// ---- Loading and saving lists --------------------------------------------------------------

// Progress of a download: bytes received so far and the expected total (-1 when unknown).
using downloadprogress = std::function<void(std::int64_t done, std::int64_t total)>;
// Fetches an address into a file; false with error text on failure. The HTTP client sets it.
using downloadfunction = std::function<bool(const std::string& address, const std::string& file,
                                            const downloadprogress& progress, std::string& error)>;
void setdownloadhook(downloadfunction hook);  // an empty function: downloads are not available

// True for an address loadlist and readtextlist download: "http://" or "https://", any case.
bool isdownloadaddress(std::string_view name);

// Clears the list and loads the file (a byte-order mark is recognised; otherwise UTF-8, or
// Windows-1252 when the bytes are not UTF-8) or downloads an http(s) address. A missing file
// gives an empty list. Never raises: a failure empties the list, sets lastioerror to -4 and
// its message to lasterrortext.
void loadlist(StringList& list, const std::string& name);
// Clears the list and reads the file line by line (two tries; a file that stays busy is read
// from a copy), or downloads an http(s) address. A byte-order mark at the start is removed.
void readtextlist(StringList* list, const std::string& name);
void readtextlist(StringList& list, const std::string& name);
// As readtextlist with up to four tries and no copy.
void readtextstrings(StringList& list, const std::string& name);
// Clears the list and reads the file line by line, up to four tries; a missing file leaves the
// list empty.
void loadhashedlist(StringList& list, const std::string& name);
// Writes every line, replacing the file. Large CSV files (over 10000 lines) are written to
// name + ".$$$" first and then replace the file through a backup name + ".$save". Saving a
// list with an "R=" line as an .oma or .iso file warns the user that it is saved as text.
// Errors go to lastioerror only.
void savelist(const StringList& list, const std::string& name);
// Creates or empties the file and writes every line; nothing when it cannot be opened.
void savelistlines(const StringList& list, const std::string& name);
// Downloads the address into a temporary file of its own in the private temporary folder
// (platform::privatetempfolder) and loads it with loadlist. False, with the list empty,
// lastioerror -4 and lasterrortext set, when the download fails or no HTTP client is available.
bool downloadlistwithbar(StringList& list, const std::string& address,
                         const downloadprogress& progress = nullptr);
bool downloadlist(StringList& list, const std::string& address);
// As downloadlistwithbar, reading the downloaded file with readtextstrings.
bool downloadstrings(StringList& list, const std::string& address,
                     const downloadprogress& progress = nullptr);
// Frees the list and empties the reference; true also for an absent list.
bool freelist(StringList*& list);
bool freelist(std::unique_ptr<StringList>& list);
bool freehashedlist(StringList*& list);
bool freehashedlist(std::unique_ptr<StringList>& list);

// ---- Column index over a delimited list (row 0 is a header) -------------------------------

// Clears the index and adds a line key=rows for every distinct trimmed value of the column
// (0-based), rows being the data row numbers (the first data row is 1) joined by rowjoiner.
// Values the index finds as one name (ignoring letter case unless the index is case-sensitive)
// are one key, written as first met. A delimiter of 0 is detected from the header line.
// Nothing happens without both lists.
void buildcolumnindex(const StringList* list, StringList* index, int column, char delimiter);
void buildcolumnindex(const StringList& list, StringList& index, int column, char delimiter);
void indexlistbyfirstcolumn(const StringList& list, StringList& index);
void indexlistbycolumn(const StringList& list, StringList& index, int column);
void indexlistbyletters(const StringList& list, StringList& index, std::string_view letters);
void indexlistwithdelim(const StringList& list, StringList& index, char delimiter);
// Clears the result and adds the rows the index holds for the key (rows at or beyond the
// rows list's count are skipped). Pass the joiner the index was built with as the delimiter.
void rowsforkey(const StringList& index, const StringList& rows, std::string_view key,
                char delimiter, StringList& result);

// ---- Whole files as single-byte text -------------------------------------------------------

// Raised by the whole-file readers when a file cannot be opened; code is the IO result.
class FileOpenError : public std::runtime_error {
 public:
  FileOpenError(const std::string& message, int code) : std::runtime_error(message), code(code) {}
  int code;
};

// The whole file as bytes; an empty file gives "". Raises FileOpenError when the file cannot
// be opened (also when it is missing).
std::string readfileansi(const std::string& name);
// The whole file as bytes, read while denying others write access (a shared lock: a writer
// holding the file locked gives 32); "" when the file does not exist. Other open errors raise
// FileOpenError.
std::string loadfileansi(const std::string& name);
// Creates or empties the file and writes the bytes in blocks of at most 10000; true when all
// were written.
bool writeansifile(std::string_view bytes, const std::string& name);
// texttoansi of the text written with writeansifile.
bool writetextfile(std::string_view text, const std::string& name);
