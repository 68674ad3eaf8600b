/*
 * Builds the monitor's window and joins its parts: the configuration file, the folder list, the
 * timer, the check pass and the alert dispatcher. The first show event runs FormShow, which loads
 * the configuration, makes the objects that depend on it and starts Timer1; each tick then runs
 * one pass with this window as its host, and closing runs FormClose, which takes things down
 * again. Writing a log line lets window events run, so handlers can be entered in the middle of
 * other work; busy_, running() and closepending_ keep passes and closing from overlapping.
 */
#include "app/drenmoru.h"

#include <QApplication>
#include <QCloseEvent>
#include <QShowEvent>
#include <QThread>
#include <cstdio>

#include "app/alertmail.h"
#include "app/drenmorconfig.h"
#include "base/QZRLib.h"
#include "base/sessionhook.h"
#include "platform/formatsettings.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "platform/userprompt.h"
#include "base/zycommon.h"
#include "tables/settingsmailsource.h"
#include "tables/zydataapp.h"

namespace {

// Qt takes and gives UTF-8 here, the encoding of the program's own texts.
QString q(const std::string& s) { return QString::fromStdString(s); }

std::string s(const QString& q) { return q.toStdString(); }

// Group box titles treat "&" as a shortcut marker; a path shows as typed.
QString literaltitle(const std::string& text) { return q(text).replace("&", "&&"); }

// Milliseconds: one second for a single run, 15 minutes between normal passes, one minute after
// "Check Now".
constexpr int TimerOnce = 1000;
constexpr int TimerNormal = 900000;
constexpr int TimerCheckNow = 60000;

}  // namespace

