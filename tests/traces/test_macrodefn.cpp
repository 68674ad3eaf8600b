// The free-form macro object as it is made and freed.
#include <gtest/gtest.h>

#include "base/langfile.h"
#include "traces/macrodefn.h"
#include "tests/support/tempdir.h"

namespace {

TEST(MacroObject, NewObject) {
  tmacrodefn m;
  for (const auto* list :
       {&m.questionlist, &m.fieldlist, &m.promptlist, &m.descriptionlist, &m.defaultlist, &m.permittedlist,
        &m.typelist, &m.disallowedlist, &m.requiredlist, &m.applicablelist, &m.mandatorylist, &m.AllowNulllist,
        &m.enabledlist, &m.minvallist, &m.maxvallist, &m.steplist, &m.answerlist, &m.AutoCalclist, &m.MacroOmaList,
        &m.Commonquestionslist, &m.Additionalquestionslist, &m.WeightQuestionlist}) {
    // This has to be an ASSERT: a missing list would be dereferenced on the next line and end the
    // whole program instead of failing one test.
    ASSERT_TRUE(*list);
    EXPECT_TRUE((*list)->Empty());
  }
  EXPECT_TRUE(m.rightentered);
  EXPECT_TRUE(m.leftentered);
  EXPECT_TRUE(m.CommonMacro);
  EXPECT_FALSE(m.Langread);
  EXPECT_EQ(m.Langdata, nullptr);
  EXPECT_EQ(m.pQZRMacroIni, nullptr);
}

TEST(MacroObject, MessageSetIsSavedWhenFreed) {
  testsupport::TempDir dir;
  {
    // The inner block ends the macro object's life before the file is read, because the message
    // file is checked as the result of freeing it.
    tmacrodefn m;
    m.Langdata = std::make_unique<langmessdefn>("", dir.path(), "Freeform_Shared", "", true);
    m.Langread = true;
    std::string s = "Corridor";
    // Looking up a text the set doesn't have yet adds it, which is how message_Corridor gets into
    // the saved file.
    m.Langdata->findmessage(s);
  }
  EXPECT_NE(testsupport::TempDir::read(dir.path() + "lang_files/Default_Freeform_Shared.lang").find("message_Corridor"),
            std::string::npos);
}

}  // namespace
