// Free-form macro questions and answers from a hand-written macro file.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "base/qzrfolders.h"
#include "platform/inifile.h"
#include "tests/support/tempdir.h"
#include "traces/macrodefn.h"

namespace {

// A macro names its questions, and each name leads to a [Question...] section. In the tests
// QuestionType 0 acts as text, 1 as a number and 2 as a choice. Answers with Applicable 0 or 2 are
// held as a "right;left" pair, those with 1 as one value for the order. The order of
// MacroQuestions fixes the list positions the tests index by, so inserting a question shifts them.
const char* const MacroIni =
    "[Lenses]\n"
    "FF1=Progressive\n"
    "FF2=Single\n"
    "[Macro0]\n"
    "Macroname=Progressive\n"
    "MacroQuestions=Vertex;Tilt;Corridor;Wear;Style;Near;Far\n"
    "MacroShape=1\n"
    "MacroPD=1\n"
    "MacroBothRX=1\n"
    "[Macro1]\n"
    "Macroname=Single\n"
    "MacroQuestions=Vertex;Inset\n"
    "MacroShape=2\n"
    "[Macro2]\n"
    "Macroname=Gaze\n"
    "MacroQuestions=Gaze\n"
    "Gazemess=Choose a map\n"
    "Gazesource=web\n"
    "[Macro99]\n"
    "Macroname=Lost\n"
    "MacroQuestions=Vertex\n"
    "[QuestionVertex]\n"
    "Field=BVD\n"
    "Prompt=Back vertex\n"
    "QuestionType=1\n"
    "Applicable=0\n"
    "Default=12\n"
    "MinimumValue=10\n"
    "MaximumValue=20\n"
    "Steps=0.5\n"
    "Mandatory=1\n"
    "OMATag=BVD\n"
    "[QuestionTilt]\n"
    "Field=Pantoscopic\n"
    "Prompt=Tilt\n"
    "QuestionType=1\n"
    "Applicable=1\n"
    "MinimumValue=0\n"
    "MaximumValue=20\n"
    "AllowNull=1\n"
    "OMATag=PANTO\n"
    "[QuestionCorridor]\n"
    "Field=Corridor\n"
    "Prompt=Corridor\n"
    "QuestionType=0\n"
    "Applicable=1\n"
    "Mandatory=0\n"
    "Default=\"14:16:18\"\n"
    "Auto=10=14|20=16|30=18\n"
    "[QuestionWear]\n"
    "Field=Wearer\n"
    "Prompt=Wearer\n"
    "QuestionType=2\n"
    "Applicable=1\n"
    "Default=A:Adult|C:Child\n"
    "Required=Corridor\n"
    "[QuestionStyle]\n"
    "Field=Lifestyle\n"
    "Prompt=Style\n"
    "QuestionType=2\n"
    "Applicable=1\n"
    "Default=a) Office:b) Sport\n"
    "[QuestionNear]\n"
    "Field=NearShare\n"
    "Prompt=Near %\n"
    "QuestionType=1\n"
    "Applicable=0\n"
    "MinimumValue=0\n"
    "MaximumValue=100\n"
    "[QuestionFar]\n"
    "Field=FarShare\n"
    "Prompt=Far %\n"
    "QuestionType=1\n"
    "Applicable=0\n"
    "MinimumValue=0\n"
    "MaximumValue=100\n"
    "[QuestionInset]\n"
    "Field=Inset\n"
    "Prompt=Inset\n"
    "QuestionType=1\n"
    "Applicable=2\n"
    "Default=2.5\n"
    "MaximumValue=5\n"
    "[QuestionGaze]\n"
    "Field=Gazemap\n"
    "Applicable=1\n"
    "Prompt=Gaze map\n"
    "QuestionType=0\n"
    "[QuestionManu]\n"
    "Field=Manufacturer\n"
    "QuestionType=2\n"
    "Default=Both:Right:Left\n";

// Gives each test its own folder, macro file and macro object. Tests add sections through ini and
// the object sees them at the next load, since both work on the same IniFile.
class MacroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    datafoldercache = dir.path();
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before IniFile opens it.
    std::ofstream(dir.path() + "macros.ini") << MacroIni;
    ini = std::make_unique<platform::IniFile>(dir.path() + "macros.ini", false);
    m.SetQZRMacroIni(ini.get());
  }
  // The folder cache is global. Left set, it would point later tests at the folder of a finished
  // one.
  void TearDown() override { datafoldercache.clear(); }
  // Loads the progressive macro and an answer text; the message of the check.
  std::string check(std::string answers, const std::string& macro = "progressive") {
    // The order matters: answers are placed by the questions loaded before them, and the check
    // reads both. Loading afresh also lets a test call this repeatedly on the same object.
    m.loadmacroquestion(macro);
    m.loadmacroanswers(answers, inpdatadefn{});
    return m.checkmacro();
  }
  // Every answer in order for the progressive macro.
  static std::string answers(const std::string& bvd, const std::string& near, const std::string& far,
                             const std::string& extra = "") {
    // The extra text comes last on purpose. A field given twice takes the later value, so
    // "|Corridor=15" replaces the 16 before it.
    return "BVD=" + bvd + "|Pantoscopic=8|Corridor=16|Wearer=A|Lifestyle=a) Office|NearShare=" + near +
           "|FarShare=" + far + extra;
  }

  testsupport::TempDir dir;
  std::unique_ptr<platform::IniFile> ini;
  // Declared after ini so that it is destroyed first and never outlives the IniFile it points to.
  tmacrodefn m;
};