// Only makes and connects the controls. What depends on the configuration or the database waits
// for FormShow; until then alertmail_ holds a tnoalertmail and there is no dispatcher. checkpass_
// is built on *sizebatch_, so the batch has to exist first.
TDrenmorfm::TDrenmorfm(QWidget* parent)
    : QWidget(parent),
      sizebatch_(std::make_unique<tsizebatch>()),
      checkpass_(std::make_unique<tcheckpass>(*this, *sizebatch_)),
      alertmail_(std::make_unique<tnoalertmail>()) {
  setObjectName("Drenmorfm");
  setWindowTitle("Drenmor");

  const auto name = [](QObject* o, const char* n) { o->setObjectName(n); };

  Folderslab = new ClickLabel("Folders to monitor", this);
  name(Folderslab, "Folderslab");
  Folderslab->setCursor(Qt::PointingHandCursor);
  Folderslb = new QListWidget(this);
  name(Folderslb, "Folderslb");
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setText("+");
  name(SpeedButton1, "SpeedButton1");
  SpeedButton2 = new QToolButton(this);
  SpeedButton2->setText("X");
  name(SpeedButton2, "SpeedButton2");

  Logmemo = new QPlainTextEdit(this);
  name(Logmemo, "Logmemo");
  Logmemo->setReadOnly(true);
  Logmemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Logmemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Logmemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // When the log is full, Qt drops lines from its top, so a monitor left running does not grow
  // without limit. "Save Log" writes what the edit still holds.
  Logmemo->setMaximumBlockCount(LogmemoMaxLines);

  Datagb = new QGroupBox("Data setting", this);
  name(Datagb, "Datagb");
  exted = new LabeledEdit("Extension", Datagb);
  name(exted, "exted");
  Limited = new LabeledEdit("Maximum files", Datagb);
  name(Limited, "Limited");
  Ageed = new LabeledEdit("Age in minutes", Datagb);
  name(Ageed, "Ageed");
  Emailed = new LabeledEdit("Email", Datagb);
  name(Emailed, "Emailed");
  Lasted = new LabeledEdit("Last Updated in minutes", Datagb);
  name(Lasted, "Lasted");
  Varianted = new LabeledEdit("Variant", Datagb);
  name(Varianted, "Varianted");
  Maxsizeed = new LabeledEdit("Maximum Size", Datagb);
  name(Maxsizeed, "Maxsizeed");
  Updatebtn = new QPushButton("Update", Datagb);
  name(Updatebtn, "Updatebtn");

  Testlab = new ClickLabel("Test Email", this);
  name(Testlab, "Testlab");
  Testlab->setCursor(Qt::PointingHandCursor);
  VersionLab = new QLabel(this);
  name(VersionLab, "VersionLab");
  VersionLab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  Activegb = new QGroupBox("Active Times", this);
  name(Activegb, "Activegb");
  Activefromlab = new QLabel("From", Activegb);
  name(Activefromlab, "Activefromlab");
  Activetolab = new QLabel("To", Activegb);
  name(Activetolab, "Activetolab");
  Activefromed = new QLineEdit(Activegb);
  name(Activefromed, "Activefromed");
  Activetoed = new QLineEdit(Activegb);
  name(Activetoed, "Activetoed");
  for (QLineEdit* e : {Activefromed, Activetoed}) {
    // Hours with an optional first digit, minutes required; "_" marks an empty place.
    e->setInputMask("09:99;_");
    e->setMaxLength(5);
    // A time typed with one hour digit (" 9:00") reads as 09:00.
    connect(e, &QLineEdit::editingFinished, this, [e] {
      // A text that is no time comes back unchanged from normalactivetime, so the edit is left as
      // it was typed.
      const std::string normal = normalactivetime(masktext(e));
      if (normal != masktext(e)) e->setText(q(normal));
    });
  }

  SaveLogBtn = new QPushButton("Save Log", this);
  name(SaveLogBtn, "SaveLogBtn");
  CheckNowBtn = new QPushButton("Check Now", this);
  name(CheckNowBtn, "CheckNowBtn");

  LoadingPnl = new QLabel("Checking folders...", this);
  name(LoadingPnl, "LoadingPnl");
  LoadingPnl->setAlignment(Qt::AlignCenter);
  LoadingPnl->setAutoFillBackground(true);
  LoadingPnl->setStyleSheet("background-color: red; color: white;");
  LoadingPnl->hide();

  // Not started here: a tick before FormShow would find neither a configuration nor a dispatcher.
  Timer1 = new QTimer(this);
  name(Timer1, "Timer1");

  Datagb->hide();
  resize(784, 573);
  // The window is still hidden, and Qt holds back the resize event of a hidden widget until it is
  // shown, so the first layout is asked for directly.
  layoutcontrols();

  connect(Folderslab, &ClickLabel::clicked, this, &TDrenmorfm::FolderslabClick);
  connect(Folderslb, &QListWidget::itemClicked, this, [this] { FolderslbClick(); });
  connect(SpeedButton1, &QToolButton::clicked, this, &TDrenmorfm::SpeedButton1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TDrenmorfm::SpeedButton2Click);
  connect(Updatebtn, &QPushButton::clicked, this, &TDrenmorfm::UpdatebtnClick);
  connect(CheckNowBtn, &QPushButton::clicked, this, &TDrenmorfm::CheckNowBtnClick);
  connect(SaveLogBtn, &QPushButton::clicked, this, &TDrenmorfm::SaveLogBtnClick);
  connect(Testlab, &ClickLabel::clicked, this, &TDrenmorfm::TestlabClick);
  connect(Timer1, &QTimer::timeout, this, &TDrenmorfm::Timer1Timer);

  // Library failures are written to the session log: without an order-and-session object
  // that takes it over, the window's log is where they show.
  formerlog_ = setdefaultsessionloghook([this](const std::string& line) { sessionlog(line); });
}

// The hook calls into this window, so it must be taken out before the window is gone; the one that
// was set before takes its place again.
TDrenmorfm::~TDrenmorfm() { (void)setdefaultsessionloghook(std::move(formerlog_)); }

