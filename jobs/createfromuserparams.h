// The list reader of user parameters: builds an order record from a parameter list handed over
// by the caller, resolves its frame, shape, lenses and treatments in the catalogue and checks
// it, reporting each problem as steps and messages in an action list and as one error text.
#pragma once

#include <string>

#include "base/qzrtypes.h"

class tdataobj;
class tradiilist;
class usersessiondefn;
struct tInputdefn;

// True when the order can be accepted. The action list is cleared and receives, in order: "1"
// once fields and shape are read; "3" and "Invalid <frame error>" when the library frame is not
// found; "2" after the library frame step; "8" for a frame that is not glazeable; "4" to "7" with
// their messages for lens, coat, tint and UV errors. The error text holds the last failure.
// userlist may have its "Coat" line rewritten from a lens code that carried the coat. isdecoded
// says the values are already URL-decoded. Exceptions of the catalogue decoders reach the
// caller. Every file or folder name built from the list is one component of letters and digits.
[[nodiscard]] bool createfromuserparams(tdataobj& d, StringList& userlist, StringList& actionlist,
                                        tInputdefn& inp, usersessiondefn& usersessiondata,
                                        tradiilist& inpshapelist, std::string& errorstr,
                                        bool isdecoded);
