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

// The order's own values that the answers may fall back on.
struct inpdatadefn {
  std::string rpd, lpd, rcorr, lcorr;
};

// Whether an incoming name (an answer item's name or a file column) denotes the same fitting
// parameter as a macro Field.
[[nodiscard]] bool macronamesmatch(const std::string& a, const std::string& b);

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

  // ---- Questions -------------------------------------------------------------------------------
  // Stores the macro file and rebuilds MacroOmaList from its sections.
  void SetQZRMacroIni(platform::IniFile* ini);
  platform::IniFile* QZRMacroIni() const { return pQZRMacroIni; }
  // Loads the questions of one macro, replacing everything loaded before.
  void loadmacroquestion(const std::string& macroname);
  // Adds the questions of a second macro (the other eye's lens has another one).
  void addmacroquestion(const std::string& macroname, bool addforright, bool addingforothereye);
  [[nodiscard]] bool needspd() const { return PDRequired; }
  [[nodiscard]] bool needsshape(bool Diarequested, bool Freeformentered) const;
  [[nodiscard]] bool NeedsBothRX() const { return BothRXRequired; }
  // The OMA label of a macro Field; the Field itself when it has none.
  [[nodiscard]] std::string MacroAnswerToOmaTag(const std::string& aMacroStr) const;
  // Renames answer items to the standard OMA labels.
  void StdTagsToMacroAnswers(std::string& AnswerStr) const;

  // ---- Answers ---------------------------------------------------------------------------------
  void loadmacroanswers(std::string& answerstr, const inpdatadefn& inpdata);
  void Applydefaults();
  void ApplyAutorules(int Qno, const std::string& aSource, std::string& aTarget) const;
  // Empty when every answer is in order, else the one message for the user.
  [[nodiscard]] std::string checkmacro();
  void savemacroanswers(std::string& answerstr);
  void tidymacroanswers(std::string& answerstr) const;
  void savegazeanswer(std::string& answerstr) const { answerstr = "Gazemap=" + GazeMapselected; }
  void setvirtual(int eyecode);
  void applyvirtual(std::string& rqty, std::string& lqty) const;
  [[nodiscard]] std::string getlifestyle(const std::string& answer) const;

 private:
  void clearquestions();
  // Finds section "Macro"n of the name; the questions go to names. False when none.
  bool findmacro(const std::string& macroname, StringList& names, bool readgaze);
  void appendquestion(const std::string& name, const std::string& field);
  void doubling(int q);
  void eyesof(int q, bool& right, bool& left) const;
  void splitanswer(int q, bool codes, std::string& rightvalue, std::string& leftvalue);
};