// The pass keeps a reference to the batch it was built with, so a new batch always needs a new
// pass. What the former pass remembered, such as folders that had not answered, goes with it; call
// this only while no pass runs.
void TDrenmorfm::setsizebatch(std::unique_ptr<tsizebatch> batch) {
  sizebatch_ = std::move(batch);
  checkpass_ = std::make_unique<tcheckpass>(*this, *sizebatch_);
}

// Places all controls from the window's present size. At the starting size of 784 by 573, rx is
// 336, rw is 440 and bottom is 455. Two pairs share a place: the log with the data group, and the
// active hours with the busy panel, so which one is seen depends on hide, show and raise
// elsewhere.
void TDrenmorfm::layoutcontrols() {
  const int w = width();
  const int h = height();
  const int left = 320;
  const int rx = 8 + left + 8;
  // The lower limit keeps the width positive in a narrow window; the right part is then cut off.
  const int rw = std::max(200, w - rx - 8);
  const int bottom = h - 118;  // the bottom row: active hours or the busy panel

  Folderslab->setGeometry(8, 6, 200, 20);
  SpeedButton1->setGeometry(8 + left - 52, 4, 24, 22);
  SpeedButton2->setGeometry(8 + left - 24, 4, 24, 22);
  VersionLab->setGeometry(w - 108, 6, 100, 20);
  // The list starts at 30 and ends 8 above the bottom row: with bottom at 455 it is 417 high and
  // ends at 447.
  Folderslb->setGeometry(8, 30, left, std::max(60, bottom - 38));
  Activegb->setGeometry(8, bottom, left, 64);
  Activefromlab->setGeometry(10, 26, 40, 22);
  Activefromed->setGeometry(50, 24, 70, 24);
  Activetolab->setGeometry(150, 26, 30, 22);
  Activetoed->setGeometry(180, 24, 70, 24);
  LoadingPnl->setGeometry(8, bottom, left, 64);
  SaveLogBtn->setGeometry(8, h - 44, 100, 28);
  CheckNowBtn->setGeometry(116, h - 44, 100, 28);
  Testlab->setGeometry(8 + left - 80, h - 40, 80, 20);
  Logmemo->setGeometry(rx, 30, rw, h - 38);

  Datagb->setGeometry(rx, 30, rw, 236);
  // Two columns with three gaps of 12: for rw 440 each is 202 wide, and the second starts at 24 +
  // 202.
  const int cw = (rw - 36) / 2;
  exted->setGeometry(12, 24, cw, 44);
  Limited->setGeometry(24 + cw, 24, cw, 44);
  Ageed->setGeometry(12, 74, cw, 44);
  Lasted->setGeometry(24 + cw, 74, cw, 44);
  Emailed->setGeometry(12, 124, cw, 44);
  Maxsizeed->setGeometry(24 + cw, 124, cw, 44);
  Varianted->setGeometry(12, 174, cw, 44);
  Updatebtn->setGeometry(24 + cw, 188, 100, 28);
}

void TDrenmorfm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutcontrols();
}

void TDrenmorfm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt sends a show event each time the window is shown again, but the set-up must run once.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TDrenmorfm::closeEvent(QCloseEvent* event) {
  // A pass waiting for its batch file lets window messages run; the close comes after it.
  if (checkpass_->running()) {
    // Ignoring the event leaves the window open; Timer1Timer looks at this flag after the pass and
    // closes then.
    closepending_ = true;
    event->ignore();
    return;
  }
  // A second close event must not run FormClose again, as the configuration is already saved and
  // the objects are gone.
  if (!closed_) {
    closed_ = true;
    FormClose();
  }
  event->accept();
}

// ---- Log -------------------------------------------------------------------------------------

std::string TDrenmorfm::stamped(const std::string& text) {
  const auto& fs = platform::appformatsettings();
  // Read once, so that the date and the time come from the same moment even at midnight.
  const platform::TDateTime t = platform::now();
  return platform::formatdatetime(fs.shortdateformat, t, fs) + " " + platform::formatdatetime(fs.longtimeformat, t, fs) +
         " " + text;
}

