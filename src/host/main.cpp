// Tandemo: the desktop window, or the headless runner with --headless.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "control/command_line.h"
#include "control/desktop_mode.h"
#include "control/headless.h"
#include "debugger/headless_debugger.h"
#include "host/application_main.h"
#include "host/screenshot.h"
#include "host/wiring.h"

int main(int argc, char** argv) {
  CommandLine cl = ParseCommandLine(argc, argv);
  // A negative status means carry on; zero or more is the exit code, here and in the next step.
  if (int status = AnswerCommandLine(cl); status >= 0) return status;
  if (int status = PrepareStartUp(cl); status >= 0) return status;
  if (!ListenForGdb(cl)) return 1;
  // Returns before QApplication is constructed, so a headless run needs no display.
  if (cl.headless) {
    ConnectHeadlessServices();
    HeadlessAtExit = WriteScreenshot;
    return RunHeadless(cl);
  }
  // From here on the window is wanted: options that only the headless runner honours get a notice
  // and the run continues.
  if (cl.seconds > 0) std::fputs("tandemo: --seconds works only with --headless; ignored\n", stderr);
  if (!cl.screenshot.empty())
    std::fputs("tandemo: --screenshot works only with --headless; ignored\n", stderr);
  if (cl.type_set || cl.list_databases || !cl.exports.empty() || !cl.backup.empty())
    std::fputs("tandemo: --type, --list-databases, --export and --backup work only with "
               "--headless; ignored\n", stderr);
  if (!cl.save_state.empty())
    std::fputs("tandemo: --save-state works only with --headless; ignored\n", stderr);
  if (cl.instructions)
    std::fputs("tandemo: --instructions works only with --headless; ignored\n", stderr);
  // QApplication ends the process itself when it cannot reach a display, so this is tested before
  // constructing it. QT_QPA_PLATFORM counts as well, since a platform such as offscreen needs
  // neither display variable.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
      !std::getenv("WAYLAND_DISPLAY")) {
    std::fputs("tandemo: there is no display to open the window on (DISPLAY is not set); "
               "--headless runs without a window\n", stderr);
    return 1;
  }
  ConnectHostToCore();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tandemo");
  QApplication::setApplicationVersion(TANDEMO_VERSION);
  const int status = ApplicationMain(cl);
  // Runs while the QApplication still exists; it is destroyed when main returns.
  EndWindowProgram(status);
  return status;
}
