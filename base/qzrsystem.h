// Contact with the operating system: finding, copying, moving, renaming and deleting files,
// listing files by mask and age, running other programs and waiting for them, the message and
// input dialogs and the folder picker, the busy cursor, the local IP address and connection
// state, and mailing an order file or a one-line message over plain SMTP.
//
// Failures are reported through results and error codes (the IO result codes of qzrfiles.h),
// never by raising.
//
// File lists: folders are read without subfolders; names starting with "." count as hidden and
// are never listed; masks ("*", "?", several separated by ";") match names without regard to
// case. Within one mask, names come in name order ignoring case.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/qzrfiles.h"
#include "base/qzrtypes.h"
#include "platform/process.h"

// The exit code of the last program waited for by runandwaitfor, or the system error of the
// last failed shellexecute.
extern int lastexitcode;
// The local address once found by localipaddress.
extern std::string ipaddresscache;
// The most files deleteoldfileslimited handles in one call.
extern int maxdeletefiles;

// ---- Single files --------------------------------------------------------------------------

// Copies in blocks of 4096 bytes. 0 on success; -1 when both names are equal ignoring case;
// otherwise the IO result of the first failing step, whose text ("Copy file " and the step)
// is left in lasterrortext.
int copyfilebyblock(const std::string& source, const std::string& destination);
// copyfilebyblock, then deletefile of the source; the copy's code when the copy failed.
int movefile(const std::string& source, const std::string& destination);
// IO result of deleting the file (0 deleted, 2 not found); the name is trimmed.
int deletefile(const std::string& name);
// IO result of the rename (0 done); both names are trimmed. An existing file of the new name
// is replaced.
int renamefile(const std::string& oldname, const std::string& newname);
// 0 with the size and last-write time of the file, 2 with both 0 when none is found. The file
// name may hold a mask: the first match in name order counts. Only ordinary files are found.
int fileinfo(const std::string& name, std::int64_t& size, TDateTime& time);
// fileinfo with the time as text (DateTimeToStr with the application's settings; empty when
// no file is found).
int filedatetext(const std::string& name, std::int64_t& size, std::string& text);
// Last-write time of the file; 0 when it is missing or on any error.
TDateTime filedatetime(const std::string& name);
// True when the file exists and its time is within one day of now, either way.
bool fileisrecent(const std::string& name);

// ---- Lists of files ------------------------------------------------------------------------

// Attribute filter of findfileswithattr: 0 finds ordinary files; faDirectory adds folders,
// faSysFile entries that are neither files nor folders (devices, sockets, pipes). Hidden
// (dot-named) entries are never found.
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faAnyFile = 0x3F;

// Clears the lists and, for each mask in turn, adds the names found (folder + name with
// fullpath), with a date line (DateTimeToStr) and a size line when those lists are given. A
// file that more than one mask takes is added once, by the first of them.
// 0 when names were found, 1 when none, -1 on an error or without a name list. lastioerror
// receives the last mask's find result: 0 found, 2 no match, 3 folder missing.
int findfileswithattr(const std::string& folder, const std::string& masks, StringList* list,
                      bool fullpath, int attributes, StringList* datelist, StringList* sizelist);
int findfilesdetail(const std::string& folder, const std::string& masks, StringList& list,
                    StringList* datelist, StringList* sizelist);
int findfiles(const std::string& folder, const std::string& masks, StringList& list);
// The files matching the masks (separated by ";", read as findfileswithattr reads them, mask
// by mask, each file once) whose time is at or before the cutoff (to the millisecond). 0 when
// some were found, 1 when none, 255 on an error or without a name list.
int findfilesbefore(const std::string& folder, const std::string& mask, StringList* list,
                    TDateTime cutoff, StringList* datelist, StringList* sizelist);
// Deletes up to maxdeletefiles files matching the mask whose time is earlier than now minus
// days. With seconds not 0, collecting (at every tenth file) and deleting (after the 1st, 11th,
// 21st ... file) stop once more than that many seconds have passed. The number of files
// handled; -1 on an error. Now is platform::now().
int deleteoldfileslimited(const std::string& folder, const std::string& mask, double seconds,
                          double days);
int deleteoldfiles(const std::string& folder, const std::string& mask, double days);

// ---- Running programs ----------------------------------------------------------------------

// Exit code reported for a process that has not ended.
constexpr int STILL_ACTIVE = 259;

// Splits a parameter text into arguments: blanks and tabs separate them; a double-quoted
// stretch keeps its blanks and loses its quotes; two double quotes inside one give a double
// quote. Nothing else is special: no shell ever sees the text.
std::vector<std::string> splitparameters(std::string_view parameters);

// Starts the file without waiting: a program (a path, or a name found on PATH) with the
// parameters as its arguments, or any other existing file or folder with xdg-open. folder,
// when not empty, is the working folder. Show mode and verb are accepted for callers and
// have no effect. False with error and lastexitcode set to the system error (2 not found,
// 5 access denied) when it cannot be started. The program is reaped when it ends.
bool shellexecute(const std::string& file, const std::string& parameters, const std::string& folder,
                  int& error, int showmode = -1, const std::string& verb = "");
