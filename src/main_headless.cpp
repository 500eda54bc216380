// Tandemo without the desktop window: the headless runner alone.
#include <cstdio>

#include "control/application_loader.h"
#include "control/command_line.h"
#include "control/headless.h"
#include "debugger/headless_debugger.h"

int main(int argc, char** argv) {
  CommandLine cl = ParseCommandLine(argc, argv);
  if (!cl.error.empty()) {
    std::fprintf(stderr, "tandemo: %s\n%s", cl.error.c_str(), UsageText());
    return 2;
  }
  if (cl.help) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  if (cl.version) {
    std::printf("tandemo %s\n", TANDEMO_VERSION);
    return 0;
  }
  if (!cl.headless) std::fputs("tandemo: this build has no window; running headless\n", stderr);
  AttachDebuggerToHeadless();
  AttachApplicationLoaderToHeadless();
  return RunHeadless(cl);
}
