/*
 * Shows a borderless window over a calling form and runs something modal on it. For a sub form,
 * the window covers the caller, and a timer started by the show event runs the sub form in a
 * nested loop and closes the cover with its result. For a panel, the window holds copies of the
 * panel's controls, and closing it writes their values back by object name. Localform tells the
 * two modes apart in the timer and closing steps. The free functions that copy controls and values
 * work recursively through group boxes.
 */
#include "base/ui/blockfrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextEdit>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "base/ui/labelededit.h"
#include "base/ui/radiogroup.h"
#include "base/caughtexception.h"

namespace {

// The guarded pointer turns null when the form is destroyed, so mainform then falls back to its
// search instead of returning a dangling pointer.
QPointer<QWidget>& namedmainform() {
  static QPointer<QWidget> form;
  return form;
}

void setcolour(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
  // A child widget does not paint its own palette background by default, so without this the
  // colour would not show on AP.
  w->setAutoFillBackground(true);
}

const QColor SkyBlue(166, 202, 240);
const QColor MedGray(160, 160, 164);

// Halves to the even neighbour.
int halfeven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

// The form named by setmainform wins even while hidden. Otherwise the first visible top-level
// window that is not a dialog is taken, which keeps overlays such as TBlockFrm from being picked;
// the result may be null.
QWidget* mainform() {
  if (namedmainform()) return namedmainform();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !qobject_cast<QDialog*>(w)) return w;
  return nullptr;
}

void setmainform(QWidget* form) { namedmainform() = form; }

TBlockFrm::TBlockFrm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), Timer(new QTimer(this)), AP(new QFrame(this)) {
  setObjectName("BlockFrm");
  setFont(QFont("Tahoma", 8));
  setcolour(this, SkyBlue);
  setWindowOpacity(150.0 / 255.0);
  AP->setObjectName("AP");
  setcolour(AP, MedGray);
  AP->setGeometry(0, 0, 185, 41);
  AP->hide();
  // One shot per showing: a repeating timer could fire again inside the sub form's nested event
  // loop.
  Timer->setObjectName("Timer");
  Timer->setInterval(1);
  Timer->setSingleShot(true);
  connect(Timer, &QTimer::timeout, this, &TBlockFrm::TimerTimer);
}

// The form's outer rectangle on the screen (frame included for a window).
QRect TBlockFrm::outergeometry(QWidget* form) const {
  if (form->isWindow()) return form->frameGeometry();
  // A child widget's own position is relative to its parent, so its corner is converted to screen
  // coordinates to match the window case.
  return QRect(form->mapToGlobal(QPoint(0, 0)), form->size());
}

// Over the calling form's client area: the frame width and the caption height are what the
// window manager puts around the client area (nothing when it reports none).
void TBlockFrm::cover(QWidget* form) {
  const QRect outer = outergeometry(form);
  framewidth_ = 0;
  captionheight_ = 0;
  if (form->isWindow()) {
    // With the outer frame at (100, 100) sized 816 by 638 and the client area starting at (108,
    // 130), the frame width is 8 and the caption height 30, giving a cover of 800 by 600. The
    // bottom border is taken to be as wide as the side one.
    framewidth_ = std::max(0, form->geometry().x() - outer.x());
    captionheight_ = std::max(0, form->geometry().y() - outer.y());
  }
  setGeometry(outer.x() + framewidth_, outer.y() + captionheight_, outer.width() - 2 * framewidth_,
              outer.height() - captionheight_ - framewidth_);
}

// Blocks until the sub form has closed and returns the sub form's result. A missing form or an
// exception gives 2, the same code as a cancelled overlay, so callers cannot tell these apart.
int TBlockFrm::ShowForm(QWidget* aCallingForm, QDialog* aSubForm) {
  try {
    if (!aCallingForm || !aSubForm) return 2;
    Localform = false;
    raise();
    setWindowOpacity(Opacity);
    cover(aCallingForm);
    QRect r = geometry();
    r.setHeight(std::max(r.height(), MinHeight));
    r.setWidth(std::max(r.width(), MinWidth));
    // Kept on the calling form's screen.
    if (QScreen* screen = aCallingForm->screen()) {
      const QRect monitor = screen->geometry();
      if (r.left() < monitor.left() || r.left() > monitor.left() + r.width()) r.moveLeft(monitor.left());
      if (r.top() < monitor.top() || r.top() > monitor.top() + r.height()) r.moveTop(monitor.top());
    }
    setGeometry(r);
    // Both must be set before exec, since the timer handler reads them once the event loop runs.
    pCallingForm = aCallingForm;
    pSubForm = aSubForm;
    raise();
    return exec();
  } catch (...) {
    logcaughtexception("Form display");
    return 2;
  }
}

