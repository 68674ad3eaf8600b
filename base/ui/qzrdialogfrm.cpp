/*
 * Builds a message or one-value input dialog, keeps its parts in place as texts and size change,
 * and turns the user's action into a modal result. The mode setters choose which input control is
 * visible; showEvent then copies pValue into that control and makes the form tall enough. From
 * there the controls' signals write the user's changes back to pValue, which the caller reads
 * after closing. Texts may be set before or after the mode, because hidden controls are moved too,
 * but SetButtons must come before SetDefaultBtn, which searches the buttons already built.
 */
#include "base/ui/qzrdialogfrm.h"

#include <QApplication>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyle>
#include <algorithm>
#include <array>

#include "base/QZRLib.h"
#include "base/ui/blockfrm.h"

namespace {

// The name becomes the push button's objectName, by which button() and ButtonClick find it again;
// an ampersand in the caption marks the shortcut key.
struct ButtonDefn {
  TMsgDlgBtn kind;
  const char* name;
  const char* caption;
  int result;
};

// In the order a set shows its members.
constexpr std::array<ButtonDefn, 12> ButtonTable{{
    {TMsgDlgBtn::mbYes, "Yes", "&Yes", mrYes},
    {TMsgDlgBtn::mbNo, "No", "&No", mrNo},
    {TMsgDlgBtn::mbOK, "OK", "OK", mrOk},
    {TMsgDlgBtn::mbCancel, "Cancel", "Cancel", mrCancel},
    {TMsgDlgBtn::mbAbort, "Abort", "&Abort", mrAbort},
    {TMsgDlgBtn::mbRetry, "Retry", "&Retry", mrRetry},
    {TMsgDlgBtn::mbIgnore, "Ignore", "&Ignore", mrIgnore},
    {TMsgDlgBtn::mbAll, "All", "&All", mrAll},
    {TMsgDlgBtn::mbNoToAll, "NoToAll", "N&o to All", mrNoToAll},
    {TMsgDlgBtn::mbYesToAll, "YesToAll", "Yes to &All", mrYesToAll},
    {TMsgDlgBtn::mbHelp, "Help", "&Help", mrNone},
    {TMsgDlgBtn::mbClose, "Close", "&Close", mrClose},
}};

// The enum value is used directly as the index, so the rows must stand in the order of TMsgDlgBtn.
// mbCancel is 3 and picks the fourth row, with result mrCancel (2); a row inserted out of order
// would give buttons each other's captions and results.
const ButtonDefn& defn(TMsgDlgBtn b) { return ButtonTable[static_cast<std::size_t>(b)]; }

const QColor FormColour(Qt::white);
const QColor InputColour(255, 253, 210);

QString q(const std::string& s) { return QString::fromStdString(s); }

// Changes only the background role of the palette, so text and button colours stay as they were.
void setcolour(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// Carries the calendar day only; a time of day in the value is dropped.
QDate toqdate(TDateTime d) {
  int y, m, dd;
  platform::decodedate(d, y, m, dd);
  return QDate(y, m, dd);
}

TDateTime fromqdate(const QDate& d) { return platform::encodedate(d.year(), d.month(), d.day()); }

}  // namespace

const char* buttonname(TMsgDlgBtn b) { return defn(b).name; }
const char* buttoncaption(TMsgDlgBtn b) { return defn(b).caption; }
int buttonresult(TMsgDlgBtn b) { return defn(b).result; }

// The variant holds either a bool or a string, so once the bool test fails the string can be
// fetched without a check.
std::string valuetext(const TQZRDialogValue& v) {
  if (const bool* b = std::get_if<bool>(&v)) return booltotext(*b);
  return std::get<std::string>(v);
}

bool valuebool(const TQZRDialogValue& v) {
  if (const bool* b = std::get_if<bool>(&v)) return *b;
  return texttobool(std::get<std::string>(v));
}

// Every control is a child of the form, so Qt deletes them with it. The input controls are hidden
// explicitly, because isHidden() is what later tells which mode was chosen; isVisible() would be
// false for all of them until the form is on screen.
TQZRDialogFrm::TQZRDialogFrm(QWidget* parent)
    : QDialog(parent),
      Image(new QLabel(this)),
      TitleLbl(new QLabel(this)),
      MessageLbl(new QLabel(this)),
      BottomPnl(new QFrame(this)),
      EditBox(new QLineEdit(this)),
      ChkBox(new QCheckBox(this)),
      ComboBox(new QComboBox(this)),
      DateTimePicker(new QDateEdit(this)),
      Memo(new QPlainTextEdit(this)) {
  setObjectName("QZRDialogFrm");
  setFont(QFont("Tahoma", 8));
  setcolour(this, FormColour);
  resize(FormWidth, FormHeight);

  Image->setObjectName("Image");
  Image->setGeometry(22, 35, 32, 32);

  TitleLbl->setObjectName("TitleLbl");
  TitleLbl->setGeometry(67, 16, 570, 45);
  TitleLbl->setWordWrap(true);
  TitleLbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont titlefont("Tahoma", 11);
  titlefont.setBold(true);
  TitleLbl->setFont(titlefont);
  // The title ends at 67 + 570 = 637, which leaves 656 - 637 = 19 pixels on its right.
  // applyanchors keeps this gap, so a form 756 wide gets a title of 756 - 67 - 19 = 670.
  titlerightgap_ = FormWidth - (67 + 570);

  MessageLbl->setObjectName("MessageLbl");
  MessageLbl->setWordWrap(true);
  MessageLbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  MessageLbl->setFont(QFont("Tahoma", 10));
  MessageLbl->setGeometry(10, 67, FormWidth - 50 - 10, 0);

  BottomPnl->setObjectName("BottomPnl");
  BottomPnl->setFrameShape(QFrame::NoFrame);
  BottomPnl->setGeometry(0, FormHeight - PanelHeight, FormWidth, PanelHeight);

  EditBox->setObjectName("EditBox");
  EditBox->setGeometry(67, 67, 521, EditBox->sizeHint().height());
  EditBox->hide();
  ChkBox->setObjectName("ChkBox");
  ChkBox->setGeometry(67, 94, 521, ChkBox->sizeHint().height());
  ChkBox->hide();
  ComboBox->setObjectName("ComboBox");
  ComboBox->setGeometry(67, 117, 518, ComboBox->sizeHint().height());
  ComboBox->hide();
  DateTimePicker->setObjectName("DateTimePicker");
  DateTimePicker->setGeometry(598, 94, 186, DateTimePicker->sizeHint().height());
  DateTimePicker->setCalendarPopup(true);
  DateTimePicker->hide();
  Memo->setObjectName("Memo");
  Memo->setGeometry(0, 0, 522, 89);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->hide();

  connect(EditBox, &QLineEdit::textChanged, this, [this](const QString& t) { pValue = t.toStdString(); });
  connect(Memo, &QPlainTextEdit::textChanged, this,
          [this] { pValue = Memo->toPlainText().toStdString(); });
  // Handles both picking an entry and typing text. The settingup_ test keeps the signals fired
  // while showEvent fills the list from overwriting the caller's value.
  const auto combochange = [this](const QString& t) {
    if (!settingup_) pValue = t.toStdString();
  };
  connect(ComboBox, &QComboBox::currentTextChanged, this, combochange);
  connect(ComboBox, &QComboBox::editTextChanged, this, combochange);
  // Stores a bool, so after a toggle the value is no longer text.
  connect(ChkBox, &QCheckBox::toggled, this, [this](bool checked) { pValue = checked; });
  // Written when the user finishes editing, not on each keystroke, so half-typed dates do not
  // reach pValue.
  connect(DateTimePicker, &QDateEdit::editingFinished, this,
          [this] { pValue = datetoyymmdd(fromqdate(DateTimePicker->date())); });
}

TQZRDialogFrm::~TQZRDialogFrm() = default;

// The warning icon is the starting choice, so mtWarning and mtCustom both show it.
void TQZRDialogFrm::SetDlgType(TMsgDlgType t) {
  QStyle::StandardPixmap icon = QStyle::SP_MessageBoxWarning;
  switch (t) {
    case TMsgDlgType::mtError: icon = QStyle::SP_MessageBoxCritical; break;
    case TMsgDlgType::mtInformation: icon = QStyle::SP_MessageBoxInformation; break;
    case TMsgDlgType::mtConfirmation: icon = QStyle::SP_MessageBoxQuestion; break;
    default: break;
  }
  Image->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(32, 32));
}