void TDrenmorfm::log(const std::string& text) { logplain(stamped(text)); }

// Window events run after each line, so a long pass shows its progress. Any caller must therefore
// expect clicks, ticks and close requests to be handled before this returns.
void TDrenmorfm::logplain(const std::string& text) {
  appendlog(text);
  processmessages();
}

void TDrenmorfm::sessionlog(const std::string& text) {
  // Widgets may be touched only from their own thread. A line from another thread is queued to the
  // window's thread and this method runs again there, so its time stamp is that of its arrival.
  // Unlike log, it does not run window events, so a library call that reports a failure is not
  // interrupted by a handler.
  if (QThread::currentThread() != thread()) {
    (void)QMetaObject::invokeMethod(this, [this, text] { sessionlog(text); }, Qt::QueuedConnection);
    return;
  }
  appendlog(stamped(text));
}

void TDrenmorfm::appendlog(const std::string& line) {
  Logmemo->appendPlainText(q(line));
  if (echostdout_) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Without the flush, a line written to a pipe or a file could stay in the buffer long after it
    // was logged.
    std::fflush(stdout);
  }
}

void TDrenmorfm::processmessages() { QCoreApplication::processEvents(); }

// Starting a timer that already runs begins its interval anew, so the next tick comes a full
// interval after this call.
void TDrenmorfm::enabletimer(bool on) {
  if (on)
    Timer1->start();
  else
    Timer1->stop();
}

int TDrenmorfm::timerintervalms() const { return Timer1->interval(); }

std::vector<std::string> TDrenmorfm::folderlines() const {
  // The texts are copied in row order, so rows added or removed by a handler later do not disturb
  // a caller going through the result.
  std::vector<std::string> lines;
  for (int i = 0; i < Folderslb->count(); ++i) lines.push_back(s(Folderslb->item(i)->text()));
  return lines;
}

void TDrenmorfm::sendalert(const std::string& subject, const std::string& historytag,
                           const platform::StringList& bodylist, const std::string& toemail, bool html,
                           const std::string& folder) {
  // The dispatcher exists only between FormShow and FormClose; an alert outside that time is
  // dropped without a message.
  if (dispatcher_) dispatcher_->sendalert(subject, historytag, bodylist, toemail, html, folder);
}

// ---- Lab database ----------------------------------------------------------------------------

namespace {

// Why the lab database did not open: the error lines of the opening log, else its last line.
std::string openfailure() {
  if (!globalzydataapp) return "not opened";
  const StringList& lines = globalzydataapp->Openlog;
  std::string out;
  for (const auto& line : lines) {
    const std::string t = platform::trimmed(line);
    // posnocase gives 0 for a word that is not found, so a line is passed over only when it has
    // none of the five.
    if (posnocase("error", t) == 0 && posnocase("fail", t) == 0 && posnocase("denied", t) == 0 &&
        posnocase("can't", t) == 0 && posnocase("cannot", t) == 0)
      continue;
    // A text that out already contains is not added again, which keeps a repeated error from
    // filling the message.
    if (out.find(t) == std::string::npos) out += (out.empty() ? "" : "; ") + t;
  }
  if (out.empty() && lines.Count() > 0) out = platform::trimmed(lines[lines.Count() - 1]);
  return out.empty() ? "not opened" : out;
}

}  // namespace

bool TDrenmorfm::opendatabase() {
  // An open database is kept, so repeated calls cost nothing and log nothing.
  if (zydataappassigned() && globalzydataapp->databaseopened) return true;
  // A data application object whose database did not open is made again.
  if (zydataappassigned()) closezydataapp();
  if (openzydataapp()) {
    // dbfailure_ still holds the last failure here, so the good news is logged only after an
    // earlier attempt had failed.
    if (!dbfailure_.empty()) logplain("Lab database available");
    dbfailure_.clear();
    return true;
  }
  // The reason is read from the opening log of the data application object, so that object is left
  // in place now and closed at the start of the next attempt.
  dbfailure_ = openfailure();
  logplain("Lab database not available: " + dbfailure_);
  return false;
}

