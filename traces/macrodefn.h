// The free-form macro object: the questions that a free-form lens asks of the practice (back
// vertex distance, tilt, wrap, corridor, lifestyle weightings...), read from the catalogue's
// macro file, with their answers. The order-and-session object owns one for its whole life.
#pragma once

#include <memory>
#include <string>

#include "base/qzrtypes.h"

namespace platform {
class IniFile;
}
class langmessdefn;

class tmacrodefn {
 public:
  // Init: creates every list; both eyes take part, the macro is common to both, no messages read.
  tmacrodefn();
  // Done: frees the lists and the message set; the macro file is not the object's to free.
  ~tmacrodefn();
  tmacrodefn(const tmacrodefn&) = delete;
  tmacrodefn& operator=(const tmacrodefn&) = delete;

  platform::IniFile* pQZRMacroIni = nullptr;  // the catalogue's macro file; not owned
  std::string macrocode;
  // Parallel lists: line i of each describes loaded question i.
  std::unique_ptr<StringList> questionlist, fieldlist, promptlist, descriptionlist, defaultlist, permittedlist,
      typelist, disallowedlist, requiredlist, applicablelist, mandatorylist, AllowNulllist, enabledlist, minvallist,
      maxvallist, steplist, answerlist, AutoCalclist;
  std::unique_ptr<StringList> MacroOmaList;  // answer name=OMA label, for the whole file
  bool rightentered = true;
  bool leftentered = true;
  bool defaultspresent = false;
  bool PDRequired = false;
  bool shaperequired = false;
  bool ShapeOptional = false;
  bool BothRXRequired = false;
  bool AnswersUpdated = false;
  std::unique_ptr<StringList> Commonquestionslist, Additionalquestionslist, WeightQuestionlist;
  bool Additionalright = false;
  bool Additionalleft = false;
  bool CommonMacro = true;
  bool Langread = false;
  std::unique_ptr<langmessdefn> Langdata;  // the "Freeform_Shared" messages, made on first check
  std::string fieldswanted;
  std::string additionalfieldswanted;
  bool defaultsapplied = false;
  bool virtualset = false;
  int manufeye = 0;
  std::string GazeMess, GazeSource, GazeMapselected, OriginalAnswer;
};
