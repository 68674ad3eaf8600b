// The supplier order-file object: names an order's supplier file, has it built and sends the
// copies. One belongs to each order-and-session object.
#pragma once

#include <string>

class TEDIobj {
 public:
  // init: no file name, no error message, no format chosen (-1), no local file.
  TEDIobj();
  // done: the object owns nothing else.
  ~TEDIobj();
  TEDIobj(const TEDIobj&) = delete;
  TEDIobj& operator=(const TEDIobj&) = delete;

  std::string edifilename;
  std::string errormessage;
  std::string aversionstr;
  int Usefileformat = -1;
  bool MakeLocalfile = false;
};

// Lets the order-and-session object make and free its supplier order-file object; called once
// at start-up.
void installediobjhooks();
