/*
 * Stacks a caption over a line edit in one widget, and gives labels a clicked signal.
 */
#include "base/ui/labelededit.h"

#include <QMouseEvent>
#include <QVBoxLayout>

LabeledEdit::LabeledEdit(const QString& caption, QWidget* parent)
    : QWidget(parent), label_(new QLabel(caption, this)), edit_(new QLineEdit(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(label_);
  layout->addWidget(edit_);
  // A shortcut letter marked with & in the caption moves the focus to the edit.
  label_->setBuddy(edit_);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A press dragged off the label before release is no click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}
