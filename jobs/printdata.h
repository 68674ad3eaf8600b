// Print data of a stored order: name=value lines that a print layout fills its tags from,
// split into pages by "<NEWPAGE>" lines. A page carries the order's job data, the columns of
// the price lines that fit on it, the customer, the laboratory and page numbers; the first
// page also carries lines worked out from the prescription, the last the reference lines.
#pragma once

#include <string>

#include "base/qzrtypes.h"

struct tdborderrec;
struct tdbjobsrec;
class tlabconfigrec;
struct customerdefn;

// The notes of the last makeprintdata (mismatch reloads, the glazing file read).
StringList& printdatamessages();

// Writes the print data to filename, or, with an empty filename, into result. The job row is
// reloaded from the lab data module's jobs table when its order does not match. Lines per
// page of 0 or less count as 1. extralines (may be null) go on every page.
void makeprintdata(const std::string& filename, const tdborderrec& orderrec, tdbjobsrec& jobsrec,
                   const tlabconfigrec& labconfig, const customerdefn& customer,
                   int linesperpage, const StringList* extralines, std::string& result);
