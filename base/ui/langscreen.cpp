/*
 * Gives the language code an indexed view of a widget tree, so that it can read and replace texts
 * without knowing Qt classes. The constructor walks the tree once and stores each named control of
 * a known kind; later calls address controls by that index, and controls added afterwards are not
 * seen. readtext and writetext take an index and a kind, and mostly pick the property by the
 * widget's class. Entries hold guarded pointers, so a control deleted meanwhile reads as empty and
 * ignores writes. Texts of several lines travel as one string with bars between the lines.
 */
#include "base/ui/langscreen.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <stdexcept>

#include "base/ui/labelededit.h"
#include "base/ui/radiogroup.h"
#include "platform/stringlist.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

// Lines as a record text: joined by bars.
std::string barjoined(const QStringList& lines) { return s(lines.join('|')); }

// A record text as lines: every bar is a line break (a bar at the end ends the last line).
QStringList barlines(const std::string& text) {
  // "One|Two|" gives two lines, where a plain split at the bars would give a third, empty one.
  platform::StringList lines;
  std::string t = text;
  for (char& ch : t)
    if (ch == '|') ch = '\n';
  lines.SetText(t);
  QStringList out;
  for (const std::string& line : lines) out.append(q(line));
  return out;
}

// QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
// grandparent. The indexOf test makes sure that the widget really is one of its pages.
QTabWidget* tabwidgetof(QWidget* page) {
  auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
  if (!stack) return nullptr;
  auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
  return tabs && tabs->indexOf(page) >= 0 ? tabs : nullptr;
}

// Order decides where classes overlap. A tab page that is itself a group box counts as "tabs", and
// the QFrame test stands last because QLabel, QPlainTextEdit, QListWidget and QTreeWidget are
// frames too. An empty result keeps the control out of the entries.
std::vector<std::string> kindsof(QWidget* w) {
  if (w->isWindow()) return {"form"};
  if (tabwidgetof(w)) return {"tabs"};
  if (qobject_cast<LabeledEdit*>(w)) return {"label", "edit"};
  if (qobject_cast<RadioGroup*>(w)) return {"radio", "radio-items"};
  if (qobject_cast<QGroupBox*>(w)) return {"group"};
  if (qobject_cast<QLabel*>(w)) return {"label"};
  if (qobject_cast<QPushButton*>(w)) return {"button"};
  if (qobject_cast<QRadioButton*>(w)) return {"radio-button"};
  if (qobject_cast<QCheckBox*>(w)) return {"check"};
  if (qobject_cast<QLineEdit*>(w)) return {"edit"};
  if (qobject_cast<QComboBox*>(w)) return {"combo"};
  if (qobject_cast<QPlainTextEdit*>(w)) return {"memo"};
  if (qobject_cast<QListWidget*>(w)) return {"listbox"};
  if (qobject_cast<QTreeWidget*>(w)) return {"listview"};
  if (qobject_cast<QFrame*>(w) && w->property("caption").isValid()) return {"panel"};
  return {};
}

// Controls whose children are their own parts, not controls of the screen.
bool iscomposite(QWidget* w) {
  // A QScrollArea is let through because its content widget holds real controls, while other
  // scrolling views hold their own viewport and scroll bars.
  return qobject_cast<LabeledEdit*>(w) || qobject_cast<RadioGroup*>(w) || qobject_cast<QComboBox*>(w) ||
         qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLineEdit*>(w) ||
         (qobject_cast<QAbstractScrollArea*>(w) && !qobject_cast<QScrollArea*>(w));
}

}  // namespace

QtLangScreen::QtLangScreen(QWidget* screen) {
  if (screen) walk(screen);
}

// Goes depth first, a parent before its children, and that order fixes the indexes. The screen
// itself gets no entry.
void QtLangScreen::walk(QWidget* parent) {
  for (QObject* child : parent->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w) continue;
    // Names starting with "qt_" belong to Qt's internal widgets. Such a widget, like an unnamed
    // one, gets no entry but is still walked into, or the controls on tab pages and in scroll
    // areas would be missed.
    if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) {
      std::vector<std::string> kinds = kindsof(w);
      if (!kinds.empty()) entries_.push_back({w, std::move(kinds)});
    }
    // A window below the screen is a screen of its own.
    if (w->isWindow() || iscomposite(w)) continue;
    walk(w);
  }
}

// index must lie between 0 and componentcount() - 1, since component does not check it. The null
// test is for a control deleted after the walk.
std::string QtLangScreen::componentname(int index) const {
  const QWidget* w = component(index);
  return w ? s(w->objectName()) : std::string();
}

std::vector<std::string> QtLangScreen::componentkinds(int index) const {
  return component(index) ? entries_[static_cast<std::size_t>(index)].kinds : std::vector<std::string>{};
}

