// The heartbeat's timer and window system on Qt: a QTimer on the GUI thread, and the
// application's active window, asked to close through a queued call so that the window's own
// close handling runs from the event loop.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "services/hbtimer.h"

class tQtTimer : public ITimer {
 public:
  tQtTimer();
  void setInterval(int milliseconds) override;
  int interval() const override;
  void setEnabled(bool enabled) override;
  bool enabled() const override;
  void setCallback(std::function<void()> callback) override;

 private:
  std::unique_ptr<QTimer> timer_;  // destroyed with this object: no tick comes after
  std::function<void()> callback_;
};

class tQtWindowSystem : public IWindowSystem {
 public:
  windowid activeWindow() override;
  void postClose(windowid window) override;

 private:
  std::vector<QPointer<QWidget>> known_;  // windows handed out, so that an id is only used while its window lives
};

// Installs both for the heartbeat (the window system lives as long as the program).
void installqtheartbeat();
