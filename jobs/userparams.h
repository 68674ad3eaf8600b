// User parameters: an order given as name=value lines (the query of a web order request, the
// first line of an order file in the inbox). Two readers turn such a list into an order:
// extractuserparams fills the order-and-session object's own order from the parameters held in
// its session record, createfromuserparams fills an order record handed to it and checks it.
//
// This unit holds what both share: the value forms in which a key is read, the order-type
// maps, the lookup and query string of the object's parameter store, the inbox scan that fills
// the store from order files, and the range lookup of a lens code.
//
// A name is looked up without regard to case, the first line with the name wins, and the value
// is everything after the first "=", neither trimmed nor decoded; a missing name and an empty
// value both read as the empty text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/qzrtypes.h"

class tQZRDatadefn;
class tradiilist;

// ---- Value forms -----------------------------------------------------------------------------

// The value exactly as stored ("" when the key is missing).
[[nodiscard]] std::string userparamraw(const StringList& params, std::string_view key);
// The value with surrounding blanks removed.
[[nodiscard]] std::string userparamplain(const StringList& params, std::string_view key);
// A value holding ";" gives the part before it, or the part after it (at most 255 characters)
// when the part before is blank; either trimmed. Without ";" the plain value.
[[nodiscard]] std::string userparamtextof(const std::string& value);
[[nodiscard]] std::string userparamtext(const StringList& params, std::string_view key);
// True when the text form is "1".
[[nodiscard]] bool userparamflag(const StringList& params, std::string_view key);
// texttoint of the text form.
[[nodiscard]] int userparamint(const StringList& params, std::string_view key);
// Whole millimetres of the text form, halves to even; a result of 0 is the empty text.
[[nodiscard]] std::string userparammmof(const std::string& value);
[[nodiscard]] std::string userparammm(const StringList& params, std::string_view key);

// A pair as the order-object reader takes it: the value is URL-decoded, a;b gives right a and
// left b (a left half "~" repeats the right), a value without ";" goes to both. Both fields are
// trimmed; an empty value leaves them as they were (trimmed).
void userparampair(const StringList& params, std::string_view key, std::string& right,
                   std::string& left);
// A pair as the list reader takes it: URL-decoded only when decode is set; a non-empty value is
// split by splitpair (text up to an inner "=" dropped, a left "~" repeats the right, checked
// again after trimming). An empty value leaves both fields (trimmed). dropzerofraction cuts a
// half whose fraction reads as 0 just before its "." (65.00 gives 65, 65.50 stays).
void userparamlistpair(const StringList& params, std::string_view key, bool decode,
                       std::string& right, std::string& left, bool dropzerofraction = false);
// The choice form of treatments: a;b gives right a and left b unchanged, a value without ";"
// gives both the whole value; any is the right value, or the left one when that is empty,
// trimmed. Nothing is decoded.
void userparamchoice(const StringList& params, std::string_view key, std::string& right,
                     std::string& left, std::string& any);

// The order type of an "OT" value. The order-object reader keeps current for an empty value;
// the list reader gives "0" for it and keeps the raw text of 11, 21, 41 and 51.
[[nodiscard]] std::string userparamordertype(const std::string& raw, const std::string& current);
[[nodiscard]] std::string userparamlistordertype(const std::string& raw);

// ---- The parameter store of the order-and-session object --------------------------------------

// The value of a key in Usersessiondata->UserParams ("" when missing or when there is no store).
[[nodiscard]] std::string findvaluefromuserparams(const tQZRDatadefn& q, const std::string& tagstr);
// The store as a URL query: "?" and the entries joined with "&", each entry the name with its
// "=" unchanged and the value percent-encoded; a line whose name part holds "pass" (any case)
// is left out. The empty text when nothing is left.
[[nodiscard]] std::string UserParamsAsString(const tQZRDatadefn& q);

// The inbox scan of scan mode: once per object the ".filesurl" files of the inbox are split into
// one ".url" file per line (named after it with "-" and the first free number, so waiting
// orders of an earlier file of the same name are kept); then the first ".url" file in name order fills the store from its
// first line (fields split at "&"). Without one, scan mode ends and a close is requested.
// The ".url" file is left in place: the host removes it once the order is taken.
void scanuserparamsinbox(tQZRDatadefn& q);

// ---- Range lookup ------------------------------------------------------------------------------

// The fitting values, default inset and addition of a lens's first range line, whether every
// line up to the first that is not finished-only is finished-only, and the power step and plano
// flag of the last line read. rxstep is not reset. Problems go to the session log; nothing is
// raised.
void findlensdecentration(tQZRDatadefn& q, const std::string& lenscode, int& fitth, int& fittv,
                          int& definset, bool& availableinfinishedonly, std::string& defadd,
                          double& rxstep, bool& planoonly);

// ---- Shape pictures ------------------------------------------------------------------------------

// Draws the trace as a JPEG picture of the size given into the file; the name may be changed
// to the one actually written. The program installs the drawing of the shape library; without
// a hook no picture is made and the result is false.
using userparamsjpegfunction =
    std::function<bool(tradiilist& shape, int width, int height, std::string& jpegfilename)>;
void setuserparamsjpeghook(userparamsjpegfunction hook);
[[nodiscard]] bool makeuserparamsjpeg(tradiilist& shape, int width, int height,
                                      std::string& jpegfilename);

// ---- Safe names ----------------------------------------------------------------------------------

// A name taken from parameters as one file-name component: letters and digits kept, every
// other character "_" (so "../x" gives "___x"). Empty stays empty.
[[nodiscard]] std::string userparamsafename(const std::string& name);
// The same for a file name that may carry an extension: the last "." and what follows it are
// kept when they are letters and digits ("a/b.oma" gives "a_b.oma").
[[nodiscard]] std::string userparamsafefilename(const std::string& name);

// Splits a lens code at its first "+" (or, without allowspaces, at its first blank) when that is
// not its last character: the part after it goes to coat, the part before stays the code.
void splituserlenscode(std::string& code, std::string& coat, bool allowspaces);
