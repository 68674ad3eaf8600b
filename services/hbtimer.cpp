/*
 * Drives the idle and close-time shutdown of a program's windows, and appends foreign jobs to
 * held-queue files. The host updates HBLastActive, and OnTimer compares it and HBClosetime with
 * the clock on each tick. Once either limit is passed, OnTimer remembers the window it asked to
 * close, so that the next tick can tell whether that window went away. The timer factory and
 * window system are file-wide settings shared by the heartbeat objects.
 */
#include "services/hbtimer.h"

#include <filesystem>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/stringlist.h"
#include "platform/system.h"

namespace {

std::function<std::unique_ptr<ITimer>()> timerfactory;
IWindowSystem* windowsystem = nullptr;

}  // namespace

void sethbtimerfactory(std::function<std::unique_ptr<ITimer>()> factory) {
  timerfactory = std::move(factory);
}

void sethbwindowsystem(IWindowSystem* windows) { windowsystem = windows; }

tHBTimerObj::tHBTimerObj() {
  // The factory is asked once, here: one installed later does not change a heartbeat that already
  // exists. A factory that returns null also leads to the manual timer.
  HBTimer = timerfactory ? timerfactory() : nullptr;
  if (!HBTimer) HBTimer = std::make_unique<tManualTimer>();
  HBTimer->setEnabled(false);
  HBTimer->setInterval(3600000);
  HBTimer->setCallback([this] { OnTimer(); });
  const TDateTime now = platform::now();
  HBClosetime = now + 1;
  HBLastActive = now;
}

tHBTimerObj::~tHBTimerObj() {
  if (HBTimer) {
    HBTimer->setEnabled(false);
    HBTimer->setCallback(nullptr);
  }
}

void tHBTimerObj::turnon(int xminutes) { turnonsec(xminutes * 60); }

void tHBTimerObj::turnonsec(int xsecs) {
  HBMaxInactive = xsecs;
  HBTimer->setInterval(60000);
  HBTimer->setEnabled(true);
  HBActive = true;
}

void tHBTimerObj::turnoff() {
  HBTimer->setEnabled(false);
  HBActive = false;
}

void tHBTimerObj::Setclosetime(const std::string& s) {
  std::string t = s;
  // "17:30" becomes "1730", so both forms go through the same digit check.
  if (t.size() == 5 && t[2] == ':') t.erase(2, 1);
  if (t.size() != 4) return;
  for (const char c : t)
    if (c < '0' || c > '9') return;
  const int hour = std::stoi(t.substr(0, 2)), minute = std::stoi(t.substr(2, 2));
  TDateTime time = 0;
  if (!platform::tryencodetime(hour, minute, 0, 0, time)) return;
  const TDateTime now = platform::now();
  // Set at 18:00, "1730" first gives today 17:30, which is past, and so moves to 17:30 tomorrow.
  TDateTime at = platform::dateof(now) + time;
  if (at < now) at += 1;  // passed today: the same time tomorrow
  HBClosetime = at;
}

void tHBTimerObj::OnTimer() {
  const TDateTime now = platform::now();
  // Date-times count in days, so the difference is scaled to seconds: 0.01 day is 864 s, which is
  // idle for a limit of 600. With one-minute ticks the limit may be noticed up to a minute late.
  const bool idle = HBMaxInactive >= 1 && (now - HBLastActive) * platform::SecondsPerDay > HBMaxInactive;
  if (!idle && !(now > HBClosetime)) return;
  const windowid active = windowsystem ? windowsystem->activeWindow() : 0;
  // Closedownwanted keeps the initial handle 0 from counting as a window already asked. With no
  // active window, the first due tick records 0 and the second stops the timer.
  if (Closedownwanted && active == HBLastCloseDownHandle) {
    // The window asked last is still there: it will not close, so stop asking.
    HBTimer->setEnabled(false);
    return;
  }
  HBLastCloseDownHandle = active;
  if (windowsystem && active != 0) windowsystem->postClose(active);
  Closedownwanted = true;
  HBTimer->setInterval(10000);
}

// Different texts can give the same result: "A-12" and "A12" both become "A12", so such accounts
// share a held-queue file.
std::string safename(const std::string& text) {
  std::string out;
  for (const char c : text)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

bool HeldQueueobj::AddtoHeldQueue(tQZRDatadefn& session, const std::string& countrycode,
                                  const std::string& account, std::int64_t jobnumber) {
  const std::string labcountry =
      session.Usersessiondata ? session.Usersessiondata->LabCountryCode : std::string();
  // True here means there was nothing to queue. Without session data the lab's country is empty,
  // so a job with a country code set is queued.
  if (countrycode.empty() || countrycode == labcountry) return true;
  const std::string country = safename(countrycode), acct = safename(account);
  // One empty part is accepted: an empty account with country "DE" gives "DE_.txt".
  if (country.empty() && acct.empty()) return false;
  const std::string folder = addslash(datafolder()) + "Completed_Queue/";
  if (!platform::folderexists(folder) && !platform::forcefolders(folder)) return false;
  const std::string file = folder + country + "_" + acct + ".txt";
  // The name is letters, digits and "_" only, so it cannot leave the folder; checked anyway.
  std::error_code ec;
  // The final slash is cut off because parent_path() yields a path without one, and the two are
  // compared.
  const auto base = std::filesystem::weakly_canonical(folder.substr(0, folder.size() - 1), ec);
  const auto full = std::filesystem::weakly_canonical(file, ec);
  if (ec || full.parent_path() != base) return false;
  StringList line;
  line.Add(int64totext(jobnumber));
  return addlinestofile(file, line);
}