TEST_F(MacroTest, Questions) {
  m.loadmacroquestion("progressive");
  ASSERT_EQ(m.questionlist->Count(), 7);
  EXPECT_EQ(m.fieldswanted, "BVD:Pantoscopic:Corridor:Wearer:Lifestyle:NearShare:FarShare");
  EXPECT_EQ((*m.defaultlist)[0], "12");
  EXPECT_EQ((*m.permittedlist)[2], "14:16:18");  // a list for a text question
  EXPECT_EQ((*m.defaultlist)[2], "");
  EXPECT_EQ((*m.defaultlist)[4], "a) Office:b) Sport");  // kept whole for a choice
  // Positions 5 and 6 are NearShare and FarShare, the two questions with a % prompt, whose answers
  // are checked as a total.
  EXPECT_EQ(m.WeightQuestionlist->Lines(), (std::vector<std::string>{"5", "6"}));
  EXPECT_TRUE(m.needspd());
  EXPECT_TRUE(m.needsshape(true, false));
  EXPECT_TRUE(m.NeedsBothRX());
  EXPECT_TRUE(m.defaultspresent);
  EXPECT_EQ(m.MacroAnswerToOmaTag("Pantoscopic"), "PANTO");
  // The Wearer question has no OMATag, so its field name is returned in place of a tag.
  EXPECT_EQ(m.MacroAnswerToOmaTag("Wearer"), "Wearer");

  m.loadmacroquestion("Single");
  EXPECT_FALSE(m.needsshape(false, false));
  EXPECT_TRUE(m.needsshape(false, true));
  EXPECT_FALSE(m.needspd());

  m.loadmacroquestion("Lost");  // section 99 is beyond the macros
  EXPECT_EQ(m.questionlist->Count(), 0);
}

// Each eye may have its own macro. Adding the second one sorts the questions into common and
// additional ones, and the second argument tells whether it belongs to the right eye.
TEST_F(MacroTest, AddingAMacro) {
  m.loadmacroquestion("Single");
  m.addmacroquestion("Progressive", false, false);
  EXPECT_FALSE(m.CommonMacro);
  EXPECT_TRUE(m.Additionalleft);
  EXPECT_FALSE(m.Additionalright);
  EXPECT_EQ(m.Commonquestionslist->Lines(), (std::vector<std::string>{"Vertex"}));
  EXPECT_EQ(m.Additionalquestionslist->Count(), 6);
  // The two questions of Single plus the six that only Progressive has; the shared Vertex is not
  // entered twice.
  EXPECT_EQ(m.questionlist->Count(), 8);

  // A macro with nothing new marks the first macro's own questions.
  m.loadmacroquestion("Progressive");
  m.addmacroquestion("Single", true, true);
  EXPECT_EQ(m.Additionalquestionslist->Lines(), (std::vector<std::string>{"Inset"}));
  EXPECT_TRUE(m.Additionalright);
  m.loadmacroquestion("Single");
  m.addmacroquestion("Lost", true, false);  // never found: flags cleared
  EXPECT_FALSE(m.ShapeOptional);
  EXPECT_FALSE(m.defaultspresent);
  m.loadmacroquestion("Progressive");
  m.addmacroquestion("Single", true, false);
  // Loading a macro starts the lists again, so the merged questions are gone and only the two of
  // Single remain.
  m.loadmacroquestion("Single");
  ASSERT_EQ(m.questionlist->Count(), 2);
  // Vertex alone: Inset becomes additional for the other eye.
  ini->WriteString("Macro3", "Macroname", "VertexOnly");
  ini->WriteString("Macro3", "MacroQuestions", "Vertex");
  m.addmacroquestion("VertexOnly", true, true);
  EXPECT_EQ(m.Additionalquestionslist->Lines(), (std::vector<std::string>{"Inset"}));
  // The macro was added for the right eye, but the question left over belongs to the first macro,
  // so it is the left eye that has something additional.
  EXPECT_TRUE(m.Additionalleft);
}

