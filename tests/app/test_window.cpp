/*
 * Drives the monitor's main window through its click handlers, edits and close, and checks what
 * appears in the list, the log, the configuration file and the files beside the program.
 * WindowTest holds the temporary folder, scripted prompt and command line a window starts from; a
 * test usually prepares a configuration, calls start(), queues the dialog answers and then clicks.
 * The command line, executable path, prompt, clock and log hooks are process-wide, so they are set
 * before the window or action that uses them and put back afterwards. A close that waits for a
 * pass is delivered by QApplication::processEvents(), which is why tests look at the window before
 * and after that call.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QTimer>
#include <filesystem>
#include <cstring>
#include <sys/stat.h>

#include "app/drenmoru.h"
#include "app/drenmorconfig.h"
#include "base/QZRLib.h"
#include "base/caughtexception.h"
#include "base/qzrsystem.h"
#include "base/sessionhook.h"
#include "platform/system.h"
#include "platform/userprompt.h"
#include "platform/scopedprovider.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

// Section names are the folder with slashes, backslashes and colons turned into underscores, so
// "C:\Lab:x" is stored under [C__Lab_x]. /srv/in has two sections, told apart by the variant after
// "&". [NoName] has no Name key and must stay out of the list, and the last section has no Limit
// so that the default shows. Several tests compare the whole file with this text, so a change here
// reaches them too.
const char* kConfig =
    "[_Active]\r\n"
    "Activefrom=07:15\r\n"
    "Activeto=18:45\r\n"
    "[_srv_in]\r\n"
    "Name=/srv/in\r\n"
    "Extension=.txt|.csv\r\n"
    "Limit=20\r\n"
    "[_srv_in&night]\r\n"
    "Name=/srv/in\r\n"
    "Limit=5\r\n"
    "[NoName]\r\n"
    "Limit=3\r\n"
    "[C__Lab_x]\r\n"
    "Name=C:\\Lab:x\r\n";

// A window on the offscreen platform with its own configuration file, local folder and
// scripted dialogs.
class WindowTest : public ::testing::Test {
 protected:
  // Only the path of the configuration is set here; the file itself is left to start() or to the
  // test, since some tests need it missing.
  void SetUp() override {
    saved_ = platform::commandline();
    platform::setuserprompt(&prompt);
    inipath = dir / "Drenmor.ini";
  }
  // The window goes first, while the prompt and the command line it was started with are still in
  // place. A test may already have closed or reset the window, hence the null check.
  void TearDown() override {
    if (window) window->close();
    window.reset();
    platform::setuserprompt(nullptr);
    platform::setcommandline(saved_);
    platform::setexecutablepath("");
  }

  // With writeconfig false the file stays as the test left it, which may be absent. Extra switches
  // go after the fixed ones. The new window is built before the assignment destroys the former
  // one, so a test that starts twice closes the first window itself.
  void start(std::vector<std::string> extra = {}, bool writeconfig = true) {
    if (writeconfig) dir.write("Drenmor.ini", kConfig);
    std::vector<std::string> args = {"drenmor", "INI=" + inipath, "LOCALFOLDER=" + dir.path(), "NODATABASE"};
    args.insert(args.end(), extra.begin(), extra.end());
    platform::setcommandline(args);
    platform::setexecutablepath(dir / "drenmor");  // the batch file goes next to it
    window = std::make_unique<TDrenmorfm>();
    window->show();
  }

  // The texts come in display order, so comparisons against this list also check the order of the
  // folders.
  std::vector<std::string> listlines() const {
    std::vector<std::string> out;
    for (int i = 0; i < window->Folderslb->count(); ++i) out.push_back(window->Folderslb->item(i)->text().toStdString());
    return out;
  }

  // Selecting an item in code sends no click, so the handler is called by hand after the current
  // item is set. A failed ASSERT here leaves this helper only; the calling test goes on.
  void select(const std::string& line) {
    const auto items = window->Folderslb->findItems(QString::fromStdString(line), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << line;
    window->Folderslb->setCurrentItem(items[0]);
    window->FolderslbClick();
  }

  std::string file() const { return TempDir::read(inipath); }
  // An empty log gives one empty string rather than an empty vector, so back() can be used on the
  // result at any time.
  std::vector<std::string> loglines() const {
    std::vector<std::string> out;
    for (const auto& l : window->Logmemo->toPlainText().split('\n')) out.push_back(l.toStdString());
    return out;
  }

  TempDir dir;
  std::string inipath;
  platform::ScriptedPrompt prompt;
  std::unique_ptr<TDrenmorfm> window;

 private:
  // The command line found at SetUp, given back in TearDown so that the switches of one test do
  // not reach the next.
  std::vector<std::string> saved_;
};

TEST_F(WindowTest, StartsWithItsControlsAndConfiguration) {
  start();
  EXPECT_EQ(window->windowTitle(), "Drenmor");
  EXPECT_EQ(window->size(), QSize(784, 573));
  EXPECT_EQ(window->VersionLab->text(), "1.06");
  EXPECT_FALSE(window->usedb);
  EXPECT_FALSE(window->Datagb->isVisible());
  EXPECT_FALSE(window->CheckNowBtn->isVisible());
  EXPECT_FALSE(window->LoadingPnl->isVisible());
  EXPECT_TRUE(window->iniloaded);
  EXPECT_EQ(window->ininame, inipath);
  // Three of the four folder sections appear, in file order: [NoName] is passed over, and the
  // variant is shown behind its folder with "&".
  EXPECT_EQ(listlines(), (std::vector<std::string>{"/srv/in", "/srv/in&night", "C:\\Lab:x"}));
  EXPECT_EQ(TDrenmorfm::masktext(window->Activefromed), "07:15");
  EXPECT_EQ(TDrenmorfm::masktext(window->Activetoed), "18:45");
  ASSERT_NE(window->recentlist, nullptr);
  EXPECT_TRUE(window->recentlist->Sorted());
  // The lookup goes by Qt object name, so renaming a control's object breaks this even when the
  // member keeps its name.
  for (const char* name : {"Folderslab", "Folderslb", "SpeedButton1", "SpeedButton2", "Datagb", "exted", "Limited",
                           "Ageed", "Emailed", "Lasted", "Varianted", "Maxsizeed", "Updatebtn", "Testlab",
                           "Logmemo", "VersionLab", "Activegb", "Activefromed", "Activetoed", "SaveLogBtn",
                           "CheckNowBtn", "Timer1", "LoadingPnl"})
    EXPECT_NE(window->findChild<QObject*>(name), nullptr) << name;

  // grab() renders the widget itself, so the picture can be taken without a real display.
  const QImage shot = window->grab().toImage();
  EXPECT_EQ(shot.size(), QSize(784, 573));
  EXPECT_TRUE(shot.save(QString::fromStdString(dir / "window.png")));
}

// Without a switch the timer runs every 900000 ms (15 minutes); ONCE shortens that to 1000 ms so
// that the single run starts soon. The debug switch leaves the interval alone and shows the check
// button, and it is accepted in both lower and upper case.
TEST_F(WindowTest, TimerIntervalFollowsTheSwitches) {
  struct Case {
    std::vector<std::string> switches;
    int interval;
    bool checknow;
  };
  for (const Case& c : {Case{{}, 900000, false}, Case{{"ONCE"}, 1000, false}, Case{{"debug"}, 900000, true}}) {
    start(c.switches);
    EXPECT_EQ(window->Timer1->interval(), c.interval);
    EXPECT_TRUE(window->Timer1->isActive());
    EXPECT_EQ(window->CheckNowBtn->isVisible(), c.checknow);
    // Of the three rows only the ONCE one has an interval of 1000, so the comparison doubles as
    // the expected value of runonce.
    EXPECT_EQ(window->runonce, c.interval == 1000);
    window->close();
  }
  start({"DEBUG"});
  // The click brings the interval down from 15 minutes to 60000 ms, one minute, and disables the
  // button. The end of a busy period enables it again, which the setbusy() and unsetbusy() pair
  // stands in for.
  window->CheckNowBtnClick();
  EXPECT_EQ(window->Timer1->interval(), 60000);
  EXPECT_FALSE(window->CheckNowBtn->isEnabled());
  window->setbusy();
  window->unsetbusy();
  EXPECT_TRUE(window->CheckNowBtn->isEnabled());
}

// The hours fall back to 06:30 and 19:30, values that differ from those in kConfig, so a
// configuration read by mistake would show. Loading must not create the file either.
TEST_F(WindowTest, MissingConfigurationFileReadsAsEmpty) {
  start({}, false);
  EXPECT_TRUE(listlines().empty());
  EXPECT_EQ(TDrenmorfm::masktext(window->Activefromed), "06:30");
  EXPECT_EQ(TDrenmorfm::masktext(window->Activetoed), "19:30");
  EXPECT_FALSE(std::filesystem::exists(inipath));
}

// The two selections in a row also show that nothing is carried over: "night" and 5 from the first
// folder have to give way to an empty variant and the default limit of 100.
TEST_F(WindowTest, SelectingAFolderFillsTheEditGroup) {
  start();
  select("/srv/in&night");
  EXPECT_TRUE(window->Datagb->isVisible());
  EXPECT_EQ(window->Varianted->text().toStdString(), "night");
  EXPECT_EQ(window->Limited->text().toStdString(), "5");
  EXPECT_EQ(window->exted->text().toStdString(), "");  // defaults for keys not written
  EXPECT_EQ(window->Ageed->text().toStdString(), "-1");
  EXPECT_EQ(window->Lasted->text().toStdString(), "-1");
  EXPECT_EQ(window->Maxsizeed->text().toStdString(), "");

  select("C:\\Lab:x");
  EXPECT_EQ(window->Datagb->title().toStdString(), "C:\\Lab:x");
  EXPECT_EQ(window->Limited->text().toStdString(), "100");
  EXPECT_EQ(window->Varianted->text().toStdString(), "");
}

// Three answers are played through: a folder already listed moves the selection to its row, a new
// one is appended as row 3 and selected, and a cancelled dialog leaves the four rows as they are.
TEST_F(WindowTest, AddingAFolderAlreadyListedSelectsIt) {
  start();
  // The scripted answer has to be queued before the click, because the handler asks for the folder
  // while it runs.
  prompt.queue(true, "/srv/in");
  window->SpeedButton1Click();
  EXPECT_EQ(listlines().size(), 3u);
  EXPECT_EQ(window->Folderslb->currentRow(), 0);
  EXPECT_EQ(prompt.calls.back().title, "Folder to monitor");
  EXPECT_TRUE(window->Datagb->isVisible());

  prompt.queue(true, "/srv/new");
  window->SpeedButton1Click();
  EXPECT_EQ(listlines().back(), "/srv/new");
  EXPECT_EQ(window->Folderslb->currentRow(), 3);
  EXPECT_EQ(file(), kConfig);  // nothing written before Update

  prompt.queue(false);
  window->SpeedButton1Click();
  EXPECT_EQ(listlines().size(), 4u);
}

// The variant is removed while the plain section of the same folder has to survive. The search
// texts include the closing bracket, so "[_srv_in]" cannot be found inside "[_srv_in&night]".
TEST_F(WindowTest, RemovingAFolderErasesItsSectionAtOnce) {
  start();
  select("/srv/in&night");
  window->SpeedButton2Click();
  EXPECT_EQ(listlines(), (std::vector<std::string>{"/srv/in", "C:\\Lab:x"}));
  EXPECT_FALSE(window->Datagb->isVisible());
  EXPECT_EQ(file().find("[_srv_in&night]"), std::string::npos);
  EXPECT_NE(file().find("[_srv_in]"), std::string::npos);
}

// One search for the whole run of lines checks the key order as well as the values. The age field
// is stored as Minutes, and the size is converted to bytes: 1G is 1024 * 1024 * 1024 = 1073741824.
TEST_F(WindowTest, UpdateWritesTheSectionInOrder) {
  start();
  prompt.queue(true, "/data/lab/in");
  window->SpeedButton1Click();
  window->exted->setText("*.oma");
  window->Limited->setText("50");
  window->Ageed->setText("30");
  window->Lasted->setText("60");
  window->Emailed->setText("lab@example.com");
  window->Maxsizeed->setText("1G");
  window->UpdatebtnClick();
  EXPECT_FALSE(window->Datagb->isVisible());
  EXPECT_NE(file().find("[_data_lab_in]\r\nName=/data/lab/in\r\nExtension=*.oma\r\nLimit=50\r\nMinutes=30\r\n"
                        "Last=60\r\nEmail=lab@example.com\r\nSize=1073741824\r\n"),
            std::string::npos)
      << file();
}

// 2G is 2147483648 bytes, one more than the largest signed 32-bit number, 2147483647, while the 1G
// of the previous test still fits.
TEST_F(WindowTest, SizeThatDoesNotFitStopsTheUpdate) {
  start();
  select("/srv/in");
  window->Limited->setText("7");
  window->Maxsizeed->setText("2G");
  window->UpdatebtnClick();
  ASSERT_FALSE(prompt.calls.empty());
  EXPECT_EQ(prompt.calls.back().kind, platform::MessageKind::Warning);
  // The edit group stays open after the warning, so the user can correct the size and press Update
  // again.
  EXPECT_TRUE(window->Datagb->isVisible());
  // A second reader opened on the same path shows what has reached the disk, independently of what
  // the window holds in memory.
  platform::IniFile check(inipath);
  EXPECT_EQ(check.ReadString("_srv_in", "Limit", ""), "7");  // written before the size
  EXPECT_EQ(check.ReadString("_srv_in", "Size", "none"), "none");

  // An empty size leaves the stored one as it was.
  platform::IniFile(inipath).WriteString("_srv_in", "Size", "5000");
  // The size was written to the file past the window, so the configuration is loaded anew before
  // the folder is selected again.
  window->iniloaded = false;
  window->loadconfig();
  select("/srv/in");
  window->Maxsizeed->setText("");
  window->UpdatebtnClick();
  EXPECT_FALSE(window->Datagb->isVisible());
  EXPECT_EQ(platform::IniFile(inipath).ReadString("_srv_in", "Size", ""), "5000");
}

// The variant gets a section of its own next to the one selected: /srv/in stays, and
// /srv/in&weekend comes last because its section is new in the file. The reload reads the hours
// from the file too, so 07:15 takes the place of the unsaved 09:00.
TEST_F(WindowTest, UpdateWithAVariantReloadsTheList) {
  start();
  select("/srv/in");
  window->Activefromed->setText("09:00");  // not saved yet: the reload replaces it
  window->Varianted->setText("weekend");
  window->UpdatebtnClick();
  EXPECT_EQ(listlines(), (std::vector<std::string>{"/srv/in", "/srv/in&night", "C:\\Lab:x", "/srv/in&weekend"}));
  EXPECT_EQ(TDrenmorfm::masktext(window->Activefromed), "07:15");
  EXPECT_NE(file().find("[_srv_in&weekend]\r\nName=/srv/in\r\n"), std::string::npos);
}

// Edits to the hours touch nothing until close() writes them. A cleared edit still has its mask,
// so its text is two blanks, a colon and two blanks, and that is what the file receives.
TEST_F(WindowTest, ActiveHoursAreWrittenOnlyAtClose) {
  start();
  window->Activefromed->setText("05:00");
  window->Activetoed->clear();
  EXPECT_EQ(file(), kConfig);
  EXPECT_EQ(TDrenmorfm::masktext(window->Activetoed), "  :  ");
  window->close();
  platform::IniFile check(inipath);
  EXPECT_EQ(check.ReadString("_Active", "Activefrom", ""), "05:00");
  // Searched in the raw file, so that the blanks on both sides of the colon count.
  EXPECT_NE(file().find("Activeto=  :  \r\n"), std::string::npos);
  // close() releases the configuration and the recent-alert list although the window object lives
  // on; code that runs after a close must not expect these pointers to be set.
  EXPECT_FALSE(window->iniloaded);
  EXPECT_EQ(window->ini, nullptr);
  EXPECT_EQ(window->recentlist, nullptr);
  const auto lines = loglines();
  ASSERT_GE(lines.size(), 3u);
  // The last three log lines fix the order of the clean-up at close: free-space file, host name
  // file, then the batch file.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"Deleted Free Space", "Deleted Hostname", "Deleted Batch File"}));
}

// logplain() adds its text bare and log() puts the date and time in front, which is why the second
// line is searched with a leading blank. The saved file ends its lines with CR LF.
TEST_F(WindowTest, SaveLogWritesTheExportFile) {
  start();
  window->logplain("first line");
  window->log("second line");
  window->SaveLogBtnClick();
  const std::string path = dir / "Vantorra/DrenmorExport.txt";
  ASSERT_FALSE(prompt.calls.empty());
  EXPECT_EQ(prompt.calls.back().kind, platform::MessageKind::Information);
  EXPECT_EQ(prompt.calls.back().text, "File Saved: " + path);
  const std::string saved = TempDir::read(path);
  // rfind with position 0 can match only at the start, so this also shows that nothing was logged
  // before the first line.
  EXPECT_EQ(saved.rfind("first line\r\n", 0), 0u);
  EXPECT_NE(saved.find(" second line\r\n"), std::string::npos);

  // A folder in the way of the file: the error is shown, nothing is claimed.
  std::filesystem::remove(path);
  // A directory of the same name makes opening the file for writing fail, whatever the permissions
  // of the user running the tests.
  std::filesystem::create_directories(path);
  window->SaveLogBtnClick();
  EXPECT_EQ(prompt.calls.back().kind, platform::MessageKind::Warning);
  EXPECT_EQ(prompt.calls.back().text.rfind("An error occurred: ", 0), 0u);
}

TEST_F(WindowTest, StampedLogLinesCarryDateAndTime) {
  start();
  // The clock is fixed at a time with one-digit day, month and hour, so that missing leading zeros
  // in the stamp would show.
  platform::scopedprovider testclock(platform::clockslot(),
                                     platform::fixedlocalclock(platform::encodedatetime(2024, 1, 5, 6, 30, 0)));
  window->log("Check");
  testclock.set(nullptr);  // the system clock for the rest of the test
  const auto& fs = platform::appformatsettings();
  // The date part is built with the program's own short date format, so the expected line follows
  // the settings in force; the time part is compared literally.
  const std::string expected = platform::formatdatetime(fs.shortdateformat, platform::encodedate(2024, 1, 5), fs) +
                               " 06:30:00 Check";
  EXPECT_EQ(loglines().back(), expected);
}

// The second request for the same address adds no line to the log, which is how the test sees that
// the alert was held back. The "Test alert" entry in recentlist stands for the alert already
// raised. A cancelled dialog leaves the log as it is too.
TEST_F(WindowTest, TestEmailRaisesATestAlertHeldBackWithinTheHour) {
  start();
  prompt.queue(true, "me@example.com");
  window->TestlabClick();
  EXPECT_EQ(prompt.calls.back().title, "Email address");
  EXPECT_EQ(loglines().back(), "Email not configured");
  const auto count = loglines().size();
  prompt.queue(true, "me@example.com");
  window->TestlabClick();
  EXPECT_EQ(loglines().size(), count);
  EXPECT_EQ(window->recentlist->IndexOfName("Test alert"), 0);
  prompt.queue(false);
  window->TestlabClick();
  EXPECT_EQ(loglines().size(), count);
}

// The batch file of a configuration named with INI= carries a name of its own beside the
// program (the default configuration's is "Maxsize.bat", below).
TEST_F(WindowTest, BatchFileIsWrittenAtStartAndRemovedAtClose) {
  // Two folders with a size, one readable and one not: 5000 goes into the script, while "2G" is a
  // form the window's edit accepts but the file does not.
  dir.write("Drenmor.ini", std::string(kConfig) + "[_data_x]\r\nName=/data/x\r\nSize=2G\r\n[_data_y]\r\nName=/data/y\r\nSize=5000\r\n");
  start({}, false);
  const std::string batch = window->sizebatch().batchfile();
  // Just the prefix and the extension are checked; the part between them belongs to this
  // configuration and is not fixed by the test.
  EXPECT_EQ(batch.rfind(dir / "Maxsize-Drenmor-", 0), 0u) << batch;
  EXPECT_EQ(batch.substr(batch.size() - 4), ".bat");
  const std::string script = TempDir::read(batch);
  EXPECT_EQ(script.find("/data/x"), std::string::npos);  // "2G" is not a number of bytes
  // The folder is quoted for the shell, and "--" keeps a name that begins with a dash from being
  // taken as an option of cd.
  EXPECT_NE(script.find("(cd -- '/data/y' &&"), std::string::npos);
  EXPECT_EQ(loglines().back(), "Added folder to batch: /data/y, MaxSize: 5000");
  window->close();
  EXPECT_FALSE(std::filesystem::exists(batch));
}

// Three .txt files against a limit of 2 are one too many, so an alert is raised; with no mail set
// up it ends as "Email not configured".
TEST_F(WindowTest, FoldersToMonitorRunsAPass) {
  const std::string watched = removeslash(dir.mkdir("in"));
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) dir.write(std::string("in/") + n, "x");
  // The section has to be named by cleanfilename() of the folder, as the pass looks up a folder's
  // limits under that name.
  dir.write("Drenmor.ini", "[_Active]\r\nActivefrom=00:00\r\nActiveto=23:59\r\n[" + cleanfilename(watched) + "]\r\nName=" + watched +
                               "\r\nExtension=.txt\r\nLimit=2\r\nEmail=ops@example.com\r\n");
  start({"ONCE"}, false);
  window->setsizebatch(std::make_unique<tsizebatch>(dir / "Maxsize.bat", dir.path()));
  window->FolderslabClick();
  const auto lines = loglines();
  // Whole lines are compared, so these three are expected without a date and time in front.
  const auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
  EXPECT_TRUE(has("Check"));
  EXPECT_TRUE(has("Total files found: 3"));
  EXPECT_TRUE(has("Email not configured"));
  EXPECT_FALSE(window->busy());
  EXPECT_TRUE(window->isVisible());  // ONCE: closed once the pass has returned
  // Runs the close that the pass left waiting; until the events are processed the window is still
  // on screen.
  QApplication::processEvents();
  EXPECT_FALSE(window->isVisible());
}

// A pass that clicks "Folders to monitor" while it runs, as a user may do.
class ReentrantPass : public tcheckpass {
 public:
  // Takes the batch object the window already has, so the window must exist before the pass and
  // outlive it.
  explicit ReentrantPass(TDrenmorfm& window) : tcheckpass(window, window.sizebatch()), window_(window) {}
  // setbusy() has to come before the click: it is the busy state that turns the nested click away,
  // and without it the click would start run() again from within itself. The close is asked for
  // while busy, and stillopen records that the window did not go at that moment.
  void run() override {
    ++runs;
    window_.setbusy();
    window_.FolderslabClick();
    window_.closedeferred();
    stillopen = window_.isVisible();
    window_.unsetbusy();
  }
  // Held by reference; the window takes over the pass in setcheckpass(), so the reference and the
  // pass end with the same window.
  TDrenmorfm& window_;
  // Counts entries into run(); 2 would mean that the nested click had started a second pass.
  int runs = 0;
  bool stillopen = false;
};

TEST_F(WindowTest, ClickDuringAPassIsIgnoredAndCloseWaitsForThePassToEnd) {
  start({"DEBUG"});
  auto pass = std::make_unique<ReentrantPass>(*window);
  // Taken before ownership moves to the window, so that the results can be read afterwards. It is
  // valid as long as the window keeps this pass.
  ReentrantPass* p = pass.get();
  window->setcheckpass(std::move(pass));
  window->FolderslabClick();
  EXPECT_EQ(p->runs, 1);
  EXPECT_TRUE(p->stillopen);
  EXPECT_NE(loglines().back().find("Check already running: request ignored"), std::string::npos);
  // The click has returned and the window is still there: the close asked for within the pass
  // comes only with the next round of events.
  EXPECT_TRUE(window->isVisible());
  QApplication::processEvents();
  EXPECT_FALSE(window->isVisible());
}

// "Folders to monitor" and the test e-mail label stay enabled while busy, so their handlers can
// still be called during a pass. The edit group was open before and does not come back with
// unsetbusy(); a folder has to be selected again.
TEST_F(WindowTest, BusyStateHidesAndDisablesTheEditingControls) {
  start();
  select("/srv/in");
  window->setbusy();
  EXPECT_TRUE(window->busy());
  EXPECT_TRUE(window->LoadingPnl->isVisible());
  EXPECT_EQ(window->LoadingPnl->pos(), QPoint(8, 455));
  EXPECT_FALSE(window->Datagb->isVisible());
  EXPECT_FALSE(window->Activegb->isVisible());
  EXPECT_FALSE(window->SpeedButton1->isEnabled());
  EXPECT_FALSE(window->SpeedButton2->isEnabled());
  EXPECT_FALSE(window->SaveLogBtn->isEnabled());
  EXPECT_TRUE(window->Folderslab->isEnabled());
  EXPECT_TRUE(window->Testlab->isEnabled());
  window->unsetbusy();
  EXPECT_FALSE(window->LoadingPnl->isVisible());
  EXPECT_TRUE(window->Activegb->isVisible());
  EXPECT_FALSE(window->Datagb->isVisible());
  EXPECT_TRUE(window->SpeedButton1->isEnabled());
}

// An hour written or typed with one digit is that hour: the edits show it with two digits and
// the file gets it so.
TEST_F(WindowTest, OneDigitHours) {
  // Both one-digit forms are covered, "9:00" without a leading character and " 9:30" with a blank.
  dir.write("Drenmor.ini", "[_Active]\r\nActivefrom=9:00\r\nActiveto= 9:30\r\n");
  start({}, false);
  EXPECT_EQ(TDrenmorfm::masktext(window->Activefromed), "09:00");
  EXPECT_EQ(TDrenmorfm::masktext(window->Activetoed), "09:30");
  // Typed as "8:45": the edit shows "8_:45" until the typing ends.
  window->Activefromed->clear();
  window->Activefromed->setCursorPosition(0);
  // Real key events are sent because setText() would skip the typing. The ":" typed after "8"
  // moves on to the minutes and leaves the second hour position empty, which masktext() gives back
  // as a blank.
  for (const char* key : {"8", ":", "4", "5"}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(key));
    QApplication::sendEvent(window->Activefromed, &press);
  }
  EXPECT_EQ(TDrenmorfm::masktext(window->Activefromed), "8 :45");
  // The edit never had the focus to lose, so the signal that ends the typing is raised by hand; it
  // is what turns "8 :45" into "08:45".
  emit window->Activefromed->editingFinished();
  EXPECT_EQ(TDrenmorfm::masktext(window->Activefromed), "08:45");
  window->close();
  platform::IniFile check(inipath);
  EXPECT_EQ(check.ReadString("_Active", "Activefrom", ""), "08:45");
  // The end was not edited, yet close() stores it in its two-digit form: " 9:30" in the file
  // becomes "09:30".
  EXPECT_EQ(check.ReadString("_Active", "Activeto", ""), "09:30");
}

// Texts of the configuration file that the monitor cannot read, in a run with ONCE as from
// cron: each is named in the log (the active hours once, however many passes run), and the
// file holds the lab's texts as written after the close; a file that is not there is not made.
TEST_F(WindowTest, WhatTheMonitorCannotReadItNames) {
  // Noon lies inside 00:00 to 23:59, so the passes check the folders whatever time the tests are
  // run.
  platform::scopedprovider testclock(platform::clockslot(),
                                     platform::fixedlocalclock(platform::encodedatetime(2024, 1, 5, 12, 0, 0)));
  const std::string watched = removeslash(dir.mkdir("in"));
  const std::string section = "[" + cleanfilename(watched) + "]\r\nName=" + watched + "\r\nExtension=.txt\r\n";
  const std::string allday = "[_Active]\r\nActivefrom=00:00\r\nActiveto=23:59\r\n";
  // Builds the expected line for an unreadable size. Its wording allows -1, which the texts for
  // the other numbers below do not.
  const auto sizeline = [&](const std::string& size) {
    return "Size of " + watched + " cannot be read: \"" + size +
           "\" (-1, or a whole number of bytes up to 2147483647); its disk space is not checked";
  };
  // The line shared by Limit, Minutes and Last: the key, the text found, what would be accepted
  // and the check that is left out as a result.
  const auto numberline = [&](const std::string& key, const std::string& text, const std::string& what,
                              const std::string& check) {
    return key + " of " + watched + " cannot be read: \"" + text + "\" (" + what + " up to 2147483647); its " + check +
           " is not checked";
  };
  // One configuration that cannot be read in full, with the single log line expected for it and
  // the texts that must still be in the file after the close.
  struct Case {
    std::string what;
    std::string config;             // empty: there is no file
    std::string line;               // the line that names it, after the date and time
    std::vector<std::string> kept;  // in the file after the close
    bool folder = false;            // INI= names a folder
  };
  const std::vector<Case> cases = {
      {"a size with the window's suffix", allday + section + "Size=100M\r\n", sizeline("100M"), {"Size=100M\r\n"}},
      {"a size beyond 32 bits", allday + section + "Size=3000000000\r\n", sizeline("3000000000"),
       {"Size=3000000000\r\n"}},
      {"an end that is no time", "[_Active]\r\nActivefrom=00:00\r\nActiveto=25:99\r\n" + section,
       "Active hours cannot be read: Activeto=\"25:99\" (no folder is checked)", {"Activeto=25:99\r\n"}},
      {"a start the edit cannot show", "[_Active]\r\nActivefrom=9.00\r\nActiveto=23:59\r\n" + section,
       "Active hours cannot be read: Activefrom=\"9.00\" (checks start at 00:00)",
       {"Activefrom=9.00\r\n", "Activeto=23:59\r\n"}},
      {"a file that is not there", "", "Configuration file not found: " + inipath, {}},
      {"a folder in place of the file", "", "Configuration file cannot be read: " + inipath + ": " + std::strerror(EISDIR),
       {}, true},
      {"a limit with a suffix", allday + section + "Limit=2k\r\n",
       numberline("Limit", "2k", "a whole number", "file count"), {"Limit=2k\r\n"}},
      {"minutes with a unit", allday + section + "Minutes=30m\r\n",
       numberline("Minutes", "30m", "a whole number of minutes", "file age"), {"Minutes=30m\r\n"}},
      {"a last change with a fraction", allday + section + "Last=1.5\r\n",
       numberline("Last", "1.5", "a whole number of minutes", "last change"), {"Last=1.5\r\n"}},
      {"a negative size", allday + section + "Size=-5\r\n",
       "Size of " + watched +
           " cannot be read: \"-5\" (-1, or a whole number of bytes up to 2147483647); its disk space is not checked",
       {"Size=-5\r\n"}},
      {"a marked file with a byte that is not UTF-8", "\xEF\xBB\xBF" + allday + section + "Note=Ren\xE9" "e\r\n",
       "Configuration file " + inipath +
           ": 1 byte that is not UTF-8 after its UTF-8 mark (first on line 7) read as Windows-1252; a change "
           "rewrites only the lines it changes",
       {"\xEF\xBB\xBF[_Active]\r\n"}},
      {"a section written by hand under another name",
       allday + "[Outbox]\r\nName=" + watched + "\r\nExtension=.txt\r\nLimit=2\r\n",
       "No limits for " + watched + ": its section must be named [" + cleanfilename(watched) + "]",
       {"[Outbox]\r\nName=" + watched + "\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before may have left a file or a folder under this name, and remove_all() takes
    // away either one.
    std::filesystem::remove_all(inipath);
    if (!c.config.empty()) dir.write("Drenmor.ini", c.config);
    if (c.folder) std::filesystem::create_directory(inipath);
    start({"ONCE"}, false);
    window->Timer1->stop();  // the passes below are the run's
    window->setsizebatch(std::make_unique<tsizebatch>(dir / "Maxsize.bat", dir.path()));
    // Up to three passes give a line the chance to repeat. ONCE closes the window after a pass,
    // and the visibility check then ends the loop early.
    for (int pass = 0; pass < 3 && window->isVisible(); ++pass) {
      window->FolderslabClick();
      QApplication::processEvents();
    }
    const std::vector<std::string> lines = loglines();
    // The leading blank and the strict size comparison below require something in front of the
    // line, namely its date and time.
    const std::string stampedline = " " + c.line;
    const auto named = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.size() > stampedline.size() && l.compare(l.size() - stampedline.size(), stampedline.size(), stampedline) == 0;
    });
    EXPECT_EQ(named, 1) << window->Logmemo->toPlainText().toStdString();
    // Closed and destroyed before the file is looked at, because close() is the step that may
    // write to it.
    window->close();
    window.reset();
    if (c.folder) {
      EXPECT_TRUE(std::filesystem::is_directory(inipath));
      // The folder is still empty, so neither the start nor the close put a file inside it.
      EXPECT_TRUE(std::filesystem::is_empty(inipath));  // nothing written into it or over it
      std::filesystem::remove_all(inipath);
    } else if (c.config.empty()) {
      EXPECT_FALSE(std::filesystem::exists(inipath));
    } else {
      const std::string text = file();
      for (const auto& kept : c.kept) EXPECT_NE(text.find(kept), std::string::npos) << text;
    }
  }
}

// A configuration in UTF-8 without a mark with one Windows-1252 byte in a comment: the folder
// named in UTF-8 is found and checked, the byte is named once, and the close leaves the file
// as it was but for the line it writes.
TEST_F(WindowTest, AStrayByteLeavesAUtf8ConfigurationReadable) {
  platform::scopedprovider testclock(platform::clockslot(),
                                     platform::fixedlocalclock(platform::encodedatetime(2024, 1, 5, 12, 0, 0)));
  // The "ü" is two bytes in UTF-8. Were the whole file read as Windows-1252 because of the one
  // stray byte, they would become two other characters and the folder would not be found.
  const std::string watched = removeslash(dir.mkdir("Müller"));
  for (const char* n : {"1.txt", "2.txt", "3.txt"}) dir.write(std::string("Müller/") + n, "x");
  // \x92 is the typographic apostrophe in Windows-1252 and no valid UTF-8 on its own. The escape
  // ends before "s", which is not a hexadecimal digit. It stands in the first line, as the
  // expected notice says.
  const std::string config = "; the night shift\x92s folders\r\n"
                             "[_Active]\r\nActivefrom=00:00\r\nActiveto=23:59\r\n"
                             "[" + cleanfilename(watched) + "]\r\nName=" + watched +
                             "\r\nOwner=Müller\r\nExtension=.txt\r\nLimit=2\r\nNote=café €5\r\n";
  dir.write("Drenmor.ini", config);
  start({"ONCE"}, false);
  window->Timer1->stop();
  window->setsizebatch(std::make_unique<tsizebatch>(dir / "Maxsize.bat", dir.path()));
  window->FolderslabClick();
  QApplication::processEvents();
  // Clicked again so that a notice repeated on a later request would show in the search below.
  window->FolderslabClick();
  QApplication::processEvents();
  const std::string log = window->Logmemo->toPlainText().toStdString();
  EXPECT_EQ(listlines(), std::vector<std::string>{watched});
  EXPECT_EQ(log.find("Folder not found"), std::string::npos) << log;
  EXPECT_NE(log.find("Total files found: 3"), std::string::npos) << log;
  const std::string notice = "1 byte that is not UTF-8 in a UTF-8 file (first on line 1) read as Windows-1252";
  const auto first = log.find(notice);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(notice, first + 1), std::string::npos) << "named once";
  // The active hours as loaded are not written: the file keeps every byte.
  window->close();
  window.reset();
  // Comparing all bytes shows that the stray byte, the UTF-8 texts and the comment come through
  // the close unchanged.
  EXPECT_EQ(file(), config);

  // A changed start: that line alone changes.
  start({"ONCE"}, false);
  window->Timer1->stop();
  window->Activefromed->setText("01:00");
  window->close();
  window.reset();
  std::string expected = config;
  // 16 is the length of "Activefrom=00:00"; the new text is just as long, and the rest of the
  // expected file is the original.
  expected.replace(expected.find("Activefrom=00:00"), 16, "Activefrom=01:00");
  EXPECT_EQ(file(), expected);
}

// Folders whose paths hold "&", and folders that cannot be stored.
TEST_F(WindowTest, HostileFolderNames) {
  // No file is written, so the list starts empty and holds just the folders added below.
  start({}, false);
  prompt.queue(true, "/srv/R&D");
  window->SpeedButton1Click();
  // "&" also separates a variant from its folder, so "/srv/R&D" could be taken for the folder
  // /srv/R with the variant D. The empty variant shows that it is not.
  EXPECT_EQ(window->Varianted->text().toStdString(), "");
  window->exted->setText(".txt");
  window->UpdatebtnClick();
  prompt.queue(true, "/srv/R&D");
  window->SpeedButton1Click();
  window->Varianted->setText("a");
  window->UpdatebtnClick();
  EXPECT_EQ(listlines(), (std::vector<std::string>{"/srv/R&D", "/srv/R&D&a"}));
  select("/srv/R&D");
  EXPECT_EQ(window->Datagb->title().toStdString(), "/srv/R&&D");  // "&" shown as itself
  EXPECT_EQ(window->Varianted->text().toStdString(), "");
  EXPECT_EQ(window->exted->text().toStdString(), ".txt");
  select("/srv/R&D&a");
  EXPECT_EQ(window->Varianted->text().toStdString(), "a");

  // A line break cannot go into the file: refused, and nothing of it written.
  const std::string before = file();
  // Written as it stands, this name would end its own line and open a section [Evil] with a limit
  // of 0.
  prompt.queue(true, "/srv/a\n[Evil]\nLimit=0");
  window->SpeedButton1Click();
  window->UpdatebtnClick();
  EXPECT_EQ(prompt.calls.back().kind, platform::MessageKind::Warning);
  // The whole file is compared, so a section header or a key written before the refusal would show
  // too.
  EXPECT_EQ(file(), before);

  // Removing the folder with "&" erases its own section, not the variant's.
  select("/srv/R&D");
  window->SpeedButton2Click();
  EXPECT_EQ(file().find("[_srv_R&D]"), std::string::npos);
  EXPECT_NE(file().find("[_srv_R&D&a]"), std::string::npos);
}

// A monitor left running: the on-screen log keeps its last lines up to its maximum, the oldest
// going first, and the saved log holds the lines the log shows.
TEST_F(WindowTest, TheLogKeepsItsLastLinesAfterManyPasses) {
  std::string config = "[_Active]\r\nActivefrom=00:00\r\nActiveto=23:59\r\n";
  // Folders that do not exist are a cheap way to fill the log: each of the 40 gives a "Folder not
  // found" line in a pass.
  for (int i = 0; i < 40; ++i) {
    const std::string folder = dir / ("gone" + std::to_string(i));
    config += "[" + cleanfilename(folder) + "]\r\nName=" + folder + "\r\nExtension=.txt\r\nLimit=5\r\n";
  }
  dir.write("Drenmor.ini", config);
  start({}, false);
  window->hide();  // left running in the background: nothing to paint
  window->logplain("the first line of the run");
  int passes = 0;
  // The document has one block for each log line. The bound of 1000 passes ends the loop if the
  // log never reaches its maximum, and the ASSERT below then reports the passes made.
  while (window->Logmemo->document()->blockCount() < LogmemoMaxLines && passes < 1000) {
    window->FolderslabClick();
    ++passes;
  }
  for (int i = 0; i < 10; ++i) window->FolderslabClick();  // at its maximum, it stays there
  const std::vector<std::string> lines = loglines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(LogmemoMaxLines)) << passes << " passes";
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "the first line of the run"), lines.end());
  // The sections are worked through in file order, so the last line belongs to gone39, the last
  // folder written.
  EXPECT_EQ(lines.back(), "Folder not found: " + dir / "gone39");

  window->SaveLogBtnClick();
  // Splits the saved text into lines again, so that its line ends play no part in the comparison
  // with the log on screen.
  platform::StringList saved;
  saved.SetText(TempDir::read(dir / "Vantorra/DrenmorExport.txt"));
  EXPECT_EQ(saved.Lines(), lines);
}

// A library failure while the monitor runs, with no order-and-session object to take the
// session log: its line shows in the window's log, once, and also goes to standard output when
// there is no display. A writer that takes the session log over has the lines while it is
// installed; the window's log has them again once it is gone, and the program's earlier log
// once the window is gone.
TEST_F(WindowTest, ALibraryFailureShowsInTheLog) {
  // Stands for the log the program had before the window. It is declared ahead of the restoring
  // object, so it still exists while the hook that writes to it is taken out.
  std::vector<std::string> programlog;
  // Puts things back even when the test ends early. The window is destroyed first, since it gives
  // the log back to the hook it found; the hook from before the test is installed after that.
  struct restore {
    std::unique_ptr<TDrenmorfm>& window;
    sessionloghook hook;
    ~restore() {
      window.reset();
      (void)setdefaultsessionloghook(std::move(hook));
    }
  } restored{window, setdefaultsessionloghook([&](const std::string& l) { programlog.push_back(l); })};
  // Started after the test's own hook is in place, so that the window finds that hook as the
  // earlier log.
  start();
  window->setechostdout(true);
  const auto lookupfails = [](std::array<unsigned char, 4>&) -> bool { throw std::runtime_error("resolver gone"); };
  // Makes the library report one failed lookup. The address cache is emptied first, as a cached
  // address would make the lookup needless, and emptied again at the end so that nothing of this
  // is kept for later callers.
  const auto failure = [&] {
    ipaddresscache.clear();
    sethostaddresslookup(lookupfails);
    (void)localipaddress();
    sethostaddresslookup(nullptr);
    ipaddresscache.clear();
  };
  // Counts by the end of the line, because the window puts the date and time in front.
  const auto count = [&](const std::string& end) {
    int n = 0;
    for (const auto& l : loglines())
      if (l.size() >= end.size() && l.compare(l.size() - end.size(), end.size(), end) == 0) ++n;
    return n;
  };
  const std::string line = "Host address lookup failed: resolver gone";
  ::testing::internal::CaptureStdout();
  failure();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(count(" " + line), 1) << window->Logmemo->toPlainText().toStdString();
  EXPECT_NE(out.find(" " + line + "\n"), std::string::npos) << out;

  std::vector<std::string> takenover;
  setsessionloghook([&](const std::string& l) { takenover.push_back(l); });
  failure();
  setsessionloghook(nullptr);
  // The writer gets the bare line, without the date and time that the window adds for its own log,
  // and the window's count stays at 1 meanwhile.
  EXPECT_EQ(takenover, std::vector<std::string>{line});
  EXPECT_EQ(count(" " + line), 1);
  failure();
  EXPECT_EQ(count(" " + line), 2);

  window->close();
  window.reset();
  failure();
  // Of the four failures, just the last one, raised after the window was destroyed, reaches the
  // earlier log.
  EXPECT_EQ(programlog, std::vector<std::string>{line});
}

// The window is closed while a pass waits for its batch file: the window's messages run, the
// batch is stopped at once (its time limit is not waited out), and the close comes once the
// pass has ended. The pass runs inside the active hours, as only such a pass runs the batch.
TEST_F(WindowTest, ACloseWhileThePassWaitsComesAfterThePass) {
  platform::scopedprovider testclock(platform::clockslot(),
                                     platform::fixedlocalclock(platform::encodedatetime(2024, 1, 5, 12, 0, 0)));
  start();
  const std::string batch = window->sizebatch().batchfile();
  // Replaces the script the window wrote at its start. With exec the sleep takes the place of the
  // shell, so stopping that one process leaves no child running.
  dir.write(std::filesystem::path(batch).filename().string(), "exec sleep 30\n");
  // Ten minutes, far more than the 30 seconds of sleep, so the time limit cannot be what stops the
  // batch.
  window->checkpass().batchtimeoutms = 600000;
  // Fires 50 ms into the wait, which works only because the pass handles events while it waits.
  // With the window as context object, the call is dropped if the window is gone by then.
  QTimer::singleShot(50, window.get(), [this] { window->close(); });
  window->FolderslabClick();
  const std::string stopped = "The batch file " + batch + " was stopped: the program is closing";
  std::vector<std::string> lines = loglines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), stopped), lines.end());
  // The clean-up has not begun when the click returns: the batch was stopped, but its file is
  // removed only by the close that follows.
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "Deleted Batch File"), lines.end());
  EXPECT_TRUE(window->isVisible());
  QApplication::processEvents();
  EXPECT_FALSE(window->isVisible());
  lines = loglines();
  EXPECT_LT(std::find(lines.begin(), lines.end(), stopped), std::find(lines.begin(), lines.end(), "Deleted Batch File"));
}

// The default configuration keeps the batch file's and its output's plain names.
TEST_F(WindowTest, TheDefaultConfigurationKeepsThePlainBatchNames) {
  // start() always passes INI=, so the window is built by hand here to run on the default
  // configuration name.
  platform::setcommandline({"drenmor", "LOCALFOLDER=" + dir.path(), "NODATABASE"});
  platform::setexecutablepath(dir / "drenmor");
  window = std::make_unique<TDrenmorfm>();
  window->show();
  EXPECT_EQ(window->ininame, defaultconfigname());
  EXPECT_EQ(window->sizebatch().batchfile(), dir / "Maxsize.bat");
  EXPECT_EQ(window->sizebatch().hostnamefile(), addslash(tempfolder()) + "hostname.txt");
  EXPECT_EQ(window->sizebatch().freespacefile(), addslash(tempfolder()) + "freespace.txt");
  EXPECT_TRUE(std::filesystem::exists(dir / "Maxsize.bat"));
}

// Two monitors started from one program folder with two configuration files: each runs its
// own batch and reads its own disk figures, and the one that ends first leaves the other's
// files alone.
TEST_F(WindowTest, TwoMonitorsFromOneFolderKeepTheirOwnDiskFigures) {
  // A "df" that reports the free bytes written in the folder it runs in.
  TempDir bin;
  // Prints a header and one data row. The free bytes come from .free in the current folder, so the
  // figure shows which folder the batch was in: "fake 1 1 1111 1% /" in the first monitor's
  // folder.
  const std::string df = bin.write("df", "#!/bin/sh\necho 'Filesystem 1-blocks Used Available Capacity Mounted on'\n"
                                         "echo \"fake 1 1 $(cat .free) 1% /\"\n");
  ::chmod(df.c_str(), 0755);
  const std::string savedpath = platform::getenvironment("PATH");
  // Gives PATH back at the end of the test, including an early end, so that later tests find the
  // real df.
  struct restore {
    std::string path;
    ~restore() { platform::setenvironment("PATH", path); }
  } restorepath{savedpath};
  // The folder with the substitute comes first so that its df is found before the system's; the
  // rest of PATH stays for the other commands the script needs.
  platform::setenvironment("PATH", removeslash(bin.path()) + ":" + savedpath);

  // One monitor with its configuration path, the free bytes its folder reports and its window. The
  // fixture's own window stays empty in this test.
  struct Monitor {
    std::string ini;
    std::string free;
    std::unique_ptr<TDrenmorfm> window;
  };
  Monitor monitors[] = {{dir / "first.ini", "1111", nullptr}, {dir / "second.ini", "2222", nullptr}};
  for (Monitor& m : monitors) {
    const std::string folder = removeslash(dir.mkdir("watched" + m.free));
    dir.write("watched" + m.free + "/.free", m.free + "\n");
    dir.write(std::filesystem::path(m.ini).filename().string(),
              "[_Active]\r\nActivefrom=00:00\r\nActiveto=23:59\r\n[" + cleanfilename(folder) + "]\r\nName=" + folder +
                  "\r\nSize=2000\r\n");
    // The command line is shared by the process, so it is set right before the window that reads
    // it is built; the second round replaces it for the second monitor.
    platform::setcommandline({"drenmor", "INI=" + m.ini, "LOCALFOLDER=" + dir.path(), "NODATABASE"});
    platform::setexecutablepath(dir / "drenmor");  // one program folder for both
    m.window = std::make_unique<TDrenmorfm>();
    m.window->show();
    // With the timers stopped, a pass runs only where the test clicks.
    m.window->Timer1->stop();
    m.window->checkpass().measurefreespace = nullptr;  // the figures come from the batch alone
  }
  const auto lines = [](const TDrenmorfm& w) {
    std::vector<std::string> out;
    for (const auto& l : w.Logmemo->toPlainText().split('\n')) out.push_back(l.toStdString());
    return out;
  };
  const auto has = [&](const TDrenmorfm& w, const std::string& line) {
    const auto all = lines(w);
    return std::find(all.begin(), all.end(), line) != all.end();
  };
  for (Monitor& m : monitors) {
    m.window->FolderslabClick();
    // Each log must show the figure of its own folder, 1111 or 2222; with shared output files one
    // monitor could read what the other's batch had written.
    EXPECT_TRUE(has(*m.window, "maxsize: 2000, totalspace: " + m.free)) << m.window->Logmemo->toPlainText().toStdString();
  }
  EXPECT_NE(monitors[0].window->sizebatch().batchfile(), monitors[1].window->sizebatch().batchfile());

  // The first ends; the second goes on with its own files.
  monitors[0].window->close();
  monitors[0].window.reset();
  TDrenmorfm& second = *monitors[1].window;
  // Emptied so that the line from the earlier pass cannot satisfy the check that follows.
  second.Logmemo->clear();
  second.FolderslabClick();
  EXPECT_TRUE(has(second, "maxsize: 2000, totalspace: 2222")) << second.Logmemo->toPlainText().toStdString();
  // These two messages would mean that the first monitor's close had removed the second one's
  // batch file or host name file.
  for (const auto& l : lines(second)) {
    EXPECT_EQ(l.find("No batch file"), std::string::npos) << l;
    EXPECT_EQ(l.find("Hostname file does not exist"), std::string::npos) << l;
  }
  // The path is read while the window still exists, because the check after the reset needs it.
  const std::string batch = second.sizebatch().batchfile();
  EXPECT_TRUE(std::filesystem::exists(batch));
  monitors[1].window->close();
  monitors[1].window.reset();
  EXPECT_FALSE(std::filesystem::exists(batch));
}

}  // namespace
