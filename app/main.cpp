// The monitor program: one window, run until it is closed.
#include <QApplication>
#include <string>
#include <vector>

#include "app/drenmoru.h"
#include "base/QZRLib.h"
#include "base/ui/qtuserprompt.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  platform::setcommandline(std::vector<std::string>(argv, argv + argc));
  unitstartup();

  QApplication app(argc, argv);
  QtUserPrompt prompt;
  platform::setuserprompt(&prompt);

  int rc;
  {
    TDrenmorfm window;
    // Without a display the log also goes to standard output, so the monitor can run on a server.
    const QString platformname = QGuiApplication::platformName();
    window.setechostdout(platformname == "offscreen" || platformname == "minimal");
    window.show();
    rc = app.exec();
  }
  platform::setuserprompt(nullptr);
  return rc;
}