TEST_F(MacroTest, NamesMatch) {
  struct C {
    const char *a, *b;
    bool match;
  };
  // This is not a plain comparison: different names for one thing match, such as Bow and Wrap,
  // while the equal pair Other and Other does not. WRAP against Wrap also fails although FWRAP
  // matches, so the spelling of the first name counts.
  for (const C& c : {C{"FWRAP", "Wrap", true}, C{"WRAP", "Wrap", false}, C{"Dominant", "Dominant", true},
                     C{"Panto", "Corridor", false}, C{"Panto", "PTilt", true}, C{"BVD2", "BackVertex", true},
                     C{"CorrLen", "Progression", true}, C{"Corr", "Corr", true}, C{"CVD", "BVD", true},
                     C{"Bow", "Wrap", true}, C{"Other", "Other", false}})
    EXPECT_EQ(macronamesmatch(c.a, c.b), c.match) << c.a << " " << c.b;
}

TEST_F(MacroTest, StandardTags) {
  // This object has no macro file, which shows that the standard names are translated without one.
  // A name that isn't known, like X, passes through unchanged.
  tmacrodefn bare;
  std::string s = "CVD=12|WRAP=5|PantoscopicAngle=8|X=1";
  bare.StdTagsToMacroAnswers(s);
  EXPECT_EQ(s, "BVD=12|ZTILT=5|PANTO=8|X=1");
  s = "Pantoscopic=7";
  m.StdTagsToMacroAnswers(s);
  EXPECT_EQ(s, "PANTO=7");
}

TEST_F(MacroTest, LoadingAnswers) {
  m.loadmacroquestion("Progressive");
  // The FFData= prefix is removed from the caller's text itself. Pantoscopic and PANTO answer the
  // same question: the lone ";" counts as empty, so the 5 that follows fills it.
  std::string text = "FFData=BVD=13|Pantoscopic=;|PANTO=5|FarShare=50;49";
  m.loadmacroanswers(text, inpdatadefn{"32", "31", "", ""});
  EXPECT_EQ(text, "BVD=13|Pantoscopic=;|PANTO=5|FarShare=50;49");
  EXPECT_EQ(m.OriginalAnswer, text);
  EXPECT_EQ((*m.answerlist)[0], "13;13");  // doubled
  EXPECT_EQ((*m.answerlist)[1], "5");      // ";" emptied, then the synonym
  EXPECT_EQ((*m.answerlist)[6], "50;49");

  // The order's corridors fill a corridor question; a pupil question takes the PDs.
  ini->WriteString("QuestionPupil", "Field", "PupilDist");
  ini->WriteString("Macro4", "Macroname", "Pd");
  ini->WriteString("Macro4", "MacroQuestions", "Pupil;Corridor");
  // Macro4 is found although there is no Macro3, so a gap in the numbers doesn't end the search.
  m.loadmacroquestion("Pd");
  text = "";
  m.loadmacroanswers(text, inpdatadefn{"32", "31", "14", ""});
  // An empty answer text still gives answers here: the right and left PD are taken from the order
  // data and joined as a pair.
  EXPECT_EQ((*m.answerlist)[0], "32;31");
  EXPECT_EQ((*m.answerlist)[1], "14;");  // one value for the order: not doubled
}

