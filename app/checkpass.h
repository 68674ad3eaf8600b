// One check pass over the watched folders, run by the window on every timer tick and when
// "Folders to monitor" is clicked.
#pragma once

class TDrenmorfm;

class tcheckpass {
 public:
  explicit tcheckpass(TDrenmorfm& window) : window_(window) {}
  virtual ~tcheckpass() = default;

  // Runs one pass. The folder checks are added with the monitor's check step; until then a
  // pass does nothing at all.
  virtual void run() {}

 protected:
  TDrenmorfm& window_;
};
