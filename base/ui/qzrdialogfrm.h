// The library's own message box and one-value input box: a white form with the icon of its
// dialog type, a bold title, a wrapped message, at most one input control (edit, password
// edit, check box, combo box, date picker or memo) and a row of buttons from a button set.
//
// The caller creates it without a parent, writes its properties, shows it through
// showoverform (over a dimmed overlay of the calling form), reads the result and Value, and
// deletes it. Controls stand at fixed places, as laid out below, and are named after their
// field (objectName), so tests and the language files can find them.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QPushButton>
#include <set>
#include <string>
#include <variant>

#include "platform/stringlist.h"

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Button kinds, in the order a set shows them, left to right.
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll,
                        mbYesToAll, mbHelp, mbClose };
using TMsgDlgButtons = std::set<TMsgDlgBtn>;

// Modal results.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrClose = 8;
constexpr int mrAll = 12;
constexpr int mrNoToAll = 13;
constexpr int mrYesToAll = 14;

// Name, caption and modal result of each button kind.
const char* buttonname(TMsgDlgBtn b);
const char* buttoncaption(TMsgDlgBtn b);
int buttonresult(TMsgDlgBtn b);

// The value shown and edited: text, or a Boolean in check mode ("yymmdd" text in date mode).
using TQZRDialogValue = std::variant<std::string, bool>;
std::string valuetext(const TQZRDialogValue& v);  // a Boolean as "TRUE" or "FALSE"
bool valuebool(const TQZRDialogValue& v);         // text through texttobool

class TQZRDialogFrm : public QDialog {
  Q_OBJECT
 public:
  // Client area of the stored layout.
  static constexpr int FormWidth = 656;
  static constexpr int FormHeight = 212;
  static constexpr int ButtonWidth = 80;
  static constexpr int ButtonHeight = 35;
  static constexpr int ButtonGap = 4;
  static constexpr int PanelHeight = 48;

  explicit TQZRDialogFrm(QWidget* parent = nullptr);
  ~TQZRDialogFrm() override;

  // Controls.
  QLabel* Image;
  QLabel* TitleLbl;
  QLabel* MessageLbl;
  QFrame* BottomPnl;
  QLineEdit* EditBox;
  QCheckBox* ChkBox;
  QComboBox* ComboBox;
  QDateEdit* DateTimePicker;
  QPlainTextEdit* Memo;

  // Properties, written before the dialog is shown.
  void SetDlgType(TMsgDlgType t);
  void SetMessageStr(const std::string& s);
  void SetTitleStr(const std::string& s);
  TMsgDlgButtons Buttons() const { return pButtonList; }
  void SetButtons(const TMsgDlgButtons& buttons);
  void SetDefaultBtn(TMsgDlgBtn b);
  // Each switches to its mode whatever is written (false too).
  void SetInputMode(bool on);
  void SetPasswordMode(bool on);
  void SetCheckMode(bool on);
  void SetComboMode(bool on);
  void SetDateMode(bool on);
  void SetMemoMode(bool on);
  void SetCheckCaption(const std::string& s);
  const TQZRDialogValue& Value() const { return pValue; }
  void SetValue(const TQZRDialogValue& v) { pValue = v; }
  const platform::StringList& Values() const { return pValues; }
  void SetValues(const platform::StringList& lines);
  bool AllowNewEntry() const { return pAllowNewEntry; }
  void SetAllowNewEntry(bool on) { pAllowNewEntry = on; }

  // The buttons built by SetButtons, left to right.
  const QList<QPushButton*>& buttons() const { return buttons_; }
  QPushButton* button(TMsgDlgBtn b) const;

  // Closing with the window's close box or Escape gives Cancel.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ButtonClick();
  void placemessage();
  void movecontrolsbelowmessage();
  void placeatedit(QWidget* w);
  void fittomessage();
  void applyanchors();

  TMsgDlgButtons pButtonList;
  TQZRDialogValue pValue = std::string();
  platform::StringList pValues;
  bool pAllowNewEntry = false;
  bool settingup_ = false;
  QList<QPushButton*> buttons_;
  int titlerightgap_;
};

// Selects the combo box item equal to the text (ignoring case); when there is none and
// addmissing is set, appends the text and selects it; otherwise leaves the selection.
void selectcomboitem(QComboBox* combo, const std::string& text, bool addmissing);
