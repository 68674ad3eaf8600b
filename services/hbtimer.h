// The heartbeat: closes the active window of a lab program after a period without user
// activity, or at a daily close time, by posting it a close request and repeating the request
// (every ten seconds) for each window that becomes active in turn, until the same window is
// still there after its request: then the timer stops. The held queue: the numbers of
// completed jobs for customers in another country, appended to per-country, per-account files.
//
// The heartbeat runs over two small interfaces that the window program installs at start-up
// (services/ui does it with Qt): a timer and the window system. Without them the heartbeat
// gets a timer that only keeps its settings (tests call OnTimer themselves) and sees no
// window. The timer belongs to the heartbeat object and dies with it, so it can never call
// into a destroyed heartbeat.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/qzrtypes.h"

class tQZRDatadefn;

// A repeating timer.
class ITimer {
 public:
  virtual ~ITimer() = default;
  virtual void setInterval(int milliseconds) = 0;
  virtual int interval() const = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual bool enabled() const = 0;
  // The function called on every tick.
  virtual void setCallback(std::function<void()> callback) = 0;
};

// A timer that never ticks by itself: it keeps its settings, and fire() calls the callback.
class tManualTimer : public ITimer {
 public:
  void setInterval(int milliseconds) override { interval_ = milliseconds; }
  int interval() const override { return interval_; }
  void setEnabled(bool enabled) override { enabled_ = enabled; }
  bool enabled() const override { return enabled_; }
  void setCallback(std::function<void()> callback) override { callback_ = std::move(callback); }
  void fire() {
    if (callback_) callback_();
  }

 private:
  int interval_ = 0;
  bool enabled_ = false;
  std::function<void()> callback_;
};

// The windows of the program: an opaque id for the active one (0 for none), and a close
// request posted to a window (handled later by the window's own loop).
using windowid = std::uintptr_t;
class IWindowSystem {
 public:
  virtual ~IWindowSystem() = default;
  virtual windowid activeWindow() = 0;
  virtual void postClose(windowid window) = 0;
};

// Installed by the window program; empty makes manual timers. Not owned: nullptr means no
// windows.
void sethbtimerfactory(std::function<std::unique_ptr<ITimer>()> factory);
void sethbwindowsystem(IWindowSystem* windows);

class tHBTimerObj {
 public:
  tHBTimerObj();  // the timer disabled at one hour; close time now + 1 day
  ~tHBTimerObj();
  tHBTimerObj(const tHBTimerObj&) = delete;
  tHBTimerObj& operator=(const tHBTimerObj&) = delete;

  std::unique_ptr<ITimer> HBTimer;
  bool HBActive = false;
  TDateTime HBClosetime = 0;
  int HBMaxInactive = 999999;  // seconds; below 1 no inactivity check
  TDateTime HBLastActive = 0;  // set by the host on user activity
  bool Closedownwanted = false;
  windowid HBLastCloseDownHandle = 0;

  void turnon(int xminutes);  // turnonsec(xminutes * 60)
  void turnonsec(int xsecs);  // one-minute ticks, HBMaxInactive := xsecs
  void turnoff();
  // "hhmm" or "hh:mm": today at that time, or tomorrow at that time when it has passed.
  // Any other text, or one that is not a time of day, changes nothing.
  void Setclosetime(const std::string& s);
  void OnTimer();
};

class HeldQueueobj {
 public:
  // Appends the job number as a line to datafolder() + "Completed_Queue/<country>_<account>.txt"
  // when countrycode is set and differs from the lab's own country (the session's
  // LabCountryCode). Only letters and digits of the country and account stand in the name;
  // false when the file could not be written or no safe name is left.
  bool AddtoHeldQueue(tQZRDatadefn& session, const std::string& countrycode,
                      const std::string& account, std::int64_t jobnumber);
};

// The letters and digits of a text, in order.
std::string safename(const std::string& text);