void TQZRDialogFrm::SetMessageStr(const std::string& s) {
  MessageLbl->setText(q(s));
  placemessage();
}

void TQZRDialogFrm::SetTitleStr(const std::string& s) {
  TitleLbl->setText(q(s));
  if (TitleLbl->width() > width() - TitleLbl->x()) {
    int wanted = TitleLbl->width() + TitleLbl->x() + 10;
    if (QWidget* mainwin = mainform()) wanted = std::min(wanted, mainwin->width());
    resize(wanted, height());
    applyanchors();
  }
  placemessage();
}

// Ten pixels below the title and at its left, as wide as the form less 50; the label keeps
// the height its wrapped text needs at that width.
void TQZRDialogFrm::placemessage() {
  // With the stored layout the message lands at x 67, y 16 + 45 + 10 = 71, and is 656 - 50 - 67 =
  // 539 wide.
  MessageLbl->move(TitleLbl->x(), TitleLbl->y() + TitleLbl->height() + 10);
  const int w = width() - 50 - MessageLbl->x();
  // An empty message takes no height, so it pushes the controls down no further than its own top.
  MessageLbl->resize(w, MessageLbl->text().isEmpty() ? 0 : MessageLbl->heightForWidth(w));
  movecontrolsbelowmessage();
}

void TQZRDialogFrm::movecontrolsbelowmessage() {
  const int line = MessageLbl->y() + MessageLbl->height() + 1;
  for (QWidget* w : {static_cast<QWidget*>(EditBox), static_cast<QWidget*>(ChkBox),
                     static_cast<QWidget*>(ComboBox), static_cast<QWidget*>(DateTimePicker),
                     static_cast<QWidget*>(Memo)})
    if (w->y() < line) w->move(w->x(), line);
}

