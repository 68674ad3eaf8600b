// The language files' view of a Qt screen: every named control below a widget, by class.
//
//   label         QLabel (clickable labels too), and the label of a LabeledEdit
//   edit          QLineEdit, and the edit of a LabeledEdit
//   button        QPushButton
//   tabs          a page of a QTabWidget (its tab text)
//   group         QGroupBox
//   panel         a QFrame with a "caption" property
//   radio         RadioGroup (its title), radio-items (its items)
//   radio-button  QRadioButton
//   check         QCheckBox
//   combo         QComboBox
//   memo          QPlainTextEdit
//   listbox       QListWidget
//   listview      QTreeWidget (its column captions)
//   form          a window below the screen (its title)
//
// Controls without an objectName are left out, and so are the parts of composite controls.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "base/langfile.h"

class QtLangScreen : public langscreen {
 public:
  explicit QtLangScreen(QWidget* screen);

  int componentcount() const override { return static_cast<int>(entries_.size()); }
  std::string componentname(int index) const override;
  std::vector<std::string> componentkinds(int index) const override;
  std::string readtext(int index, const std::string& kind) const override;
  void writetext(int index, const std::string& kind, const std::string& text) override;
  int columncount(int index) const override;
  std::string columncaption(int index, int column) const override;
  void setcolumncaption(int index, int column, const std::string& caption) override;

  QWidget* component(int index) const { return entries_[static_cast<std::size_t>(index)].widget; }

 private:
  struct entry {
    QPointer<QWidget> widget;
    std::vector<std::string> kinds;
  };
  void walk(QWidget* parent);
  std::vector<entry> entries_;
};

// Translates (read mode) or collects (write mode) the texts of a screen.
void doscreenparse(langmessdefn& mess, QWidget* screen);
