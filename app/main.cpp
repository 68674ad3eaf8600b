// The monitor program: one window, run until it is closed.
#include <QApplication>
#include <QTimer>
#include <csignal>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/drenmoru.h"
#include "app/windowproviders.h"
#include "base/qzrconvert.h"
#include "base/qzrsystem.h"
#include "base/ui/blockfrm.h"
#include "platform/system.h"
#include "services/vantorraruntime.h"

namespace {

volatile std::sig_atomic_t stoprequested = 0;

void onstopsignal(int) { stoprequested = 1; }

}  // namespace

int main(int argc, char** argv) {
  // Ctrl-C, a stop request or a hang-up (the terminal closed, the remote session dropped)
  // closes the window the ordinary way, so the configuration is saved, a running batch is
  // stopped with all it started and the temporary files are removed; one that comes before
  // the window shows waits for it. A watched folder's call still hanging in the kernel (a
  // dead network mount) is on a detached thread of its own: a thread stuck there cannot be
  // joined, so the program ends without waiting for it, and the kernel ends it with the process.
  std::signal(SIGINT, onstopsignal);
  std::signal(SIGTERM, onstopsignal);
  std::signal(SIGHUP, onstopsignal);
  platform::setcommandline(std::vector<std::string>(argv, argv + argc));
  unitstartup();
  QApplication app(argc, argv);
  int rc;
  try {
    // The whole library, with the window system's pictures, printers, prompt and event loop;
    // everything is taken down in reverse order before the application object goes.
    vantorraruntimeoptions options;
    options.replace = windowproviders();
    vantorraruntime runtime(std::move(options));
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
  } catch (const vantorrastartuperror& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return rc;
}
