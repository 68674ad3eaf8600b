// The monitor's one window: the list of watched folders, the limits of the selected folder,
// the daily active hours and the on-screen log. All work happens in its handlers and timer.
#pragma once

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/alerts.h"
#include "app/checkpass.h"
#include "app/monitorhost.h"
#include "app/sizebatch.h"
#include "base/ui/labelededit.h"
#include "platform/inifile.h"
#include "platform/stringlist.h"

inline constexpr const char* DrenmorVersion = "1.06";
// The on-screen log keeps this many of its last lines; older ones go as new ones come.
inline constexpr int LogmemoMaxLines = 10000;

class TDrenmorfm : public QWidget, public tmonitorhost {
  Q_OBJECT
 public:
  explicit TDrenmorfm(QWidget* parent = nullptr);
  ~TDrenmorfm() override;

  // Controls, named as their objectName.
  ClickLabel* Folderslab;
  QListWidget* Folderslb;
  QToolButton* SpeedButton1;
  QGroupBox* Datagb;
  LabeledEdit* exted;
  LabeledEdit* Limited;
  LabeledEdit* Ageed;
  LabeledEdit* Emailed;
  QPushButton* Updatebtn;
  ClickLabel* Testlab;
  QPlainTextEdit* Logmemo;
  QToolButton* SpeedButton2;
  LabeledEdit* Lasted;
  QLabel* VersionLab;
  LabeledEdit* Varianted;
  QGroupBox* Activegb;
  QLineEdit* Activefromed;
  QLineEdit* Activetoed;
  QLabel* Activefromlab;
  QLabel* Activetolab;
  QPushButton* SaveLogBtn;
  QPushButton* CheckNowBtn;
  LabeledEdit* Maxsizeed;
  QTimer* Timer1;
  QLabel* LoadingPnl;

  // State of the run (the free space and host name read for the disk-space check are kept by
  // the check pass: checkpass().totalspace and checkpass().Hostname).
  bool emailsettingsfound = false;
  bool usedb = true;
  bool iniloaded = false;
  std::unique_ptr<platform::IniFile> ini;
  std::string ininame;
  bool runonce = false;
  std::unique_ptr<platform::StringList> recentlist;
  bool debugmode = false;

  // On-screen log: a stamped line (local date and time, a blank, the text) or a plain line.
  void log(const std::string& text) override;
  void logplain(const std::string& text) override;
  // Every log line is also written to standard output (set when running without a display).
  void setechostdout(bool on) { echostdout_ = on; }
  // A line of the session log (library failures): a stamped line, written without letting
  // window messages run; from another thread it is handed to the window's thread. The
  // window is the program's session log while it exists.
  void sessionlog(const std::string& text);

  void setbusy() override;
  void unsetbusy() override;
  bool busy() const { return busy_; }

  // What the check pass uses of the window.
  bool debugging() const override { return debugmode; }
  platform::IniFile* configfile() override { return ini.get(); }
  std::vector<std::string> folderlines() const override;
  // The active hours as the edits show them; a text from the file that the edit cannot show
  // (it is no time: "9.00") is given as the file has it while the edit is left as loaded.
  std::string activefromtext() const override { return activetext(Activefromed, activefrom_); }
  std::string activetotext() const override { return activetext(Activetoed, activeto_); }
  void enabletimer(bool on) override;
  int timerintervalms() const override;
  bool runningonce() const override { return runonce; }
  void processmessages() override;
  void sendalert(const std::string& subject, const std::string& historytag, const platform::StringList& bodylist,
                 const std::string& toemail, bool html = false, const std::string& folder = "") override;
  bool stopping() const override { return closepending_; }
  // With usedb, a lab database that is not open is tried again; a failure is logged.
  void checkdatabase() override;
  // Whether the lab database is open; reason says why not (the last failure).
  bool databaseopen(std::string& reason) const;

  // Configuration file.
  void loadconfig();
  void saveconfig();

  // The text of an active-hours edit as shown, blanks included ("  :  " when empty).
  static std::string masktext(const QLineEdit* edit);

  // Handlers.
  void FormShow();
  void FormClose();
  void FolderslbClick();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void UpdatebtnClick();
  void FolderslabClick();
  void CheckNowBtnClick();
  void SaveLogBtnClick();
  void TestlabClick();
  void Timer1Timer();

  // Closes the window once the current handler has returned.
  void closedeferred() override;

  tcheckpass& checkpass() { return *checkpass_; }
  void setcheckpass(std::unique_ptr<tcheckpass> pass) { checkpass_ = std::move(pass); }
  const tsizebatch& sizebatch() const { return *sizebatch_; }
  // The batch file and its output go elsewhere (tests).
  void setsizebatch(std::unique_ptr<tsizebatch> batch);
  // The mail road of the alerts (none until mail settings are available).
  void setalertmail(std::unique_ptr<talertmail> mail) { alertmail_ = std::move(mail); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutcontrols();
  void addline(const std::string& line);
  void appendlog(const std::string& line);
  static std::string stamped(const std::string& text);
  std::string selectedline() const;

  // One bound of the active hours as loaded: the file's text and what the edit showed of it.
  struct tactivebound {
    std::string stored;
    std::string shown;
    bool unreadable = false;  // the file's text is no time of day
  };
  void loadactivebound(QLineEdit* edit, const std::string& key, const char* fallback, tactivebound& bound);
  // The edit still shows what was loaded into it.
  static bool asloaded(const QLineEdit* edit, const tactivebound& bound) { return masktext(edit) == bound.shown; }
  static std::string activetext(const QLineEdit* edit, const tactivebound& bound);
  tactivebound activefrom_;
  tactivebound activeto_;
  bool configfound_ = false;  // the configuration file was there when it was loaded
  bool configunreadable_ = false;  // the configuration file was there but could not be read
  std::string namednotice_;  // what the log last said about the file's bytes: said once

  std::unique_ptr<tsizebatch> sizebatch_;
  std::unique_ptr<tcheckpass> checkpass_;
  std::unique_ptr<talertmail> alertmail_;
  std::unique_ptr<talertdispatcher> dispatcher_;
  bool shown_ = false;
  bool closed_ = false;
  bool busy_ = false;
  bool echostdout_ = false;
  bool closepending_ = false;  // a close asked for while a pass runs, done when it ends
  std::function<void(const std::string&)> formerlog_;  // the session log's writer before the window
  std::string dbfailure_;  // why the lab database did not open, the last time it was tried
  bool opendatabase();
};