TEST_F(MacroTest, DefaultsAndAutoRules) {
  m.loadmacroquestion("Progressive");
  std::string text;
  m.loadmacroanswers(text, inpdatadefn{});
  m.Applydefaults();
  EXPECT_TRUE(m.defaultsapplied);
  // Vertex is asked for each eye, so its single default of 12 is entered twice.
  EXPECT_EQ((*m.answerlist)[0], "12;12");
  std::string target = "x";
  struct C {
    std::string source, target;
  };
  // The rules of question 2 are 10=14|20=16|30=18. An exact source takes its own target, one below
  // the first or above the last takes the nearest end, and 25, between two rules, leaves the
  // target alone.
  for (const C& c : {C{"20", "16"}, C{"5", "14"}, C{"35", "18"}, C{"25", "x"}}) {
    target = "x";
    m.ApplyAutorules(2, c.source, target);
    EXPECT_EQ(target, c.target) << c.source;
  }
  target = "x";
  m.ApplyAutorules(0, "20", target);  // no rules
  EXPECT_EQ(target, "x");

  m.loadmacroquestion("Single");
  m.addmacroquestion("Progressive", true, false);
  // This load discards the merge made just above, so Inset ends up last, at position 7, and its
  // default goes to the right eye only: "2.5;".
  m.loadmacroquestion("Progressive");
  m.addmacroquestion("Single", true, false);  // Inset additional for the right eye
  m.loadmacroanswers(text, inpdatadefn{});
  m.Applydefaults();
  EXPECT_EQ((*m.answerlist)[7], "2.5;");
}

TEST_F(MacroTest, CheckMessages) {
  struct C {
    const char* name;
    std::string answers;
    std::string message;
  };
  // In the good answers the shares add up to 99 for each eye, 60 + 39 and 50 + 49; a 40 makes the
  // right eye 100 and fails. The step is 0.5, so 12.5 passes and 12.7 does not. Messages about a
  // wrong number name the field, those about a missing value name the prompt.
  const std::vector<C> cases = {
      {"all in order", answers("12.5", "60;50", "39;49"), ""},
      {"wrong step", answers("12.7", "60;50", "39;49"), "BVD 12.7 has incorrect step(0.50)"},
      {"below minimum", answers("9", "60;50", "39;49"), "BVD less than minimum(10.00)"},
      {"above maximum", answers("21", "60;50", "39;49"), "BVD more than maximum(20.00)"},
      {"not numeric", answers("ab", "60;50", "39;49"), "BVD has to be numeric"},
      {"mandatory", "Pantoscopic=8|Corridor=16|Wearer=A|NearShare=60|FarShare=39", "Back vertex needs a value"},
      {"weighting", answers("12", "60;50", "40;49"), "Incorrect weighting totals, has to be 99"},
      {"not permitted", answers("12", "60;50", "39;49", "|Corridor=15"), "15 is not permitted"},
      {"list choice", answers("12", "60;50", "39;49", "|Wearer=X"), "Wearer  not specified"},
      {"list label", answers("12", "60;50", "39;49", "|Wearer=c:child"), ""},
      {"required", "BVD=12|Wearer=A|NearShare=60|FarShare=39|Corridor=;", "Corridor needs a value"},
  };
  for (const C& c : cases) EXPECT_EQ(check(c.answers), c.message) << c.name;
  // A new object is needed because m has had answers loaded. Questions without any loaded answers
  // give a message of their own.
  tmacrodefn fresh;
  fresh.SetQZRMacroIni(ini.get());
  fresh.loadmacroquestion("progressive");
  EXPECT_EQ(fresh.checkmacro(), "Freeform Data has not been provided");
}

TEST_F(MacroTest, PermittedAnswersOfAPerEyeTextQuestion) {
  ini->WriteString("Macro3", "Macroname", "Heights");
  ini->WriteString("Macro3", "MacroQuestions", "Height");
  ini->WriteString("QuestionHeight", "Field", "SegHt");
  ini->WriteString("QuestionHeight", "Prompt", "Segment height");
  ini->WriteString("QuestionHeight", "QuestionType", "0");
  ini->WriteString("QuestionHeight", "Applicable", "0");
  // Not mandatory, so that the row with an empty answer passes and only the permitted list can
  // raise a message.
  ini->WriteString("QuestionHeight", "Mandatory", "0");
  ini->WriteString("QuestionHeight", "Default", "\"14:16:18\"");
  struct C {
    const char* answers;
    bool right, left;  // eyes of the order
    std::string message;
  };
  // Each eye's value is looked up in the list by itself, and only for an eye that is ordered.
  // "16;15" therefore fails for two eyes and passes for the right eye alone.
  const std::vector<C> cases = {
      {"SegHt=16;16", true, true, ""},
      {"SegHt=16", true, true, ""},  // one value for both eyes
      {"SegHt=14;18", true, true, ""},
      {"SegHt=16;15", true, true, "15 is not permitted"},
      {"SegHt=15;16", true, true, "15 is not permitted"},
      {"SegHt=15", true, true, "15 is not permitted"},
      {"SegHt=16;", true, false, ""},
      {"SegHt=;18", false, true, ""},
      {"SegHt=16;15", true, false, ""},  // the left eye is not ordered
      {"SegHt=", true, true, ""},
  };
  for (const C& c : cases) {
    m.loadmacroquestion("Heights");
    std::string text = c.answers;
    m.loadmacroanswers(text, inpdatadefn{});
    // Both flags are set in each round because m is reused; a value left from the row before would
    // change which eyes are checked.
    m.rightentered = c.right;
    m.leftentered = c.left;
    EXPECT_EQ(m.checkmacro(), c.message) << c.answers << " " << c.right << c.left;
  }
}

