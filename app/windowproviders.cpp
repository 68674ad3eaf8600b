/*
 * Pairs, for each window-system service, a function that sets a library hook with one that clears
 * it again. Building the list sets nothing: the functions run only when the holder of the list
 * calls them. Clearing passes null or an empty factory, so the library stops calling into Qt
 * through that hook.
 */
#include "app/windowproviders.h"

#include <QApplication>
#include <memory>
#include <string>

#include "base/qzrsystem.h"
#include "base/ui/dialogprompt.h"
#include "base/zycommon.h"
#include "jobs/userparams.h"
#include "order/qzrdatadefn.h"
#include "platform/canvas.h"
#include "platform/gui/qtcanvas.h"
#include "platform/gui/qtprinter.h"
#include "platform/printer.h"
#include "platform/userprompt.h"
#include "services/hbtimer.h"
#include "services/ui/qthbtimer.h"
#include "traces/gui/shapedraw.h"
#include "traces/radiilist.h"

std::vector<vantorraprovider> windowproviders() {
  std::vector<vantorraprovider> v;
  v.push_back({"heartbeat timer", "services/ui/ (installqtheartbeat)", true, "", installqtheartbeat,
               [] {
                 sethbtimerfactory(nullptr);
                 sethbwindowsystem(nullptr);
               },
               {}});
  v.push_back({"pictures", "platform/gui/ (installqtpictures)", true, "", installqtpictures,
               [] { setpicturefactory(nullptr); }, {}});
  // Printers are the machine's CUPS queues; PDF pages are written by Qt.
  v.push_back({"printers", "platform/gui/ (installqtprinting)", true, "",
               [] { installqtprinting([](const std::string& note) { addcurrentsessionlog(note); }); },
               [] {
                 platform::setprinterchooser(nullptr);
                 platform::setpdffactory({});
                 (void)platform::setprinterlayer(nullptr);
               },
               {}});
  // The dialog is made at install time, yet both lambdas must reach the same one, so they share
  // this initially empty slot. A directly captured unique_ptr would make the lambdas uncopyable.
  auto prompt = std::make_shared<std::unique_ptr<DialogPrompt>>();
  v.push_back({"user prompt", "base/ui/ (DialogPrompt)", true, "",
               [prompt] {
                 *prompt = std::make_unique<DialogPrompt>();
                 // Only a raw pointer is handed over; the slot stays the owner.
                 platform::setuserprompt(prompt->get());
               },
               [prompt] {
                 // Unhook first, then destroy: the other order would leave the library holding a
                 // pointer to a deleted dialog.
                 platform::setuserprompt(nullptr);
                 prompt->reset();
               },
               {}});
  // Long waits of the library keep the window alive, and show the busy cursor.
  v.push_back({"message pump", "the window (QApplication)", true, "",
               [] {
                 // Processing events here runs Qt handlers in the middle of a library call, so
                 // code that waits through this hook can be entered again.
                 setprocesseventshook([] { QCoreApplication::processEvents(); });
                 commonmessagepump = [] { QCoreApplication::processEvents(); };
                 // Qt stacks override cursors, so every busy call needs its own matching call with
                 // false; two of the first and one of the second leave the wait cursor showing.
                 setcursorhook([](bool busy) {
                   if (busy)
                     QApplication::setOverrideCursor(Qt::WaitCursor);
                   else
                     QApplication::restoreOverrideCursor();
                 });
               },
               [] {
                 setprocesseventshook(nullptr);
                 commonmessagepump = nullptr;
                 setcursorhook(nullptr);
               },
               {}});
  // Orders read from user parameters draw their shape pictures with the shape library.
  v.push_back({"shape pictures of orders", "traces/gui/ (makejpeg)", true, "",
               [] {
                 setuserparamsjpeghook([](tradiilist& shape, int width, int height, std::string& name) {
                   return makejpeg(shape, width, height, 0, name);
                 });
               },
               [] { setuserparamsjpeghook(nullptr); }, {}});
  return v;
}
