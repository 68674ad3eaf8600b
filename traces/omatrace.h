// Frame trace records of an OMA record list: TRCFMT, R and A records (ZFMT, Z and ZA for the
// Z data of a traced bevel) with the box, circumference, curve and bridge records, read into
// trace point lists, one per eye, and written back.
//
// The readers fill the two eye lists and make "this trace" (self) the right eye's trace, or
// the mirror image of the other eye's when no complete right trace is present. trcfmt true
// reads and writes frame trace records, false Z data. An eye list given as nullptr is used
// for the length of the call only.
#pragma once
#include <string>

#include "base/qzrtypes.h"

class tradiilist;

// False when the list gives this trace no points, when a read fails, or when an angle or radius
// of an eye is damaged (unreadable, out of range, or uneven angles that do not rise): the eye
// list and this trace then carry invalidanglesfound or invalidvaluesfound, which goodtrace
// reports.
[[nodiscard]] bool extractradiilistfromomalist2(tradiilist& self, const StringList& omalist,
                                                tradiilist* rightlist, tradiilist* leftlist,
                                                bool trcfmt);
[[nodiscard]] bool extractradiilistfromomalist(tradiilist& self, const StringList& omalist,
                                               bool trcfmt);
// The same from an OMA file; false when it cannot be read.
[[nodiscard]] bool extractradiilistfromomafile(tradiilist& self, const std::string& datafilename,
                                               bool trcfmt);
// The same into the two eye lists, followed by extractframedata.
[[nodiscard]] bool extractradiilistfromomafile2(tradiilist& self,
                                                const std::string& datafilename,
                                                tradiilist* r, tradiilist* l, bool trcfmt);
// FRAM, BRGSIZ, EYESIZ, FTYP, ETYP and _FTYPECODE into the frame fields of self.
void extractframedata(tradiilist& self, const StringList& omalist);
// The A (ZA) records of each eye, as whole lines. True when one was copied.
bool extractanglelistfromomalist2(const StringList& omalist, StringList* rightlist,
                                  StringList* leftlist, bool trcfmt);
// Replaces the trace records of the list by those of the eye lists holding more than 10
// points, with HBOX, VBOX, CIRC, DBL, FCRV and ZTILT for the frame trace. The new records go
// where the first old one (or an INSERTTRCFMT / INSERTZFMT marker) stood, else at position 3.
// False, with the list unchanged, when such an eye list is damaged (tradiilist::damaged).
bool passradiilisttoomalist2(StringList& omalist, tradiilist* rightlist, tradiilist* leftlist,
                             bool trcfmt);
