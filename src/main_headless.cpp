// Tandemo without the desktop window: the headless runner alone.
#include <cstdio>

#include "control/application_loader.h"
#include "control/database_transfer.h"
#include "control/text_typing.h"
#include "control/command_line.h"
#include "control/desktop_mode.h"
#include "control/headless.h"
#include "control/monkey_batch.h"
#include "control/report_merger.h"
#include "debugger/headless_debugger.h"

int main(int argc, char** argv) {
  CommandLine cl = ParseCommandLine(argc, argv);
  // A status of zero or more ends the program here as its exit code; a negative one means the
  // start goes on. PrepareStartUp below keeps the same rule.
  if (int status = AnswerCommandLine(cl); status >= 0) return status;
  if (cl.monkey_batch_set) return RunMonkeyBatch(cl);
  if (!cl.merge_reports.empty()) return RunReportMerge(cl);
  if (int status = PrepareStartUp(cl); status >= 0) return status;
  if (!cl.headless) std::fputs("tandemo: this build has no window; running headless\n", stderr);
  if (!ListenForGdb(cl)) return 1;
  // The services are attached before RunHeadless, because that call lasts for the whole run and
  // its result is the exit status.
  AttachDebuggerToHeadless();
  AttachApplicationLoaderToHeadless();
  AttachTypingToHeadless();
  AttachDatabaseTransferToHeadless();
  return RunHeadless(cl);
}