// Replaces the whole row. The list is emptied before applyanchors runs, since that walks buttons_
// and would otherwise touch deleted buttons; applyanchors in turn gives the panel the form's
// current width, from which the positions are counted.
void TQZRDialogFrm::SetButtons(const TMsgDlgButtons& buttons) {
  for (QPushButton* b : buttons_) delete b;
  buttons_.clear();
  pButtonList = buttons;
  applyanchors();
  // Finds the left end of the row by stepping back one button and gap per member. On a panel 656
  // wide, Yes and No start at 636 - 2 * 84 = 468, so Yes stands at 468 and No at 552.
  int x = BottomPnl->width() - 20;
  for (std::size_t i = 0; i < buttons.size(); ++i) x -= ButtonWidth + ButtonGap;
  // The set iterates in enum order, so the order in which the caller added the kinds does not
  // matter.
  for (TMsgDlgBtn kind : buttons) {
    auto* b = new QPushButton(buttoncaption(kind), BottomPnl);
    b->setObjectName(buttonname(kind));
    b->setGeometry(x, (PanelHeight - ButtonHeight) / 2, ButtonWidth, ButtonHeight);
    // Anchored to the panel's right edge.
    b->setProperty("rightgap", BottomPnl->width() - x);
    x += b->width() + ButtonGap;
    // Needed when the form is already on screen: Qt does not show a child that is added to a
    // visible parent.
    b->show();
    connect(b, &QPushButton::clicked, this, &TQZRDialogFrm::ButtonClick);
    buttons_.append(b);
  }
}

// Null when the kind is not in the current button set.
QPushButton* TQZRDialogFrm::button(TMsgDlgBtn b) const {
  for (QPushButton* p : buttons_)
    if (p->objectName() == buttonname(b)) return p;
  return nullptr;
}