bool runfile(const std::string& file, const std::string& parameters, const std::string& folder,
             int& error, int showmode = -1);
// Opens a document with its program, or starts a program.
bool openfile(const std::string& file);
// Starts the file as shellexecute does and waits for it, letting the user interface process
// its events (processevents) every 50 ms. True with its exit code when it ended. False with
// exit code 1 when it cannot be started. When a quit is requested while waiting it stops
// waiting and returns false (exit code 259); the quit request stays raised so the program
// closes the ordinary way, and the program started goes on running.
bool runandwaitfor(const std::string& file, const std::string& parameters, const std::string& folder,
                   int& exitcode, int showmode = -1);
bool runandwait(const std::string& file, const std::string& parameters);

// The start-up and process records of startprocess.
struct startuprecord {
  int showmode = -1;  // accepted for callers; no effect
};
struct processrecord {
  platform::ProcessHandle process;
};

// Starts program with the parameters (split by splitparameters) as a new process. True with
// error empty, or false with error "Cannot start the application " + the command line + " " +
// the system's message.
bool startprocess(const std::string& program, const std::string& parameters, int showmode,
                  std::string& error, startuprecord& startup, processrecord& process);
// True while the process runs (exit code 259); once it has ended, false with its exit code
// and the record cleared. False for a record without a process.
bool processrunning(processrecord& process, int& exitcode);
// Ends the process and clears the record; nothing when there is none.
void stopprocess(processrecord& process);

// ---- The user interface's seams ------------------------------------------------------------

// Lets the user interface process its pending events; the GUI sets it, none by default.
void setprocesseventshook(std::function<void()> hook);
void processevents();
// A quit request raised by the user interface (or a signal handler): long waits stop and
// return so the program can close the ordinary way.
void requestquit();
void clearquitrequest();
bool quitrequested();
// Shows the busy (true) or default (false) cursor; the GUI sets it, no-op by default.
void setcursorhook(std::function<void(bool busy)> hook);

// ---- Dialogs and cursor (through platform::userprompt()) ----------------------------------

void showmessagedlg(const std::string& message, bool warning, const std::string& title);
void showwarning(const std::string& message, const std::string& title = "");
void showinfo(const std::string& message);
// True, with value replaced by the text entered, only when confirmed.
bool inputquery(const std::string& title, const std::string& prompt, std::string& value);
// inputquery; on OK every character of the answer found in blankchars becomes a blank.
bool inputtextdialog(std::string& value, const std::string& title, const std::string& prompt,
                     const std::string& blankchars);
void busycursor();    // busy cursor, then pending events processed
void normalcursor();  // default cursor, then pending events processed

// ---- Folder picker -------------------------------------------------------------------------

// folder := start folder; when the user chooses one, folder := it and the result is true.
// Style 1 (the classic browser) gives the folder trimmed and with a trailing "/"; styles 0
// and 2 (the modern picker) give it as chosen. Every style shows the same picker here.
bool selectfolder(const std::string& caption, const std::string& startfolder, int style,
                  std::string& folder);
// folder := start folder, then the folder chosen (as the picker gives it); true when chosen.
bool browsefolderxp(const std::string& caption, const std::string& startfolder, std::string& folder);
bool browsefoldervista(const std::string& title, const std::string& startfolder, std::string& folder);

// ---- System queries ------------------------------------------------------------------------

// The host's own IPv4 address in dotted-decimal notation, first byte first; "1.0.0.7" when
// the host name cannot be resolved. A found address is kept in ipaddresscache; "1.0.0.7" is
// kept but asked again next time.
std::string localipaddress();
// The lookup behind localipaddress: the four bytes of the address in network order. Tests
// replace it; an empty function restores the system's (host name resolved with getaddrinfo).
using hostaddresslookup = std::function<bool(std::array<unsigned char, 4>& address)>;
void sethostaddresslookup(hostaddresslookup lookup);
// True when an interface other than loopback is up with an IPv4 address.
bool internetconnected();

// ---- Order-file mail -----------------------------------------------------------------------

// A plain SMTP message as the mail transport sends it.
struct plainmailmessage {
  std::string hosttext;  // host or host:port
  std::string sender;
  std::string sendername;
  std::string recipient;
  std::string copy;
  std::string subject;
  StringList body;
  std::string attachment;  // path; empty for none
  bool deleteattachments = false;
};
// Sends a message; true when it was sent; the log receives the transport's step lines. The
// mail transport sets it; without one nothing can be sent.
using plainmailsender = std::function<bool(const plainmailmessage& message, StringList& log)>;
void setplainmailsender(plainmailsender sender);

// Mails the order file as an attachment: subject USER + ": " + refer of the order file's
// name=value lines; body "Please find order attached.", an empty line and, unless valuesonly,
// the order's lines without those named in the names file. True when the mail was sent.
bool emailorderfile(const std::string& namesfile, const std::string& orderfile,
                    const std::string& hosttext, const std::string& sender,
                    const std::string& recipient, const std::string& copy, bool valuesonly);
// Mails the line followed by an empty line, without attachment. True when it was sent.
bool sendsmtpmessage(const std::string& subject, const std::string& line, const std::string& hosttext,
                     const std::string& sender, const std::string& recipient, const std::string& copy);
