// Job data: one spectacle order as key=value text lines, the form in which an order is stored
// in the job and order rows and passed between the lab programs; and the ISO label list of an
// order (OMA-style LABEL=value lines).
//
// The operations work on the order-and-session object, which lives in a lower folder; they
// are free functions here that take the object first.
//
// Keys are written exactly as the writer spells them and read without regard to case. A value
// that is the one character U+0000 counts as empty. Each line break inside a written value
// becomes one blank, so no value can add a line or override a later key.
//
// What the writer writes, the reader reads back as it was given (values are read trimmed), or
// the writer refuses it: one eye's value of a two-eye line ("right;left") holding ";" cannot be
// told from the separator, so it is refused with the key named; an eye's value that begins with
// a double quote is written inside one more pair of quotes, which the reader removes; the first
// and last name, both street lines, the town and the company of both addresses, which the
// reader unescapes, are written with each backslash doubled.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "base/qzrtypes.h"

class tQZRDatadefn;
struct tInputdefn;

// Clears t and writes the order as job data lines in the fixed key order. KeepPrivate keeps
// the private data as one "PrivateData" line; otherwise each of its "|" entries becomes a line
// of its own at the end. A standard shape is resampled to noofpoints radii (0 means 36).
// The order is changed in four ways: an empty account takes the user's account, the send-in
// frame takes the frame name, the library frame eye and DBL are back-filled from the box and
// line breaks are removed from the private data.
// A value the job data cannot carry is refused: t is left empty and jobdatarefused is thrown,
// its text naming the key.
void makejobdatalist(tQZRDatadefn& q, StringList& t, bool KeepPrivate, int noofpoints);

// The job data writer's refusal of a value it cannot write so that it reads back as given.
class jobdatarefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Loads an order from job data: the order is cleared first, every key is read, values are
// repaired and derived (frame name, descriptions, heights, diameters, box from the trace,
// standard shapes) and the heartbeat is set to now. t is not changed.
void readjobdatalist(tQZRDatadefn& q, const StringList& t);
// The short reader for lists and summaries; rxmode adds the prescription.
void readbasicjobdatalist(tQZRDatadefn& q, const StringList& t, bool rxmode);
// readjobdatalist on job data held as one text (CR LF, LF or CR end a line).
void makenewinprec(tQZRDatadefn& q, const std::string& datalist);

// The two eyes' values of a two-eye job data value ("right;left"), as the reader takes them:
// split at ";" (an item that begins with a double quote runs to the next one and loses both
// quotes), each item trimmed, a missing or U+0000 item empty, and a left item "~" the right
// eye's value. Every reader of job data cuts a two-eye value with it.
struct jobdataeyes {
  std::string right, left;
};
[[nodiscard]] jobdataeyes jobdataeyevalues(std::string_view value);
// One eye's value as a two-eye job data value carries it, so that jobdataeyevalues gives it
// back: in one more pair of double quotes when it begins with one or holds ";" (it must then
// hold no other double quote). Blanks around it are dropped. A left value "~" stays as it is:
// it stands for the right eye's value.
[[nodiscard]] std::string jobdataeyeitem(std::string_view value);

// The ISO label list of the order. False and nothing else when isolist is null; otherwise the
// list is cleared, filled and true returned. A refractive index of 0 becomes 1498 in the order
// and the OC heights are replaced by the heights used for the vertical positions.
bool makeisofile(tQZRDatadefn& q, StringList* isolist);

