/*
 * Creates the empty lists that the question loaders fill, and on destruction releases the message
 * set if it was read; the loading methods use these lists without a null test, so a new list must
 * be added here too.
 */
#include "traces/macrodefn.h"

#include "base/langfile.h"
#include "platform/inifile.h"

tmacrodefn::tmacrodefn() {
  for (auto* list : {&questionlist,  &fieldlist,       &promptlist,  &descriptionlist, &defaultlist, &permittedlist,
                     &typelist,      &disallowedlist,  &requiredlist, &applicablelist, &mandatorylist, &AllowNulllist,
                     &enabledlist,   &minvallist,      &maxvallist,  &steplist,        &answerlist,  &AutoCalclist,
                     &MacroOmaList,  &Commonquestionslist, &Additionalquestionslist, &WeightQuestionlist})
    *list = std::make_unique<StringList>();
}

tmacrodefn::~tmacrodefn() {
  // The message set saves what it recorded in write mode as it goes.
  if (Langread) {
    Langdata.reset();
    Langread = false;
  }
}
