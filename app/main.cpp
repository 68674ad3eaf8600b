// The monitor program: one window, run until it is closed.
#include <QApplication>
#include <QTimer>
#include <csignal>
#include <string>
#include <vector>

#include "app/drenmoru.h"
#include "base/QZRLib.h"
#include "base/mail/mailservices.h"
#include "base/mail/settingssource.h"
#include "db/jartables.h"
#include "jobs/jobslistobj.h"
#include "jobs/userparams.h"
#include "supplier/ediobj.h"
#include "services/commonservices.h"
#include "services/ui/qthbtimer.h"
#include "base/zycommon.h"
#include "tables/customermailsource.h"
#include "tables/settingsmailsource.h"
#include "base/ui/blockfrm.h"
#include "base/ui/dialogprompt.h"
#include "platform/gui/qtcanvas.h"
#include "platform/gui/qtprinter.h"
#include "platform/printer.h"
#include "order/qzrdatadefn.h"
#include "platform/system.h"
#include "traces/gui/shapedraw.h"
#include "traces/radiilist.h"

namespace {

volatile std::sig_atomic_t stoprequested = 0;

void onstopsignal(int) { stoprequested = 1; }

}  // namespace

int main(int argc, char** argv) {
  // Ctrl-C or a stop request closes the window the ordinary way, so the configuration is
  // saved and the temporary files are removed; one that comes before the window shows
  // waits for it.
  std::signal(SIGINT, onstopsignal);
  std::signal(SIGTERM, onstopsignal);
  platform::setcommandline(std::vector<std::string>(argv, argv + argc));
  unitstartup();
  // The order-and-session object makes its job list and supplier file object through these.
  installjobslisthooks();
  installediobjhooks();
  // Orders read from user parameters draw their shape pictures with the shape library.
  setuserparamsjpeghook([](tradiilist& shape, int width, int height, std::string& name) {
    return makejpeg(shape, width, height, 0, name);
  });
  tdrsjarruntime tablelayer;  // closes every database still open at the end
  installcommonservices();  // the record's service objects and the job-status tracking
  installqtheartbeat();     // the heartbeat's timer and windows are Qt's
  initcommon();
  // The mail object reads its settings from the lab's settings table.
  setsettingssource(&zysettingssource());
  setemailcustomersource(&zycustomermailsource());

  QApplication app(argc, argv);
  // Pictures the library draws (calculation diagrams, printed pages) are Qt images.
  installqtpictures();
  // Printers are the machine's CUPS queues; PDF pages are written by Qt.
  installqtprinting([](const std::string& note) { addcurrentsessionlog(note); });
  DialogPrompt prompt;
  platform::setuserprompt(&prompt);
  registermailservices();
  // Long waits of the library keep the window alive, and show the busy cursor.
  setprocesseventshook([] { QCoreApplication::processEvents(); });
  commonmessagepump = [] { QCoreApplication::processEvents(); };
  setcursorhook([](bool busy) {
    if (busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  });

  int rc;
  {
    TDrenmorfm window;
    setmainform(&window);
    // Without a display the log also goes to standard output, so the monitor can run on a server.
    const QString platformname = QGuiApplication::platformName();
    window.setechostdout(platformname == "offscreen" || platformname == "minimal");
    window.show();
    QTimer stopwatch;
    QObject::connect(&stopwatch, &QTimer::timeout, &window, [&window] {
      if (!stoprequested) return;
      requestquit();  // a program the library waits for stops being waited for
      window.close();
    });
    stopwatch.start(250);
    rc = app.exec();
    setmainform(nullptr);
  }
  // The printer goes before the application object does.
  platform::setprinterchooser(nullptr);
  platform::setpdffactory({});
  (void)platform::setprinterlayer(nullptr);
  setprocesseventshook(nullptr);
  commonmessagepump = nullptr;
  setcursorhook(nullptr);
  platform::setuserprompt(nullptr);
  shutdowncommonservices();  // undelivered tracking changes are kept for the next run
  shutdowncommon();
  setemailcustomersource(nullptr);
  setsettingssource(nullptr);
  return rc;
}
