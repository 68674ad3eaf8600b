// A line edit with its caption label above it, moved and shown as one control.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

class LabeledEdit : public QWidget {
  Q_OBJECT
 public:
  LabeledEdit(const QString& caption, QWidget* parent = nullptr);

  QLabel* label() const { return label_; }
  QLineEdit* edit() const { return edit_; }
  QString text() const { return edit_->text(); }
  void setText(const QString& text) { edit_->setText(text); }

 private:
  QLabel* label_;
  QLineEdit* edit_;
};

// A label that reports clicks.
class ClickLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};
