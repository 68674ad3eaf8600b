// A captioned box of radio buttons, one per item line, of which at most one is checked; the
// checked one is the item index (-1 when none).
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QList>
#include <QRadioButton>
#include <QStringList>

class RadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  explicit RadioGroup(const QString& caption = QString(), QWidget* parent = nullptr);

  QStringList items() const { return items_; }
  // Replaces the buttons; the item index becomes -1.
  void setItems(const QStringList& items);
  int itemIndex() const;
  void setItemIndex(int index);
  QRadioButton* button(int index) const;

 signals:
  void itemIndexChanged(int index);

 private:
  QStringList items_;
  QList<QRadioButton*> buttons_;
  QButtonGroup* group_;
};