// Runs a copy of aPanel as a modal window at an offset from the calling form's outer corner; the
// vertical offset comes before the horizontal one. subPanel receives AP even when the call returns
// 2. The original panel keeps its old values until the window closes.
int TBlockFrm::ShowPanel(QWidget* aCallingForm, QWidget* aPanel, QWidget*& subPanel, int y, int x,
                         const panelhandlers& handlers) {
  try {
    subPanel = AP;
    if (!aCallingForm || !aPanel) return 2;
    setWindowOpacity(1.0);
    Localform = true;
    cover(aCallingForm);
    pCallingForm = aCallingForm;
    pCallingPanel = aPanel;
    // A margin of 5 pixels on each side lets the blue window show as a border: a panel of 300 by
    // 200 gives a window of 310 by 210.
    AP->setGeometry(5, 5, aPanel->width(), aPanel->height());
    setcolour(AP, aPanel->palette().color(QPalette::Window));
    AP->show();
    const QRect outer = outergeometry(aCallingForm);
    setGeometry(outer.x() + x, outer.y() + y, aPanel->width() + 10, aPanel->height() + 10);
    // Copied before exec, so the controls and whatever the handlers attach are ready when the
    // window appears.
    copypanelcontrols(aPanel, AP, handlers);
    return exec();
  } catch (...) {
    logcaughtexception("Panel display");
    return 2;
  }
}

void TBlockFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The sub form cannot be run from here, because exec shows the window before entering its event
  // loop; the timer postpones it until that loop is running.
  Timer->start();
}

// Runs the sub form centred on the cover, then ends the cover's own exec. In panel mode the timer
// fires as well, and the handler returns without doing anything.
void TBlockFrm::TimerTimer() {
  Timer->stop();
  if (Localform || !pSubForm || !pCallingForm) return;
  int result = 2;
  QWidget* const formerparent = pSubForm->parentWidget();
  try {
    // The sub form belongs to the calling form's parent while it is shown (normally none).
    QWidget* const callingparent = pCallingForm->parentWidget();
    // The present flags are passed along because setParent without them would turn the dialog into
    // an embedded child widget.
    if (callingparent && !formerparent) pSubForm->setParent(callingparent, pSubForm->windowFlags());
    const QRect calling = outergeometry(pCallingForm);
    int w = pSubForm->width();
    int h = pSubForm->height();
    // A sub form larger than the caller is cut to 50 pixels less: 800 wide over a caller of 600
    // becomes 550. One of equal or smaller size keeps its own.
    if (calling.width() < w) w = calling.width() - 50;
    if (calling.height() < h) h = calling.height() - 50;
    // Without border first: changing the flags keeps the outer size of a framed window.
    pSubForm->setWindowFlags(pSubForm->windowFlags() | Qt::FramelessWindowHint);
    pSubForm->resize(w, h);
    // For a caller at y 100 with a caption of 30, a cover 600 high and a sub form 400 high, top is
    // 100 + 30 + 100 = 230. Exact halves go to the even number, so 2.5 becomes 2.
    const int top = calling.y() + captionheight_ + halfeven(height() / 2.0 - h / 2.0);
    const int left = calling.x() + framewidth_ + halfeven(width() / 2.0 - w / 2.0);
    pSubForm->move(left, top);
    result = pSubForm->exec();
  } catch (...) {
    logcaughtexception("Form display");
    result = 2;
  }
  // Restores the former parent after a failure too; otherwise the caller's parent would go on
  // owning the sub form and delete it with itself.
  if (pSubForm->parentWidget() != formerparent) pSubForm->setParent(formerparent, pSubForm->windowFlags());
  // Without this call the cover would stay open and ShowForm would never return.
  done(result);
}