bool TDrenmorfm::databaseopen(std::string& reason) const {
  // Only reports the state and makes no attempt to open; reason is set only when the result is
  // false.
  if (zydataappassigned() && globalzydataapp->databaseopened) return true;
  reason = "Lab database not available: " + (dbfailure_.empty() ? std::string("not opened") : dbfailure_);
  return false;
}

void TDrenmorfm::checkdatabase() {
  if (usedb) opendatabase();
}

// ---- Busy state ------------------------------------------------------------------------------

void TDrenmorfm::setbusy() {
  // Qt keeps override cursors on a stack. The test of busy_ lets repeated calls push one cursor,
  // which unsetbusy takes off once.
  if (!busy_) QApplication::setOverrideCursor(Qt::WaitCursor);
  busy_ = true;
  // 455 is the bottom row at the starting height: 573 - 118, as in layoutcontrols.
  LoadingPnl->move(8, 455);
  LoadingPnl->show();
  LoadingPnl->raise();
  Datagb->hide();
  Activegb->hide();
  // Events are still handled while busy, so these buttons are disabled to keep folders from being
  // added or removed meanwhile.
  SpeedButton1->setEnabled(false);
  SpeedButton2->setEnabled(false);
  SaveLogBtn->setEnabled(false);
}

void TDrenmorfm::unsetbusy() {
  if (busy_) QApplication::restoreOverrideCursor();
  busy_ = false;
  LoadingPnl->hide();
  Activegb->show();
  SpeedButton1->setEnabled(true);
  SpeedButton2->setEnabled(true);
  SaveLogBtn->setEnabled(true);
  // This button is disabled by its own click, not by setbusy; it becomes usable again when the
  // next busy time ends.
  CheckNowBtn->setEnabled(true);
}

// ---- Start-up and shut-down ----------------------------------------------------------------

void TDrenmorfm::FormShow() {
  // The order matters: loadconfig sets ininame, from which the batch gets its names; the mail
  // object and recentlist must be in place before the dispatcher is built from them; the timer
  // starts after all of these.
  usedb = true;
  ininame.clear();
  LoadingPnl->hide();
  if (switchpresent("NODATABASE")) usedb = false;
  debugmode = switchpresent("DEBUG");
  CheckNowBtn->setVisible(debugmode);
  loadconfig();
  // The disk-space batch and its output carry names of this configuration file's own, so a
  // second monitor with another file never touches them.
  setsizebatch(std::make_unique<tsizebatch>(tsizebatch::forconfiguration(ininame, defaultconfigname())));
  VersionLab->setText(DrenmorVersion);
  emailsettingsfound = false;
  if (usedb) {
    // A database that does not open is said so and tried again by every pass.
    opendatabase();
    auto mail = std::make_unique<tdbalertmail>(*this, zysettingssource(), zycommondata, emailsettingsfound);
    // Asked through the window each time, so a database that a later attempt opens is seen without
    // a new mail object.
    mail->database = [this](std::string& reason) { return databaseopen(reason); };
    alertmail_ = std::move(mail);
  }
  runonce = switchpresent("ONCE");
  // The first pass comes one interval after the start, not at once: after a second with ONCE,
  // otherwise after 15 minutes.
  Timer1->setInterval(runonce ? TimerOnce : TimerNormal);
  recentlist = std::make_unique<platform::StringList>();
  recentlist->SetSorted(true);
  recentlist->SetDuplicates(platform::Duplicates::Ignore);
  dispatcher_ = std::make_unique<talertdispatcher>(*this, *recentlist, *alertmail_, usedb);
  if (ini) dispatcher_->settestrecipient(ini->ReadString("_Alerts", "DebugRecipient", ""));
  Timer1->start();
  if (ini) sizebatch_->createsizebatch(*ini, *this);
}

