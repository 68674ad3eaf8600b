// A log's memo on screen: each line is appended to a plain-text edit.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>

#include "base/qzrlog.h"

class PlainTextLogMemo : public TQZRLogMemo {
 public:
  explicit PlainTextLogMemo(QPlainTextEdit* memo) : memo_(memo) {}
  void addline(const std::string& line) override;
  void scrolltoend() override;

 private:
  QPointer<QPlainTextEdit> memo_;
};
