/*
 * Exercises a configurable dialog: its layout, its button row and close results, its input modes
 * and the value it hands back. Tests of layout and flags set up a fresh TQZRDialogFrm and read its
 * controls directly. Where a user is needed, runmodal opens the dialog and runs a callback that
 * has to close it, then returns the close result. For the value tests, answer() wraps this: it
 * adds OK and Cancel, runs the user's action, presses OK and returns the value as text, so mode
 * and starting value must be set before it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QTest>
#include <string>
#include <vector>

#include "base/QZRLib.h"
#include "base/ui/qzrdialogfrm.h"
#include "platform/datetime.h"
#include "platform/scopedprovider.h"
#include "tests/base/ui/modal.h"

namespace {

using testsupport::runmodal;

// Pairs a requested set with the object names expected from left to right.
struct ButtonCase {
  TMsgDlgButtons set;
  std::vector<std::string> names;
};

std::vector<std::string> buttonnames(const TQZRDialogFrm& dlg) {
  std::vector<std::string> names;
  for (QPushButton* b : dlg.buttons()) names.push_back(b->objectName().toStdString());
  return names;
}

// Leaving a control, as when the user tabs away from it.
void leave(QWidget* w) {
  // Sending the event directly means it is handled before leave() returns and does not depend on
  // the window really having the focus.
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(w, &out);
}

TEST(QZRDialogFrm, StoredLayoutWithInputControlsHidden) {
  TQZRDialogFrm dlg;
  EXPECT_EQ(dlg.size(), QSize(656, 212));
  EXPECT_EQ(dlg.palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(dlg.Image->geometry(), QRect(22, 35, 32, 32));
  EXPECT_EQ(dlg.TitleLbl->geometry(), QRect(67, 16, 570, 45));
  // The panel sits on the bottom edge: 212 - 48 puts its top at 164.
  EXPECT_EQ(dlg.BottomPnl->geometry(), QRect(0, 212 - 48, 656, 48));
  EXPECT_EQ(dlg.EditBox->pos(), QPoint(67, 67));
  EXPECT_EQ(dlg.ChkBox->pos(), QPoint(67, 94));
  EXPECT_EQ(dlg.ComboBox->pos(), QPoint(67, 117));
  EXPECT_EQ(dlg.DateTimePicker->pos(), QPoint(598, 94));
  EXPECT_EQ(dlg.Memo->size(), QSize(522, 89));
  // The dialog is not shown in this test, so isVisible() would be false for every control;
  // isHidden() reports each control's own state. The casts give the list one element type.
  for (QWidget* w : {static_cast<QWidget*>(dlg.EditBox), static_cast<QWidget*>(dlg.ChkBox),
                     static_cast<QWidget*>(dlg.ComboBox), static_cast<QWidget*>(dlg.DateTimePicker),
                     static_cast<QWidget*>(dlg.Memo)})
    EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
}

// The order comes from a fixed table and not from the request: asking for Cancel and OK still
// gives OK, Cancel. Positions are counted from the right, so with a panel 656 wide the last button
// ends at 632 and starts at 552, and the one before it starts at 468.
TEST(QZRDialogFrm, ButtonsStandRightAlignedInTableOrder) {
  using B = TMsgDlgBtn;
  const std::vector<ButtonCase> cases = {
      {{B::mbOK}, {"OK"}},
      {{B::mbCancel, B::mbOK}, {"OK", "Cancel"}},
      {{B::mbNo, B::mbCancel, B::mbYes}, {"Yes", "No", "Cancel"}},
      {{B::mbClose, B::mbHelp, B::mbIgnore, B::mbRetry, B::mbAbort},
       {"Abort", "Retry", "Ignore", "Help", "Close"}},
      {{B::mbYes, B::mbNo, B::mbOK, B::mbCancel, B::mbAbort, B::mbRetry, B::mbIgnore, B::mbAll, B::mbNoToAll,
        B::mbYesToAll, B::mbHelp, B::mbClose},
       {"Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll", "Help", "Close"}},
  };
  for (const auto& c : cases) {
    TQZRDialogFrm dlg;
    dlg.SetButtons(c.set);
    EXPECT_EQ(dlg.Buttons(), c.set);
    // Ends the test on a mismatch, since the geometry checks below rely on these buttons and
    // back() needs at least one.
    ASSERT_EQ(buttonnames(dlg), c.names);
    const QList<QPushButton*>& buttons = dlg.buttons();
    for (int i = 0; i < buttons.size(); ++i) {
      EXPECT_EQ(buttons[i]->size(), QSize(80, 35));
      // Integer division centres the button at 6, leaving 7 pixels below it.
      EXPECT_EQ(buttons[i]->y(), (48 - 35) / 2);
      if (i > 0) {
        EXPECT_EQ(buttons[i]->x(), buttons[i - 1]->x() + 80 + 4);
      }
    }
    EXPECT_EQ(dlg.BottomPnl->width() - (buttons.back()->x() + buttons.back()->width()), 24);
  }
}

TEST(QZRDialogFrm, ButtonsKeepTheirMarginWhenTheFormWidens) {
  TQZRDialogFrm dlg;
  dlg.SetButtons({TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel});
  dlg.resize(900, 300);
  // Qt holds back the resize event of a hidden widget until it is shown, so the positions are
  // checked after this call. The right edge of Cancel must then be at 876.
  dlg.show();
  QPushButton* cancel = dlg.button(TMsgDlgBtn::mbCancel);
  EXPECT_EQ(dlg.BottomPnl->geometry(), QRect(0, 300 - 48, 900, 48));
  EXPECT_EQ(900 - (cancel->x() + cancel->width()), 24);
  dlg.hide();
}

// Help is left out of the table because it does not close the dialog; the next test covers it.
TEST(QZRDialogFrm, EachButtonHasItsCaptionAndCloseResult) {
  using B = TMsgDlgBtn;
  struct Case {
    B kind;
    const char* caption;
    int result;
  };
  const std::vector<Case> cases = {
      {B::mbYes, "&Yes", 6},     {B::mbNo, "&No", 7},          {B::mbOK, "OK", 1},
      {B::mbCancel, "Cancel", 2}, {B::mbAbort, "&Abort", 3},    {B::mbRetry, "&Retry", 4},
      {B::mbIgnore, "&Ignore", 5}, {B::mbAll, "&All", 12},      {B::mbNoToAll, "N&o to All", 13},
      {B::mbYesToAll, "Yes to &All", 14}, {B::mbClose, "&Close", 8},
  };
  for (const auto& c : cases) {
    TQZRDialogFrm dlg;
    dlg.SetButtons({c.kind});
    QPushButton* b = dlg.button(c.kind);
    // Ends the test when the button is missing, since the lines below dereference it.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text().toStdString(), c.caption);
    EXPECT_EQ(runmodal(dlg, [b] { QTest::mouseClick(b, Qt::LeftButton); }), c.result) << c.caption;
  }
}

TEST(QZRDialogFrm, HelpNeverClosesTheDialog) {
  TQZRDialogFrm dlg;
  dlg.SetButtons({TMsgDlgBtn::mbOK, TMsgDlgBtn::mbHelp});
  EXPECT_EQ(dlg.button(TMsgDlgBtn::mbHelp)->text(), "&Help");
  bool stillopen = false;
  const int result = runmodal(dlg, [&] {
    QTest::mouseClick(dlg.button(TMsgDlgBtn::mbHelp), Qt::LeftButton);
    // Lets any queued close take effect before visibility is read, so a late close would not go
    // unnoticed.
    QApplication::processEvents();
    stillopen = dlg.isVisible();
    // Something has to close the dialog, or runmodal would not return. The result 1 then shows
    // that OK ended it and Help did not.
    QTest::mouseClick(dlg.button(TMsgDlgBtn::mbOK), Qt::LeftButton);
  });
  EXPECT_TRUE(stillopen);
  EXPECT_EQ(result, 1);
}

TEST(QZRDialogFrm, EscapeGivesCancel) {
  TQZRDialogFrm dlg;
  dlg.SetButtons({TMsgDlgBtn::mbOK});
  // Escape reaches a QDialog as reject(), which by itself yields 0. Here the result must be 2, the
  // same as for the Cancel button, even though the set has no such button.
  EXPECT_EQ(runmodal(dlg, [&] { dlg.reject(); }), 2);
}

TEST(QZRDialogFrm, DefaultButtonIsTheOneNamed) {
  TQZRDialogFrm dlg;
  dlg.SetButtons({TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel});
  dlg.SetDefaultBtn(TMsgDlgBtn::mbOK);
  // The second call has to take the flag away from OK as well as give it to Cancel.
  dlg.SetDefaultBtn(TMsgDlgBtn::mbCancel);
  EXPECT_FALSE(dlg.button(TMsgDlgBtn::mbOK)->isDefault());
  EXPECT_TRUE(dlg.button(TMsgDlgBtn::mbCancel)->isDefault());
  dlg.SetDefaultBtn(TMsgDlgBtn::mbRetry);  // not in the set: every button loses the flag
  EXPECT_FALSE(dlg.button(TMsgDlgBtn::mbCancel)->isDefault());
}

TEST(QZRDialogFrm, MessageStandsBelowTheTitleAndPushesControlsDown) {
  TQZRDialogFrm dlg;
  dlg.SetInputMode(true);
  dlg.SetTitleStr("Reference");
  dlg.SetMessageStr("Enter the order reference");
  const QRect msg = dlg.MessageLbl->geometry();
  // The message starts 10 pixels below the title, at 16 + 45 + 10 = 71.
  EXPECT_EQ(msg.topLeft(), QPoint(67, 16 + 45 + 10));
  // A right margin of 50 and the left edge at 67 leave a width of 539.
  EXPECT_EQ(msg.width(), 656 - 50 - 67);
  EXPECT_GT(msg.height(), 0);
  // First free row below the message. The edit moves to it, while the check box and the combo move
  // only if the message reaches past their stored tops. A message 30 high gives 71 + 30 + 1 = 102:
  // the edit and the check box go to 102, and the combo stays at 117.
  const int line = msg.y() + msg.height() + 1;
  EXPECT_EQ(dlg.EditBox->y(), line);
  EXPECT_EQ(dlg.ChkBox->y(), std::max(94, line));
  EXPECT_EQ(dlg.ComboBox->y(), std::max(117, line));
}

TEST(QZRDialogFrm, EmptyTitleMovesTheMessageUp) {
  struct Case {
    std::string title;
    int messagetop;
  };
  // Without a title the message takes the title's own top, 16; with one it starts at 71. The title
  // is set after the message here, so the position must not depend on the order of the two
  // setters.
  for (const Case& c : std::vector<Case>{{"", 16}, {"Title", 71}}) {
    TQZRDialogFrm dlg;
    dlg.SetMessageStr("Message");
    dlg.SetTitleStr(c.title);
    dlg.SetButtons({TMsgDlgBtn::mbOK});
    int top = -1;
    runmodal(dlg, [&] {
      // Read while the dialog is open, so the check covers the position the user would see.
      top = dlg.MessageLbl->y();
      dlg.done(1);
    });
    EXPECT_EQ(top, c.messagetop) << c.title;
  }
}

TEST(QZRDialogFrm, LongMessageMakesTheFormTaller) {
  std::string message;
  for (int i = 1; i <= 20; ++i) message += "Line " + std::to_string(i) + " of a long message\n";
  TQZRDialogFrm dlg;
  dlg.SetMessageStr(message);
  dlg.SetTitleStr("Many lines");
  dlg.SetButtons({TMsgDlgBtn::mbOK});
  QRect msg, panel;
  int height = 0;
  runmodal(dlg, [&] {
    msg = dlg.MessageLbl->geometry();
    panel = dlg.BottomPnl->geometry();
    height = dlg.height();
    dlg.done(1);
  });
  EXPECT_GT(height, 212);
  // The message keeps 10 pixels of space above the button panel, and the panel still ends at the
  // form's lower edge, so the extra height goes to the message.
  EXPECT_EQ(msg.y() + msg.height() + 10, panel.y());
  EXPECT_EQ(panel.y() + panel.height(), height);
}

TEST(QZRDialogFrm, InputModeWithFalseStillShowsTheEditOnPaleYellow) {
  TQZRDialogFrm dlg;
  // Passing false does not switch the mode off: the call itself shows the edit and colours the
  // window.
  dlg.SetInputMode(false);
  EXPECT_FALSE(dlg.EditBox->isHidden());
  EXPECT_EQ(dlg.palette().color(QPalette::Window), QColor(255, 253, 210));
  EXPECT_EQ(dlg.EditBox->echoMode(), QLineEdit::Normal);
}

// Some modes add up and others replace: check after combo leaves both visible at the same place,
// while memo after check hides the check box.
TEST(QZRDialogFrm, ModesShowTheirControlAtTheEditPlace) {
  struct Case {
    std::string name;
    std::function<void(TQZRDialogFrm&)> set;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"password", [](TQZRDialogFrm& d) { d.SetPasswordMode(true); }, {"EditBox"}},
      {"check", [](TQZRDialogFrm& d) { d.SetCheckMode(true); }, {"ChkBox"}},
      {"combo", [](TQZRDialogFrm& d) { d.SetComboMode(true); }, {"ComboBox"}},
      {"date", [](TQZRDialogFrm& d) { d.SetDateMode(true); }, {"DateTimePicker"}},
      {"memo", [](TQZRDialogFrm& d) { d.SetMemoMode(true); }, {"Memo"}},
      {"combo then check",
       [](TQZRDialogFrm& d) {
         d.SetComboMode(true);
         d.SetCheckMode(true);
       },
       {"ChkBox", "ComboBox"}},
      {"check then memo",
       [](TQZRDialogFrm& d) {
         d.SetCheckMode(true);
         d.SetMemoMode(true);
       },
       {"Memo"}},
  };
  for (const auto& c : cases) {
    TQZRDialogFrm dlg;
    c.set(dlg);
    std::vector<std::string> shown;
    // This order fixes the order of the names collected, so the expected lists follow it and not
    // the order of the setters: combo then check is expected as ChkBox, ComboBox.
    for (QWidget* w : {static_cast<QWidget*>(dlg.ChkBox), static_cast<QWidget*>(dlg.ComboBox),
                       static_cast<QWidget*>(dlg.DateTimePicker), static_cast<QWidget*>(dlg.EditBox),
                       static_cast<QWidget*>(dlg.Memo)})
      if (!w->isHidden()) {
        shown.push_back(w->objectName().toStdString());
        // The stored positions differ, with the date picker at (598, 94) for instance, so each
        // mode has to move its control to the edit's place.
        EXPECT_EQ(w->pos(), dlg.EditBox->pos()) << c.name << " " << shown.back();
      }
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_EQ(dlg.palette().color(QPalette::Window), QColor(Qt::white)) << c.name;
  }
  TQZRDialogFrm dlg;
  dlg.SetPasswordMode(true);
  EXPECT_EQ(dlg.EditBox->echoMode(), QLineEdit::Password);
}

// Shows the dialog with OK and Cancel, lets the user act, presses OK; the value afterwards.
std::string answer(TQZRDialogFrm& dlg, const std::function<void()>& user) {
  dlg.SetButtons({TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel});
  dlg.SetDefaultBtn(TMsgDlgBtn::mbOK);
  // The user's action and the click on OK both happen inside the modal run; the click is what ends
  // it.
  const int result = runmodal(dlg, [&] {
    user();
    QTest::mouseClick(dlg.button(TMsgDlgBtn::mbOK), Qt::LeftButton);
  });
  // Makes sure the dialog was closed by OK, so the value returned is an accepted one.
  EXPECT_EQ(result, 1);
  return valuetext(dlg.Value());
}

TEST(QZRDialogFrm, InputAndPasswordModesReturnTheTextTyped) {
  for (bool password : {false, true}) {
    TQZRDialogFrm dlg;
    if (password)
      dlg.SetPasswordMode(true);
    else
      dlg.SetInputMode(true);
    dlg.SetValue(std::string("R-"));
    std::string shown;
    EXPECT_EQ(answer(dlg,
                     [&] {
                       shown = dlg.EditBox->text().toStdString();
                       // Moves the cursor to the end and drops any selection, so that the digits
                       // are added after "R-" instead of replacing it.
                       QTest::keyClick(dlg.EditBox, Qt::Key_End);
                       QTest::keyClicks(dlg.EditBox, "1234");
                     }),
              "R-1234");
    EXPECT_EQ(shown, "R-");
  }
}

TEST(QZRDialogFrm, CheckModeReturnsTheCheckedState) {
  TQZRDialogFrm dlg;
  dlg.SetCheckMode(true);
  dlg.SetCheckCaption("Urgent");
  dlg.SetValue(std::string("FALSE"));
  // Clicks at the left, on the indicator, because the centre of a wide check box can lie outside
  // the part that reacts.
  answer(dlg, [&] { QTest::mouseClick(dlg.ChkBox, Qt::LeftButton, {}, QPoint(5, dlg.ChkBox->height() / 2)); });
  // The value went in as text and must come out as a bool; std::get would throw on the other
  // alternative.
  ASSERT_TRUE(std::holds_alternative<bool>(dlg.Value()));
  EXPECT_TRUE(std::get<bool>(dlg.Value()));
  EXPECT_EQ(dlg.ChkBox->text(), "Urgent");
}

TEST(QZRDialogFrm, MemoModeReturnsTheLines) {
  TQZRDialogFrm dlg;
  dlg.SetMemoMode(true);
  dlg.SetValue(std::string("first\nsecond"));
  EXPECT_EQ(answer(dlg, [&] { dlg.Memo->appendPlainText("third"); }), "first\nsecond\nthird");
}

TEST(QZRDialogFrm, ComboModeShowsAndReturnsTheChoice) {
  struct Case {
    std::string name;
    std::string value;
    bool allownew;
    std::function<void(TQZRDialogFrm&)> user;
    std::vector<std::string> items;
    std::string shown;
    bool editable;
    std::string result;
  };
  const auto nothing = [](TQZRDialogFrm&) {};
  // The value changes through the user's action, not through what the combo displays. So "b"
  // selects the entry B but is returned as "b", and an empty value shows A yet stays empty. The
  // shown text is recorded before the user acts, which is why the row choosing the next entry
  // expects B shown and C returned.
  const std::vector<Case> cases = {
      {"value in the list", "B", false, nothing, {"A", "B", "C"}, "B", false, "B"},
      {"value found ignoring case", "b", false, nothing, {"A", "B", "C"}, "B", false, "b"},
      {"next entry chosen", "B", false, [](TQZRDialogFrm& d) { QTest::keyClick(d.ComboBox, Qt::Key_Down); },
       {"A", "B", "C"}, "B", false, "C"},
      {"value not in the list is added", "Z", false, nothing, {"A", "B", "C", "Z"}, "Z", false, "Z"},
      {"empty value shows the first entry but stays empty", "", false, nothing, {"A", "B", "C"}, "A", false, ""},
      {"new entries allowed", "B", true,
       [](TQZRDialogFrm& d) {
         // Selecting the old text makes the typing replace "B". The line edit exists only in an
         // editable combo, so this action needs a row that allows new entries.
         d.ComboBox->lineEdit()->selectAll();
         QTest::keyClicks(d.ComboBox->lineEdit(), "Other");
       },
       {"A", "B", "C"}, "B", true, "Other"},
  };
  for (const auto& c : cases) {
    TQZRDialogFrm dlg;
    dlg.SetComboMode(true);
    dlg.SetValues(StringList{"A", "B", "C"});
    dlg.SetValue(c.value);
    dlg.SetAllowNewEntry(c.allownew);
    std::vector<std::string> items;
    std::string shown;
    bool editable = false;
    const std::string result = answer(dlg, [&] {
      // The entries are copied during the run, so a value missing from the list, such as Z, must
      // already have been added after the given ones.
      for (int i = 0; i < dlg.ComboBox->count(); ++i) items.push_back(dlg.ComboBox->itemText(i).toStdString());
      shown = dlg.ComboBox->currentText().toStdString();
      editable = dlg.ComboBox->isEditable();
      c.user(dlg);
    });
    EXPECT_EQ(items, c.items) << c.name;
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_EQ(editable, c.editable) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
  }
}

TEST(QZRDialogFrm, ComboModeWithoutEntriesTakesTheValue) {
  TQZRDialogFrm dlg;
  dlg.SetComboMode(true);
  // No entries were given, so the value becomes the single one in the list.
  dlg.SetValue(std::string("Only"));
  EXPECT_EQ(answer(dlg, [] {}), "Only");
  EXPECT_EQ(dlg.ComboBox->count(), 1);
}

TEST(QZRDialogFrm, DateModeShowsTheDateAndWritesItBackOnLeaving) {
  // Fixes today as 14 July 2024, the date the picker falls back to when the value is not a valid
  // date.
  platform::scopedprovider testclock(platform::clockslot(),
                                     platform::fixedlocalclock(platform::encodedatetime(2024, 7, 14, 9, 0, 0)));
  struct Case {
    std::string value;
    QDate shown;
    std::function<void(TQZRDialogFrm&)> user;
    std::string result;
  };
  // Values are written as year, month and day with two digits each, so 240229 is 29 February 2024.
  // The picker writes its date back when it loses the focus: an empty value becomes 240714 once it
  // is left. 240231 is no real date, so the picker shows today, but without a focus change the
  // text is returned as it was.
  const std::vector<Case> cases = {
      {"240229", QDate(2024, 2, 29), [](TQZRDialogFrm& d) { leave(d.DateTimePicker); }, "240229"},
      {"240229", QDate(2024, 2, 29),
       [](TQZRDialogFrm& d) {
         d.DateTimePicker->setDate(QDate(2024, 3, 1));
         leave(d.DateTimePicker);
       },
       "240301"},
      {"", QDate(2024, 7, 14), [](TQZRDialogFrm& d) { leave(d.DateTimePicker); }, "240714"},
      {"240231", QDate(2024, 7, 14), [](TQZRDialogFrm&) {}, "240231"},  // not left: unchanged
  };
  for (const auto& c : cases) {
    TQZRDialogFrm dlg;
    dlg.SetDateMode(true);
    dlg.SetValue(c.value);
    QDate shown;
    const std::string result = answer(dlg, [&] {
      shown = dlg.DateTimePicker->date();
      c.user(dlg);
    });
    EXPECT_EQ(shown, c.shown) << c.value;
    EXPECT_EQ(result, c.result) << c.value;
  }
  testclock.set(nullptr);  // the system clock for the rest of the test
}

// A bool turns into the text TRUE, and that text turns back into true; "yes" does not count as
// true.
TEST(QZRDialogFrm, ValueConversions) {
  EXPECT_EQ(valuetext(TQZRDialogValue(true)), "TRUE");
  EXPECT_EQ(valuetext(TQZRDialogValue(std::string("x"))), "x");
  EXPECT_TRUE(valuebool(TQZRDialogValue(std::string("TRUE"))));
  EXPECT_FALSE(valuebool(TQZRDialogValue(std::string("yes"))));
}

TEST(QZRDialogFrm, SelectComboItemAddsOnlyWhenAsked) {
  QComboBox combo;
  combo.addItems({"Red", "Green"});
  // The match ignores case, so "green" selects the existing entry Green.
  selectcomboitem(&combo, "green", false);
  EXPECT_EQ(combo.currentIndex(), 1);
  // An unknown text without the add flag leaves both the selection and the list alone; with the
  // flag, below, it is added and selected.
  selectcomboitem(&combo, "Blue", false);
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(combo.count(), 2);
  selectcomboitem(&combo, "Blue", true);
  EXPECT_EQ(combo.currentText(), "Blue");
  EXPECT_EQ(combo.count(), 3);
  // A null combo must be accepted even when adding is asked for.
  selectcomboitem(nullptr, "x", true);
}

}  // namespace
