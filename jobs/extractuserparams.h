// The order-object reader of user parameters: fills the order of the order-and-session object
// from the parameters held in its session record, and resolves what they only point to: the
// frame shape (standard shape, radii, trace file, base64 trace, library frame), the lenses and
// treatments in the catalogue and the lens range data.
#pragma once

#include <string>

class tQZRDatadefn;

// Runs the reader on q. In scan mode the next order file of the inbox is taken first; after a
// close request nothing is read. The found flags say whether each lens was found (or none was
// asked for); framefound is set by a library frame lookup only; the valid flags turn false for
// a treatment that is not in the catalogue or does not fit its lens. The user's lens codes and
// descriptions come back as asked (codes in upper case, split from a coat, filled from the
// catalogue when found by description). IWWidth by IWHeight is the size of a library frame's
// picture. IWfilename and LoadingDraft are not used.
//
// Every file name built from parameters is reduced to one component of letters and digits (so
// a hostile name reads and writes nothing outside its folder). The tracer folder is the lab's
// setting LabTracerfolder; while it is empty no tracer folder is searched.
void extractuserparams(tQZRDatadefn& q, int IWWidth, int IWHeight, const std::string& IWfilename,
                       bool& rlensfound, bool& llensfound, bool& framefound, bool& validcoat,
                       bool& validtint, bool& validuv, std::string& userrlenscode,
                       std::string& userllenscode, std::string& userrlensdescrip,
                       std::string& userllensdescrip, bool LoadingDraft);