TEST_F(MacroTest, SingleValueOfAPerEyeQuestion) {
  m.loadmacroquestion("Single");
  std::string text = "BVD=12";
  m.loadmacroanswers(text, inpdatadefn{});
  // Put goes round the loading step, which would have doubled the value. The check then does it,
  // making "3" into "3;3", and sets AnswersUpdated to tell the caller that the answers changed.
  m.answerlist->Put(1, "3");  // set after loading
  EXPECT_EQ(m.checkmacro(), "");
  EXPECT_TRUE(m.AnswersUpdated);
  EXPECT_EQ((*m.answerlist)[1], "3;3");
}

TEST_F(MacroTest, GazeMap) {
  EXPECT_EQ(check("Gazemap=D12", "Gaze"), "");
  // The check also stores the chosen map in GazeMapselected, the member savegazeanswer writes out
  // below.
  EXPECT_EQ(m.GazeMapselected, "D12");
  // With a second question beside the gaze map, the same kind of answer is no longer enough and
  // the check asks for the designer ID.
  ini->WriteString("Macro2", "MacroQuestions", "Gaze;Tilt");
  EXPECT_EQ(check("Gazemap=D12|Pantoscopic=1", "Gaze"), "Designer ID is not set");
  std::string s;
  m.GazeMapselected = "D7";
  m.savegazeanswer(s);
  EXPECT_EQ(s, "Gazemap=D7");
}

TEST_F(MacroTest, SavingAndTidying) {
  m.loadmacroquestion("Progressive");
  std::string text = "BVD=12|Gazemap=G1";
  m.loadmacroanswers(text, inpdatadefn{});
  std::string saved;
  m.savemacroanswers(saved);
  // Saving writes the loaded questions in their order, empty ones included, and leaves out Gazemap
  // because this macro has no such question. Tidying then drops the empty entries.
  EXPECT_EQ(saved, "BVD=12;12|Pantoscopic=|Corridor=|Wearer=|Lifestyle=|NearShare=|FarShare=");
  m.tidymacroanswers(saved);
  EXPECT_EQ(saved, "BVD=12;12");
  text = "Gazemap=G1|Other=1";
  m.loadmacroanswers(text, inpdatadefn{});
  m.tidymacroanswers(text);
  // Tidying keeps Gazemap even though no loaded question asks for it, while the unknown Other is
  // dropped.
  EXPECT_EQ(text, "Gazemap=G1");
}

TEST_F(MacroTest, ManufacturerAndLifestyle) {
  ini->WriteString("Macro5", "Macroname", "Manu");
  ini->WriteString("Macro5", "MacroQuestions", "Manu;Style");
  m.loadmacroquestion("Manu");
  std::string text;
  m.loadmacroanswers(text, inpdatadefn{});
  // Eye 0 selects "Right" in the Manufacturer question. Only the answer changes here; virtualset
  // and manufeye are read after savemacroanswers, so save before calling applyvirtual.
  m.setvirtual(0);
  EXPECT_EQ((*m.answerlist)[0], "Right");
  std::string saved;
  m.savemacroanswers(saved);
  EXPECT_TRUE(m.virtualset);
  EXPECT_EQ(m.manufeye, 0);
  std::string r = "1", l = "1";
  m.applyvirtual(r, l);
  // With eye 0 to be made, the right text is cleared and the left one becomes "0".
  EXPECT_EQ(r, "");
  EXPECT_EQ(l, "0");
  m.setvirtual(1);
  m.savemacroanswers(saved);
  EXPECT_EQ(m.manufeye, 1);
  // The lifestyle is read from the text passed in, and comes back as written there, not as the
  // full choice "b) Sport".
  EXPECT_EQ(m.getlifestyle("Lifestyle=b|Manufacturer=Left"), "b");
}

}  // namespace
