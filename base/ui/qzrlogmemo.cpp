/*
 * Appends log lines to a plain-text edit and scrolls it; once that widget is deleted, both calls
 * do nothing.
 */
#include "base/ui/qzrlogmemo.h"

#include <QScrollBar>

void PlainTextLogMemo::addline(const std::string& line) {
  if (memo_) memo_->appendPlainText(QString::fromStdString(line));
}

void PlainTextLogMemo::scrolltoend() {
  if (memo_) memo_->verticalScrollBar()->setValue(memo_->verticalScrollBar()->maximum());
}
