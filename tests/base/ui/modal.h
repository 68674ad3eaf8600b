// Running a modal loop in a test: the action runs from a timer once the dialog is shown, and
// must end the loop.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

namespace testsupport {

// Calls action once the widget found by find is visible; polls from the event loop. When it
// never shows, the modal loop on top is ended so the test fails instead of hanging.
inline void whenshown(const std::function<QWidget*()>& find, const std::function<void(QWidget*)>& action) {
  auto* timer = new QTimer;
  timer->setInterval(0);
  auto polls = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, find, action, polls] {
    QWidget* w = find();
    if (!w || !w->isVisible()) {
      if (++*polls < 200000) return;
      timer->stop();
      timer->deleteLater();
      if (auto* top = qobject_cast<QDialog*>(QApplication::activeModalWidget())) top->done(-1);
      return;
    }
    timer->stop();
    timer->deleteLater();
    action(w);
  });
  timer->start();
}

// The modal dialog on top, once shown.
template <class T>
void whenmodal(const std::function<void(T*)>& action) {
  whenshown([] { return qobject_cast<T*>(QApplication::activeModalWidget()); },
            [action](QWidget* w) { action(qobject_cast<T*>(w)); });
}

// The given widget, once it is the modal widget on top.
inline void whenmodalis(QWidget* widget, const std::function<void()>& action) {
  whenshown([widget] { return QApplication::activeModalWidget() == widget ? widget : nullptr; },
            [action](QWidget*) { action(); });
}

// Runs the dialog modally with the action started from the loop; the result of exec.
inline int runmodal(QDialog& dialog, const std::function<void()>& action) {
  QTimer::singleShot(0, action);
  return dialog.exec();
}

}  // namespace testsupport