std::string QtLangScreen::readtext(int index, const std::string& kind) const {
  QWidget* w = component(index);
  if (!w) return {};
  // The form and tabs kinds are settled before the class tests, since such a widget can match
  // those as well: a page that is a QGroupBox must give its tab text, not its title.
  if (kind == "form") return s(w->windowTitle());
  if (kind == "tabs") {
    QTabWidget* tabs = tabwidgetof(w);
    return tabs ? s(tabs->tabText(tabs->indexOf(w))) : std::string();
  }
  if (auto* e = qobject_cast<LabeledEdit*>(w)) return s(kind == "label" ? e->label()->text() : e->text());
  if (auto* r = qobject_cast<RadioGroup*>(w)) {
    if (kind == "radio") return s(r->title());
    // Items joined by bars, a line break inside an item a bar too.
    std::string text = barjoined(r->items());
    // Items "Yes" and "No\nnever" come out as "Yes|No|never".
    for (char& ch : text)
      if (ch == '\n' || ch == '\r') ch = '|';
    return text;
  }
  if (auto* g = qobject_cast<QGroupBox*>(w)) return s(g->title());
  if (auto* l = qobject_cast<QLabel*>(w)) return s(l->text());
  // Push buttons, radio buttons and check boxes all derive from QAbstractButton and share this
  // branch.
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return s(b->text());
  if (auto* e = qobject_cast<QLineEdit*>(w)) return s(e->text());
  if (auto* c = qobject_cast<QComboBox*>(w)) return s(c->currentText());
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return barjoined(m->toPlainText().split('\n'));
  if (auto* l = qobject_cast<QListWidget*>(w)) {
    QStringList items;
    for (int i = 0; i < l->count(); ++i) items.append(l->item(i)->text());
    return barjoined(items);
  }
  if (auto* t = qobject_cast<QTreeWidget*>(w)) {
    QStringList captions;
    for (int i = 0; i < t->columnCount(); ++i) captions.append(t->headerItem()->text(i));
    return barjoined(captions);
  }
  if (kind == "panel") return s(w->property("caption").toString());
  return {};
}

void QtLangScreen::writetext(int index, const std::string& kind, const std::string& text) {
  QWidget* w = component(index);
  if (!w) return;
  const QString t = q(text);
  if (kind == "form") {
    w->setWindowTitle(t);
  } else if (kind == "tabs") {
    if (QTabWidget* tabs = tabwidgetof(w)) tabs->setTabText(tabs->indexOf(w), t);
  } else if (auto* e = qobject_cast<LabeledEdit*>(w)) {
    if (kind == "label")
      e->label()->setText(t);
    else
      e->setText(t);
  } else if (auto* r = qobject_cast<RadioGroup*>(w)) {
    if (kind == "radio") {
      r->setTitle(t);
    } else {
      // The choice is kept by position, not by text, because the new items may be worded
      // differently: with item 1 selected before, item 1 is selected again.
      const int selected = r->itemIndex();
      r->setItems(barlines(text));
      r->setItemIndex(selected);
    }
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(t);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(t);
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(t);
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(t);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    // On a combo box that is not editable this selects the item with that text, and changes
    // nothing when there is none.
    c->setCurrentText(t);
  } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
    // A bar at the end leaves no trace here: "One|Two|" is set as "One\nTwo".
    m->setPlainText(barlines(text).join('\n'));
  } else if (auto* l = qobject_cast<QListWidget*>(w)) {
    // addItems appends, so the old items have to go first.
    l->clear();
    l->addItems(barlines(text));
  } else if (kind == "panel") {
    w->setProperty("caption", t);
  }
}

int QtLangScreen::columncount(int index) const {
  // The cast gives null for a deleted control as well as for another class, so both report 0
  // columns.
  auto* t = qobject_cast<QTreeWidget*>(component(index));
  return t ? t->columnCount() : 0;
}

std::string QtLangScreen::columncaption(int index, int column) const {
  auto* t = qobject_cast<QTreeWidget*>(component(index));
  // A control that is not a tree widget also throws, so callers should stay below columncount,
  // which is 0 for it.
  if (!t || column < 0 || column >= t->columnCount()) throw std::out_of_range("column out of range");
  return s(t->headerItem()->text(column));
}

void QtLangScreen::setcolumncaption(int index, int column, const std::string& caption) {
  auto* t = qobject_cast<QTreeWidget*>(component(index));
  // The range test limits this to replacing captions of columns that exist.
  if (!t || column < 0 || column >= t->columnCount()) throw std::out_of_range("column out of range");
  t->headerItem()->setText(column, q(caption));
}

void doscreenparse(langmessdefn& mess, QWidget* screen) {
  if (!screen) return;
  // The view lives for this one call, so mess must not keep the pointer to it.
  QtLangScreen view(screen);
  mess.doscreenparse(&view);
}
