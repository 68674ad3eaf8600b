/*
 * Keeps a column of radio buttons whose ids in the button group are their positions in the list,
 * so the group's checked id serves directly as the item index.
 */
#include "base/ui/radiogroup.h"

#include <QVBoxLayout>

RadioGroup::RadioGroup(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
  group_->setExclusive(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->setSpacing(2);
  // A change of choice toggles two buttons, one off and one on. Only the one switched on is passed
  // on, so listeners get one signal per change and none when the choice is cleared.
  connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked) emit itemIndexChanged(id);
  });
}

void RadioGroup::setItems(const QStringList& items) {
  for (QRadioButton* b : buttons_) {
    group_->removeButton(b);
    delete b;
  }
  buttons_.clear();
  items_ = items;
  for (int i = 0; i < items_.size(); ++i) {
    auto* b = new QRadioButton(items_[i], this);
    group_->addButton(b, i);
    layout()->addWidget(b);
    buttons_.append(b);
  }
}

int RadioGroup::itemIndex() const { return group_->checkedId(); }

// Any index outside the list, such as -1, clears the choice.
void RadioGroup::setItemIndex(int index) {
  if (index >= 0 && index < buttons_.size()) {
    buttons_[index]->setChecked(true);
    return;
  }
  // No item checked: an exclusive group never unchecks its last button by itself.
  group_->setExclusive(false);
  for (QRadioButton* b : buttons_) b->setChecked(false);
  // Turned on again so that the next click unchecks the previous button.
  group_->setExclusive(true);
}

QRadioButton* RadioGroup::button(int index) const {
  return index >= 0 && index < buttons_.size() ? buttons_[index] : nullptr;
}