// Clears the old default first, so a kind that is not in the set leaves no button marked.
void TQZRDialogFrm::SetDefaultBtn(TMsgDlgBtn b) {
  for (QPushButton* p : buttons_) p->setDefault(false);
  if (QPushButton* p = button(b)) {
    p->setDefault(true);
    // With the edit box in use the focus stays there, so the user can type at once and press Enter
    // for the default button.
    if (EditBox->isHidden()) p->setFocus();
  }
}

// Finds the kind through the sender's objectName, so renaming a button after SetButtons would
// leave it without effect. A click on Retry matches its row and closes with mrRetry (4).
void TQZRDialogFrm::ButtonClick() {
  const QString name = sender() ? sender()->objectName() : QString();
  for (const ButtonDefn& d : ButtonTable)
    if (name == d.name) {
      // Help has no result: the dialog stays open.
      if (d.result != mrNone) done(d.result);
      return;
    }
}

// QDialog's own reject would close with 0, which equals mrNone here; mrCancel is given even when
// the set has no Cancel button.
void TQZRDialogFrm::reject() { done(mrCancel); }

// The edit box marks the place of the input control, even while it is hidden.
void TQZRDialogFrm::placeatedit(QWidget* w) { w->move(EditBox->pos()); }

void TQZRDialogFrm::SetInputMode(bool) {
  EditBox->show();
  ChkBox->hide();
  ComboBox->hide();
  DateTimePicker->hide();
  Memo->hide();
  setcolour(this, InputColour);
  EditBox->setFocus();
}

void TQZRDialogFrm::SetPasswordMode(bool) {
  EditBox->show();
  // Only the display is masked; textChanged still delivers the real text to pValue.
  EditBox->setEchoMode(QLineEdit::Password);
  EditBox->setStyleSheet("lineedit-password-character: 42");  // "*"
  ChkBox->hide();
  ComboBox->hide();
  DateTimePicker->hide();
  Memo->hide();
}

void TQZRDialogFrm::SetCheckMode(bool) {
  EditBox->hide();
  placeatedit(ChkBox);
  ChkBox->show();
  DateTimePicker->hide();
  Memo->hide();
}

void TQZRDialogFrm::SetComboMode(bool) {
  EditBox->hide();
  placeatedit(ComboBox);
  ComboBox->show();
  DateTimePicker->hide();
  Memo->hide();
}

void TQZRDialogFrm::SetDateMode(bool) {
  EditBox->hide();
  ChkBox->hide();
  ComboBox->hide();
  placeatedit(DateTimePicker);
  DateTimePicker->show();
  Memo->hide();
}

void TQZRDialogFrm::SetMemoMode(bool) {
  EditBox->hide();
  ChkBox->hide();
  ComboBox->hide();
  DateTimePicker->hide();
  placeatedit(Memo);
  Memo->show();
}

void TQZRDialogFrm::SetCheckCaption(const std::string& s) { ChkBox->setText(q(s)); }

// Replaces the earlier lines. They reach the combo box when the dialog is next shown.
void TQZRDialogFrm::SetValues(const platform::StringList& lines) {
  pValues.Clear();
  pValues.AddStrings(lines);
}