// Common exit of both modes. In panel mode the values go back for every result, 2 included, so a
// caller must not take a cancel to mean the panel is unchanged. A failing copy is logged and the
// window still closes.
void TBlockFrm::done(int r) {
  if (Localform && pCallingPanel) {
    try {
      copypanelvalues(AP, pCallingPanel);
    } catch (...) {
      logcaughtexception("Panel values");
    }
  }
  QDialog::done(r);
}

// Escape and closing the window arrive here; they yield 2 instead of Qt's usual 0.
void TBlockFrm::reject() { done(2); }

// Without an owner the sub form is not shown at all and the result is 0. The cover lives only for
// this call, and the sub form is never made its child, so it outlives the cover.
int showoverform(QWidget* ownerform, QDialog* subform) {
  if (!ownerform) return 0;
  TBlockFrm overlay(ownerform);
  return overlay.ShowForm(ownerform, subform);
}

// ---- Copying a panel's controls ---------------------------------------------------------------

namespace {

bool issublabel(const QWidget* w) { return w->objectName().compare("sublabel", Qt::CaseInsensitive) == 0; }

std::vector<QWidget*> childcontrols(QWidget* parent) {
  // Direct children only: the contents of group boxes are reached by recursion, which keeps each
  // control's geometry relative to the right parent.
  const QList<QWidget*> list = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  return std::vector<QWidget*>(list.begin(), list.end());
}

void copytreeitems(const QTreeWidget* from, QTreeWidget* to) {
  to->clear();
  to->setColumnCount(from->columnCount());
  if (QTreeWidgetItem* header = from->headerItem()) to->setHeaderItem(header->clone());
  // An item can belong to one tree only, so it is cloned; the clone brings its child items along.
  for (int i = 0; i < from->topLevelItemCount(); ++i) to->addTopLevelItem(from->topLevelItem(i)->clone());
  for (int c = 0; c < from->columnCount(); ++c) to->setColumnWidth(c, from->columnWidth(c));
  const QModelIndex current = from->currentIndex();
  if (current.isValid()) to->setCurrentItem(to->topLevelItem(current.row()));
}

void copylistitems(const QListWidget* from, QListWidget* to) {
  to->clear();
  for (int i = 0; i < from->count(); ++i) to->addItem(from->item(i)->clone());
  to->setCurrentRow(from->currentRow());
}

// A new control of the source's class with its values; null for a class that is not copied.
QWidget* newcontrol(QWidget* source, QWidget* target) {
  if (auto* s = qobject_cast<LabeledEdit*>(source)) {
    auto* c = new LabeledEdit(s->label()->text(), target);
    c->setText(s->text());
    c->edit()->setReadOnly(s->edit()->isReadOnly());
    return c;
  }
  // Tested before QGroupBox so that a RadioGroup is rebuilt from its items rather than as a plain
  // box.
  if (auto* s = qobject_cast<RadioGroup*>(source)) {
    auto* c = new RadioGroup(s->title(), target);
    c->setItems(s->items());
    c->setItemIndex(s->itemIndex());
    return c;
  }
  if (auto* s = qobject_cast<QGroupBox*>(source)) {
    auto* c = new QGroupBox(s->title(), target);
    c->setCheckable(s->isCheckable());
    c->setChecked(s->isChecked());
    return c;
  }
  if (auto* s = qobject_cast<QLabel*>(source)) {
    QLabel* c = qobject_cast<ClickLabel*>(source) ? new ClickLabel(target) : new QLabel(target);
    c->setText(s->text());
    c->setAlignment(s->alignment());
    c->setWordWrap(s->wordWrap());
    return c;
  }
  if (auto* s = qobject_cast<QCheckBox*>(source)) {
    auto* c = new QCheckBox(s->text(), target);
    c->setTristate(s->isTristate());
    c->setCheckState(s->checkState());
    return c;
  }
  if (auto* s = qobject_cast<QRadioButton*>(source)) {
    auto* c = new QRadioButton(s->text(), target);
    // Set before the check mark, because checking an auto-exclusive button clears its exclusive
    // siblings.
    c->setAutoExclusive(s->autoExclusive());
    c->setChecked(s->isChecked());
    return c;
  }
  if (auto* s = qobject_cast<QPushButton*>(source)) {
    auto* c = new QPushButton(s->text(), target);
    c->setDefault(s->isDefault());
    return c;
  }
  if (auto* s = qobject_cast<QLineEdit*>(source)) {
    auto* c = new QLineEdit(s->text(), target);
    c->setEchoMode(s->echoMode());
    c->setReadOnly(s->isReadOnly());
    c->setMaxLength(s->maxLength());
    return c;
  }
  if (auto* s = qobject_cast<QPlainTextEdit*>(source)) {
    auto* c = new QPlainTextEdit(s->toPlainText(), target);
    c->setReadOnly(s->isReadOnly());
    c->setLineWrapMode(s->lineWrapMode());
    return c;
  }
  if (auto* s = qobject_cast<QTextEdit*>(source)) {
    auto* c = new QTextEdit(target);
    c->setHtml(s->toHtml());
    c->setReadOnly(s->isReadOnly());
    return c;
  }
  if (auto* s = qobject_cast<QDateEdit*>(source)) {
    auto* c = new QDateEdit(s->date(), target);
    c->setDisplayFormat(s->displayFormat());
    c->setCalendarPopup(s->calendarPopup());
    return c;
  }
  if (auto* s = qobject_cast<QComboBox*>(source)) {
    auto* c = new QComboBox(target);
    for (int i = 0; i < s->count(); ++i) c->addItem(s->itemText(i), s->itemData(i));
    c->setEditable(s->isEditable());
    c->setCurrentIndex(s->currentIndex());
    // Typed text may match no item, and setting the index overwrites the edit field, so the text
    // goes in last.
    if (s->isEditable()) c->setEditText(s->currentText());
    return c;
  }
  if (auto* s = qobject_cast<QTreeWidget*>(source)) {
    auto* c = new QTreeWidget(target);
    c->setRootIsDecorated(s->rootIsDecorated());
    c->setSelectionMode(s->selectionMode());
    copytreeitems(s, c);
    return c;
  }
  if (auto* s = qobject_cast<QListWidget*>(source)) {
    auto* c = new QListWidget(target);
    c->setSelectionMode(s->selectionMode());
    copylistitems(s, c);
    return c;
  }
  return nullptr;
}

// The widget that takes the focus for a control (a labelled edit's edit).
QWidget* focustarget(QWidget* w) {
  if (auto* e = qobject_cast<LabeledEdit*>(w)) return e->edit();
  return w;
}

// Position of a control in its window's tab chain (its first focusable part).
int tabposition(QWidget* control, const std::vector<QWidget*>& chain) {
  for (std::size_t i = 0; i < chain.size(); ++i)
    if (chain[i] == control || control->isAncestorOf(chain[i])) return static_cast<int>(i);
  // A control outside the chain sorts behind those found in it.
  return static_cast<int>(chain.size());
}

std::vector<QWidget*> focuschain(QWidget* start) {
  std::vector<QWidget*> chain;
  // Qt's focus chain is a ring, so the walk ends on returning to start, which is itself left out.
  // The size check ends a walk that never gets back there.
  for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
    chain.push_back(w);
    if (chain.size() > 10000) break;
  }
  return chain;
}

}  // namespace