void TDrenmorfm::FormClose() {
  // Stopped first: logging further down lets window events run, and a tick then would start a pass
  // without a dispatcher.
  Timer1->stop();
  // Built from recentlist and alertmail_, so it goes before either of them.
  dispatcher_.reset();
  recentlist.reset();
  saveconfig();
  sizebatch_->deletefiles(*this);
  if (usedb) {
    // The mail object that works with the database is replaced before the data application closes,
    // so nothing is left that would ask it for settings.
    alertmail_ = std::make_unique<tnoalertmail>();
    closezydataapp();
  }
}

void TDrenmorfm::closedeferred() {
  // A delay of 0 runs the close from the event loop, after the handler that asked for it has
  // returned and the pass is off the call stack.
  QTimer::singleShot(0, this, [this] { close(); });
}

// ---- Configuration file ----------------------------------------------------------------------

std::string TDrenmorfm::masktext(const QLineEdit* edit) {
  // With an input mask, displayText shows "_" for each empty place: "_9:00" becomes " 9:00", and
  // an emptied edit "  :  ".
  return s(edit->displayText().replace(QChar('_'), QChar(' ')));
}

void TDrenmorfm::loadconfig() {
  // Does nothing while a configuration is loaded. To read the file again, set iniloaded to false
  // first, as UpdatebtnClick does; ininame stays, so it is the same file.
  if (iniloaded) return;
  iniloaded = true;
  if (ininame.empty()) ininame = findconfigname();
  // A file that is not there or cannot be read reads as empty: nothing is watched, so the log
  // says which file and why.
  configfound_ = platform::fileexists(ininame);
  const std::string problem = configreadproblem(ininame);
  // Also remembered for saveconfig, which then writes nothing.
  configunreadable_ = !problem.empty();
  if (configunreadable_)
    log("Configuration file cannot be read: " + ininame + ": " + problem);
  else if (!configfound_)
    log("Configuration file not found: " + ininame);
  ini = std::make_unique<platform::IniFile>(ininame);
  // Stray bytes stay in the lines a write leaves alone: named once, not at every reload.
  if (!ini->Notice().empty() && ini->Notice() != namednotice_) log("Configuration file " + ini->Notice());
  namednotice_ = ini->Notice();
  loadactivebound(Activefromed, "Activefrom", DefaultActiveFrom, activefrom_);
  loadactivebound(Activetoed, "Activeto", DefaultActiveTo, activeto_);
  platform::StringList sections;
  ini->ReadSections(sections);
  Folderslb->clear();
  for (const auto& section : sections) {
    const std::string line = folderlistline(section, ini->ReadString(section, "Name", ""));
    // A section without Name, such as one that holds only the active hours, gives an empty line
    // and is not listed.
    if (!line.empty()) addline(line);
  }
}

void TDrenmorfm::saveconfig() {
  // Nothing was loaded, or it has been saved and released already.
  if (!ini) return;
  // A file the program could not read is the lab's to mend: nothing is written over it.
  if (configunreadable_) {
    iniloaded = false;
    ini.reset();
    return;
  }
  // Only these two keys are written: whatever else was added to the file meanwhile stays. An
  // edit left as loaded is not written over a text the program could not read (the lab's
  // text stays as written), nor into a file that is not there.
  const auto keep = [&](const QLineEdit* edit, const tactivebound& bound) {
    // An untouched but readable time is still written when the file exists, in its normal form: a
    // stored "9:00" becomes "09:00".
    return asloaded(edit, bound) && (bound.unreadable || !platform::fileexists(ininame));
  };
  bool written = true;
  if (!keep(Activefromed, activefrom_))
    written = ini->WriteString(ActiveSection, "Activefrom", normalactivetime(masktext(Activefromed)));
  // The write stands before "&& written", so the second key is tried even when the first one
  // failed.
  if (!keep(Activetoed, activeto_))
    written = ini->WriteString(ActiveSection, "Activeto", normalactivetime(masktext(Activetoed))) && written;
  // After a failed write UpdateFile is not called; either failure is logged with the file's last
  // error.
  if (!written || !ini->UpdateFile()) logplain("Cannot write " + ininame + ": " + ini->LastError());
  iniloaded = false;
  ini.reset();
}