// Runs on each show and loads the visible control from pValue, so Value, Values and the mode can
// be written in any order beforehand. The fit comes last, when the message and the control have
// their final places.
void TQZRDialogFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Without a title the message moves up into the title's place, from y 71 to 16 in the stored
  // layout.
  if (TitleLbl->text().isEmpty()) MessageLbl->move(MessageLbl->x(), TitleLbl->y());
  if (!ChkBox->isHidden()) {
    ChkBox->setChecked(valuebool(pValue));
    // setChecked fires no signal when the state does not change, so an unticked box would leave
    // the value as text; this makes it a bool in either case.
    pValue = ChkBox->isChecked();
    ChkBox->setFocus();
  }
  if (!EditBox->isHidden()) {
    // setText fires textChanged, which writes the text back to pValue; a Boolean given in this
    // mode thus becomes text.
    EditBox->setText(q(valuetext(pValue)));
    EditBox->setFocus();
  }
  if (!Memo->isHidden()) {
    Memo->setPlainText(q(valuetext(pValue)));
    Memo->setFocus();
  }
  if (!ComboBox->isHidden()) {
    // Filling the box is not a change by the user: the value stays as given.
    settingup_ = true;
    // The value is matched without regard to case and appended when the list lacks it. With
    // entries Red and Blue, "blue" selects Blue while pValue stays "blue", and "Green" becomes a
    // third entry.
    const std::string value = valuetext(pValue);
    ComboBox->setEditable(false);
    ComboBox->clear();
    for (const std::string& line : pValues) ComboBox->addItem(q(line));
    if (!value.empty() || pValues.Empty()) {
      selectcomboitem(ComboBox, value, true);
    } else {
      // The first entry is shown; the value stays empty until the user picks one.
      ComboBox->setCurrentIndex(0);
    }
    ComboBox->setEditable(true);
    // With nothing to show, the box stays editable even when new entries are not allowed, so with
    // an empty list the user can still type a value.
    if (ComboBox->currentText().isEmpty()) {
      ComboBox->setCurrentIndex(0);
      pValue = ComboBox->itemText(0).toStdString();
    } else if (!pAllowNewEntry) {
      ComboBox->setEditable(false);
    }
    settingup_ = false;
    ComboBox->setFocus();
  }
  if (!DateTimePicker->isHidden()) {
    // setDate does not fire editingFinished, so pValue keeps the given text unless the user edits
    // the date.
    DateTimePicker->setDate(toqdate(yymmddtodate(valuetext(pValue))));
    DateTimePicker->setFocus();
  }
  fittomessage();
}

// Taller when the message (or the input control below it) reaches into the button panel: the
// whole message, the control and the panel fit, with 10 pixels to spare.
void TQZRDialogFrm::fittomessage() {
  // Only ever makes the form taller. A message at 71 that is 120 high ends at 191 and needs 191 +
  // 10 + 48 = 249, so the stored height of 212 grows to 249.
  int bottom = MessageLbl->y() + MessageLbl->height();
  for (QWidget* w : {static_cast<QWidget*>(EditBox), static_cast<QWidget*>(ChkBox),
                     static_cast<QWidget*>(ComboBox), static_cast<QWidget*>(DateTimePicker),
                     static_cast<QWidget*>(Memo)})
    if (!w->isHidden()) bottom = std::max(bottom, w->y() + w->height());
  const int needed = bottom + 10 + BottomPnl->height();
  if (needed > height()) {
    resize(width(), needed);
    applyanchors();
  }
}

// Qt holds back the resize event of a hidden window until it is shown, so code that depends on the
// new size before then calls applyanchors itself.
void TQZRDialogFrm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  applyanchors();
}

void TQZRDialogFrm::applyanchors() {
  // Anchors of the stored layout: the title and message stretch with the form, the panel
  // stays at the bottom and its buttons keep their distance from its right edge.
  TitleLbl->resize(std::max(0, width() - TitleLbl->x() - titlerightgap_), TitleLbl->height());
  // The wrapped height depends on the width, so both are worked out again; the lower bound of 0
  // covers a form narrower than its margins.
  const int w = std::max(0, width() - 50 - MessageLbl->x());
  MessageLbl->resize(w, MessageLbl->text().isEmpty() ? 0 : MessageLbl->heightForWidth(w));
  BottomPnl->setGeometry(0, height() - BottomPnl->height(), width(), BottomPnl->height());
  // Each button was given its rightgap when built: one at 468 on a panel 656 wide has 188, and
  // moves to 568 when the panel becomes 756 wide.
  for (QPushButton* b : buttons_)
    b->move(BottomPnl->width() - b->property("rightgap").toInt(), b->y());
}

// A null combo box is ignored.
void selectcomboitem(QComboBox* combo, const std::string& text, bool addmissing) {
  if (!combo) return;
  const QString t = q(text);
  // MatchFixedString compares the whole text and ignores case, so part of an entry does not match.
  int index = combo->findText(t, Qt::MatchFixedString);
  if (index < 0 && addmissing) {
    combo->addItem(t);
    index = combo->count() - 1;
  }
  if (index >= 0) combo->setCurrentIndex(index);
}