// Builds copies of the direct children of source inside target, which becomes their parent and
// owner. Classes that newcontrol does not know are skipped together with their contents. Signal
// connections are not copied; handlers gets each source and copy pair, including those in nested
// groups.
void copypanelcontrols(QWidget* source, QWidget* target, const panelhandlers& handlers) {
  const std::vector<QWidget*> sources = childcontrols(source);
  std::vector<std::pair<QWidget*, QWidget*>> copied;  // source, copy
  for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
    QWidget* s = *it;
    if (issublabel(s)) continue;
    QWidget* c = newcontrol(s, target);
    if (!c) continue;
    c->setObjectName(s->objectName());
    c->setGeometry(s->geometry());
    c->setEnabled(s->isEnabled());
    c->setToolTip(s->toolTip());
    c->setFont(s->font());
    c->setFocusPolicy(s->focusPolicy());
    for (const QByteArray& name : s->dynamicPropertyNames()) c->setProperty(name.constData(), s->property(name.constData()));
    // isHidden is asked because isVisible would also be false for a control whose panel is merely
    // not showing at the moment.
    c->setVisible(!s->isHidden());
    // Called after the properties are set, so these steps do not overwrite what it changes on the
    // copy; a group's children are not copied yet at this point.
    if (handlers) handlers(s, c);
    // A RadioGroup is left out because its buttons were already made from its items.
    if (qobject_cast<QGroupBox*>(s) && !qobject_cast<RadioGroup*>(s)) copypanelcontrols(s, c, handlers);
    copied.emplace_back(s, c);
  }
  // The copies take the tab order of their sources.
  const std::vector<QWidget*> chain = focuschain(source);
  std::sort(copied.begin(), copied.end(), [&chain](const auto& a, const auto& b) {
    return tabposition(a.first, chain) < tabposition(b.first, chain);
  });
  QWidget* previous = nullptr;
  for (const auto& [s, c] : copied) {
    QWidget* f = focustarget(c);
    // Skipped without becoming previous, so the controls on either side are linked directly to
    // each other.
    if (f->focusPolicy() == Qt::NoFocus) continue;
    if (previous) QWidget::setTabOrder(previous, f);
    previous = f;
  }
}