void TDrenmorfm::loadactivebound(QLineEdit* edit, const std::string& key, const char* fallback,
                                 tactivebound& bound) {
  bound.stored = ini->ReadString(ActiveSection, key, fallback);
  edit->setText(q(normalactivetime(bound.stored)));
  // Read back from the edit, because the input mask can change the text it is given. This is the
  // form an untouched edit shows later, so comparing with it tells whether the user changed
  // anything.
  bound.shown = masktext(edit);
  // An emptied edit is saved as its blank mask text; that reads back as it was.
  bound.unreadable = activetimeminutes(bound.stored) < 0 && !blankactivetime(bound.stored);
}

std::string TDrenmorfm::activetext(const QLineEdit* edit, const tactivebound& bound) {
  // While the edit is untouched, an unreadable bound is passed on as the file has it, not as the
  // mask shows it. Once the user types, the edit counts.
  return bound.unreadable && asloaded(edit, bound) ? bound.stored : masktext(edit);
}

void TDrenmorfm::addline(const std::string& line) { Folderslb->addItem(q(line)); }

std::string TDrenmorfm::selectedline() const {
  const QListWidgetItem* item = Folderslb->currentItem();
  // A list can have a current row that is not selected, so both are tested; an empty result means
  // no folder is chosen.
  return item && item->isSelected() ? s(item->text()) : std::string();
}

// ---- Handlers --------------------------------------------------------------------------------

void TDrenmorfm::FolderslbClick() {
  const std::string line = selectedline();
  if (line.empty() || !ini) return;
  std::string folder;
  std::string variant;
  splitfolderline(line, folder, variant, ini.get());
  Varianted->setText(q(variant));
  const std::string section = foldersectionname(folder, variant);
  // A path just added has no section yet: its own text is the caption, and the fields below show
  // the defaults, such as 100 for the limit and -1 for both times.
  const std::string caption = ini->ReadString(section, "Name", folder);
  Datagb->setTitle(literaltitle(caption));
  // The title has its "&" doubled for display, so the path itself is kept in this property, from
  // which UpdatebtnClick takes it.
  Datagb->setProperty("folder", q(caption));
  exted->setText(q(ini->ReadString(section, "Extension", "")));
  Limited->setText(q(ini->ReadString(section, "Limit", DefaultLimit)));
  Ageed->setText(q(ini->ReadString(section, "Minutes", DefaultMinutes)));
  Lasted->setText(q(ini->ReadString(section, "Last", DefaultLast)));
  Emailed->setText(q(ini->ReadString(section, "Email", "")));
  Maxsizeed->setText(q(ini->ReadString(section, "Size", "")));
  Datagb->show();
  Datagb->raise();
}

void TDrenmorfm::SpeedButton1Click() {
  std::string folder;
  if (!selectfolder("Folder to monitor", "", 0, folder) || folder.empty()) return;
  const QString line = q(folder);
  int row = -1;
  for (int i = 0; i < Folderslb->count(); ++i)
    if (Folderslb->item(i)->text() == line) row = i;
  if (row < 0) {
    Folderslb->addItem(line);
    row = Folderslb->count() - 1;
  }
  Folderslb->setCurrentRow(row);
  // Setting the row from code sends no itemClicked signal, so the handler is called directly. The
  // folder's section is written only when "Update" is clicked.
  FolderslbClick();
}

