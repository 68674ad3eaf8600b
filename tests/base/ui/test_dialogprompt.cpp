/*
 * Drives a dialog-based prompt through the library's own message and query calls, checking both
 * the answer the caller gets and what the dialog looked like. The fixture registers a main form
 * and the prompt; a test then arms a callback with press() and makes the blocking call. While the
 * dialog is open, the callback copies its state and clicks a button, and shown() reads that copy
 * afterwards. So press() has to come before the call it answers, and shown() after it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "base/QZRLib.h"
#include "base/ui/blockfrm.h"
#include "base/ui/dialogprompt.h"
#include "base/ui/qzrdialogfrm.h"
#include "tests/base/ui/modal.h"

namespace {

using testsupport::whenmodal;

// The library's prompts answered by the dialog over a main window.
class DialogPromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main.setGeometry(0, 0, 600, 450);
    main.show();
    setmainform(&main);
    platform::setuserprompt(&prompt);
  }
  // Both registrations point at members of this fixture, so they are cleared before those members
  // are destroyed.
  void TearDown() override {
    platform::setuserprompt(nullptr);
    setmainform(nullptr);
  }

  // What the dialog showed before the user pressed the named button.
  struct Shown {
    std::string title, message, edit;
    std::vector<std::string> buttons;
    std::string defaultbutton;
    bool inputmode = false;
    bool overlaid = false;
  };
  void press(TMsgDlgBtn button, const std::string& typed = "") {
    // The callback runs after press() has returned, so it captures by value and shares this record
    // with pending_.
    auto shown = std::make_shared<Shown>();
    whenmodal<TQZRDialogFrm>([shown, button, typed](TQZRDialogFrm* d) {
      shown->title = d->TitleLbl->text().toStdString();
      shown->message = d->MessageLbl->text().toStdString();
      shown->edit = d->EditBox->text().toStdString();
      shown->inputmode = !d->EditBox->isHidden();
      for (QPushButton* b : d->buttons()) {
        shown->buttons.push_back(b->objectName().toStdString());
        if (b->isDefault()) shown->defaultbutton = b->objectName().toStdString();
      }
      // The overlay is a top-level window of its own, so it is looked up through the application
      // while the dialog is still open.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TBlockFrm*>(w) && w->isVisible()) shown->overlaid = true;
      // The initial text is already copied by now; clearing makes the typed text replace it rather
      // than extend it.
      if (!typed.empty()) {
        d->EditBox->clear();
        QTest::keyClicks(d->EditBox, QString::fromStdString(typed));
      }
      QTest::mouseClick(d->button(button), Qt::LeftButton);
    });
    pending_ = shown;
  }
  // Needs an earlier press(): pending_ is null until then.
  const Shown& shown() const { return *pending_; }

  QWidget main;
  DialogPrompt prompt;
  std::shared_ptr<Shown> pending_;
};

TEST_F(DialogPromptTest, MessagesShowTheLibraryDialogOverTheForm) {
  press(TMsgDlgBtn::mbOK);
  showwarning("Size is too large", "Size");
  EXPECT_EQ(shown().title, "Size");
  EXPECT_EQ(shown().message, "Size is too large");
  EXPECT_EQ(shown().buttons, (std::vector<std::string>{"OK"}));
  EXPECT_EQ(shown().defaultbutton, "OK");
  EXPECT_FALSE(shown().inputmode);
  EXPECT_TRUE(shown().overlaid);
}

TEST_F(DialogPromptTest, YesNoQuestionsAnswerWithTheButtonPressed) {
  struct Case {
    TMsgDlgBtn button;
    bool answer;
  };
  for (const Case& c : std::vector<Case>{{TMsgDlgBtn::mbYes, true}, {TMsgDlgBtn::mbNo, false}}) {
    press(c.button);
    EXPECT_EQ(prompt.askyesno("Delete", "Delete the folder?"), c.answer);
    EXPECT_EQ(shown().buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(shown().defaultbutton, "Yes");
  }
}

TEST_F(DialogPromptTest, InputQueryReplacesTheValueOnlyOnOk) {
  struct Case {
    TMsgDlgBtn button;
    bool result;
    std::string value;
  };
  // Both rows type B-77; the button alone decides whether A-1 is replaced.
  for (const Case& c : std::vector<Case>{{TMsgDlgBtn::mbOK, true, "B-77"}, {TMsgDlgBtn::mbCancel, false, "A-1"}}) {
    std::string value = "A-1";
    press(c.button, "B-77");
    EXPECT_EQ(inputquery("Reference", "Order reference", value), c.result);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(shown().edit, "A-1");
    EXPECT_TRUE(shown().inputmode);
    EXPECT_EQ(shown().message, "Order reference");
    EXPECT_EQ(shown().buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(shown().defaultbutton, "OK");
  }
}

TEST_F(DialogPromptTest, SmallActiveWindowsGiveWayToTheMainForm) {
  QWidget small;
  // The height of 300 is ample, so it is the width of 149 that rules this window out; at 150 by
  // 150 it is accepted.
  small.setGeometry(10, 10, 149, 300);
  small.show();
  QApplication::setActiveWindow(&small);
  EXPECT_EQ(promptowner(), &main);
  small.resize(150, 150);
  EXPECT_EQ(promptowner(), &small);
}

// Uses no fixture, so no form is registered, and arms no callback: a modal dialog opened here
// would have nobody to close it. The final message has no check beyond returning.
TEST(DialogPromptAlone, WithoutAnyFormNothingIsShown) {
  setmainform(nullptr);
  DialogPrompt prompt;
  std::string value = "kept";
  EXPECT_FALSE(prompt.inputline("Title", "Prompt", value));
  EXPECT_EQ(value, "kept");
  EXPECT_FALSE(prompt.askyesno("Title", "Question"));
  prompt.showmessage(platform::MessageKind::Error, "Title", "Goes to the console");
}

}  // namespace