namespace {

// Transfers the value when both widgets are of the same kind and otherwise leaves the target
// alone. Like newcontrol, it tests RadioGroup ahead of QGroupBox.
void copyvalue(QWidget* from, QWidget* to) {
  if (auto* f = qobject_cast<LabeledEdit*>(from)) {
    if (auto* t = qobject_cast<LabeledEdit*>(to)) t->setText(f->text());
  } else if (auto* f = qobject_cast<RadioGroup*>(from)) {
    if (auto* t = qobject_cast<RadioGroup*>(to)) {
      // Items go first, since the index is a position among them.
      t->setItems(f->items());
      t->setItemIndex(f->itemIndex());
    }
  } else if (auto* f = qobject_cast<QGroupBox*>(from)) {
    if (qobject_cast<QGroupBox*>(to)) copypanelvalues(f, to);
  } else if (auto* f = qobject_cast<QLabel*>(from)) {
    if (auto* t = qobject_cast<QLabel*>(to)) t->setText(f->text());
  } else if (auto* f = qobject_cast<QCheckBox*>(from)) {
    if (auto* t = qobject_cast<QCheckBox*>(to)) t->setCheckState(f->checkState());
  } else if (auto* f = qobject_cast<QRadioButton*>(from)) {
    if (auto* t = qobject_cast<QRadioButton*>(to)) t->setChecked(f->isChecked());
  } else if (auto* f = qobject_cast<QLineEdit*>(from)) {
    if (auto* t = qobject_cast<QLineEdit*>(to)) t->setText(f->text());
  } else if (auto* f = qobject_cast<QPlainTextEdit*>(from)) {
    if (auto* t = qobject_cast<QPlainTextEdit*>(to)) t->setPlainText(f->toPlainText());
  } else if (auto* f = qobject_cast<QTextEdit*>(from)) {
    if (auto* t = qobject_cast<QTextEdit*>(to)) t->setHtml(f->toHtml());
  } else if (auto* f = qobject_cast<QDateEdit*>(from)) {
    if (auto* t = qobject_cast<QDateEdit*>(to)) t->setDate(f->date());
  } else if (auto* f = qobject_cast<QComboBox*>(from)) {
    if (auto* t = qobject_cast<QComboBox*>(to)) {
      // Only the position is transferred, so both boxes must still hold the same items in the same
      // order.
      t->setCurrentIndex(f->currentIndex());
      if (t->isEditable()) t->setEditText(f->currentText());
    }
  } else if (auto* f = qobject_cast<QTreeWidget*>(from)) {
    if (auto* t = qobject_cast<QTreeWidget*>(to)) copytreeitems(f, t);
  } else if (auto* f = qobject_cast<QListWidget*>(from)) {
    if (auto* t = qobject_cast<QListWidget*>(to)) copylistitems(f, t);
  }
}

}  // namespace

// Writes values back by exact object name, one nesting level at a time, so a control must sit in
// the same group on both sides. Unnamed controls are skipped. All originals sharing a name receive
// the value; when copies share one, the earliest child is written last and wins.
void copypanelvalues(QWidget* from, QWidget* to) {
  const std::vector<QWidget*> copies = childcontrols(from);
  const std::vector<QWidget*> originals = childcontrols(to);
  for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
    if (issublabel(*it) || (*it)->objectName().isEmpty()) continue;
    for (QWidget* original : originals)
      if (original->objectName() == (*it)->objectName()) copyvalue(*it, original);
  }
}