void TDrenmorfm::SpeedButton2Click() {
  const std::string line = selectedline();
  if (line.empty()) return;
  // The line is taken apart with the configuration, so the section is looked up before it is
  // erased. A failure is logged, and the row still leaves the list.
  if (ini && !ini->EraseSection(parsefolderline(line, ini.get()).section))
    logplain("Cannot write " + ininame + ": " + ini->LastError());
  // takeItem hands the item over to the caller, who must delete it.
  delete Folderslb->takeItem(Folderslb->currentRow());
  Datagb->hide();
}

void TDrenmorfm::UpdatebtnClick() {
  if (!ini) return;
  const std::string caption = s(Datagb->property("folder").toString());
  if (caption.empty()) return;
  const std::string variant = s(Varianted->text());
  // Built from the variant now in the edit, not the one the line had: typing a new variant writes
  // another section and leaves the former one as it is.
  const std::string section = foldersectionname(caption, variant);
  // Written in order; the first key refused or not written stops the update.
  bool written = ini->WriteString(section, "Name", caption) &&
                 ini->WriteString(section, "Extension", s(exted->text())) &&
                 ini->WriteString(section, "Limit", s(Limited->text())) &&
                 ini->WriteString(section, "Minutes", s(Ageed->text())) &&
                 ini->WriteString(section, "Last", s(Lasted->text())) &&
                 ini->WriteString(section, "Email", s(Emailed->text())) && ini->UpdateFile();
  if (!written) {
    platform::userprompt().showmessage(platform::MessageKind::Warning, "",
                                       "An error occurred: " + ini->LastError());
    return;
  }
  if (!variant.empty()) {
    // A variant can bring a line the list does not have yet, so the list is built anew from the
    // file just updated. This also replaces ini, and the size below goes to the new object.
    iniloaded = false;
    loadconfig();
  }
  // Handled after the other keys, so a size that is refused leaves those stored and the group open
  // for correction.
  const std::string size = s(Maxsizeed->text());
  if (!size.empty()) {
    std::string stored;
    std::string error;
    if (!convertsizetext(size, stored, error)) {
      platform::userprompt().showmessage(platform::MessageKind::Warning, "", error);
      return;
    }
    if (!ini->WriteString(section, "Size", stored)) {
      platform::userprompt().showmessage(platform::MessageKind::Warning, "",
                                         "An error occurred: " + ini->LastError());
      return;
    }
  }
  Datagb->hide();
}

void TDrenmorfm::FolderslabClick() { Timer1Timer(); }

void TDrenmorfm::CheckNowBtnClick() {
  // Changing the interval of a running timer starts it anew, so the next pass comes one minute
  // after the click.
  Timer1->setInterval(TimerCheckNow);
  CheckNowBtn->setEnabled(false);
}

void TDrenmorfm::SaveLogBtnClick() {
  const std::string path = localfolder() + "DrenmorExport.txt";
  // Failures to write arrive as exceptions; they are caught here because Qt does not support
  // exceptions leaving a handler.
  try {
    platform::StringList lines;
    lines.SetText(s(Logmemo->toPlainText()));
    lines.SaveToFile(path);
    platform::userprompt().showmessage(platform::MessageKind::Information, "", "File Saved: " + path);
  } catch (const std::exception& e) {
    platform::userprompt().showmessage(platform::MessageKind::Warning, "",
                                       std::string("An error occurred: ") + e.what());
  }
}

void TDrenmorfm::TestlabClick() {
  std::string address;
  if (!inputtextdialog(address, "Email address", "Email address", "")) return;
  // Tries a database that is not open now, so the test does not have to wait for the next pass to
  // do it.
  checkdatabase();
  platform::StringList body;
  body.Add("List of files here...");
  sendalert("Test alert", "Test alert", body, address);
}

void TDrenmorfm::Timer1Timer() {
  // A click on "Folders to monitor" during a pass would start a second pass inside the
  // first one; it is ignored instead.
  if (busy_ || checkpass_->running()) {
    if (debugmode) log("Check already running: request ignored");
    return;
  }
  checkpass_->run();
  // The pass is over here, so a close that was refused while it ran can now go through.
  if (closepending_) closedeferred();
}
