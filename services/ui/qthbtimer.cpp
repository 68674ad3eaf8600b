/*
 * Implements the heartbeat's timer and window interfaces with Qt objects. A tick goes from the
 * QTimer to whatever callback is stored at that moment, and window ids are widget addresses
 * checked against a list of guarded pointers before use.
 */
#include "services/ui/qthbtimer.h"

#include <QApplication>
#include <QMetaObject>

tQtTimer::tQtTimer() : timer_(std::make_unique<QTimer>()) {
  QObject::connect(timer_.get(), &QTimer::timeout, [this] {
    if (callback_) callback_();
  });
}

void tQtTimer::setInterval(int milliseconds) { timer_->setInterval(milliseconds); }
int tQtTimer::interval() const { return timer_->interval(); }

void tQtTimer::setEnabled(bool enabled) {
  // Starting a QTimer that already runs restarts its interval from zero.
  if (enabled)
    timer_->start();
  else
    timer_->stop();
}

bool tQtTimer::enabled() const { return timer_->isActive(); }
void tQtTimer::setCallback(std::function<void()> callback) { callback_ = std::move(callback); }

windowid tQtWindowSystem::activeWindow() {
  QWidget* window = QApplication::activeWindow();
  if (!window) return 0;
  // Entries of destroyed widgets are dropped here, which keeps the list from growing as windows
  // come and go.
  std::erase_if(known_, [](const QPointer<QWidget>& w) { return w.isNull(); });
  bool listed = false;
  for (const QPointer<QWidget>& w : known_) listed = listed || w.data() == window;
  if (!listed) known_.emplace_back(window);
  return reinterpret_cast<windowid>(window);
}

// An id that matches no living listed widget is ignored, so a late request never touches a
// destroyed window.
void tQtWindowSystem::postClose(windowid window) {
  for (const QPointer<QWidget>& w : known_) {
    if (!w.isNull() && reinterpret_cast<windowid>(w.data()) == window) {
      QMetaObject::invokeMethod(w.data(), "close", Qt::QueuedConnection);
      return;
    }
  }
}

void installqtheartbeat() {
  // Static because the heartbeat keeps only the raw pointer.
  static tQtWindowSystem windows;
  sethbtimerfactory([] { return std::make_unique<tQtTimer>(); });
  sethbwindowsystem(&windows);
}
