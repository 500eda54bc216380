/*
 * Creates the debugger with its starting variables and formats its messages for the output
 * routine.
 */
#include "debugger/debugger.h"

#include "debugger/launch_tracing.h"

#include <cstdarg>
#include <cstdio>

void DebuggerPrint(Debugger& dbg, const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  // The first vsnprintf uses up args, so the second pass for long texts needs this copy.
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (size_t(length) < sizeof small) {
    va_end(again);
    if (dbg.output) dbg.output(small);
    return;
  }
  std::string text(size_t(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  if (dbg.output) dbg.output(text.c_str());
}

std::unique_ptr<Debugger> CreateDebugger(std::function<void(const char*)> output) {
  auto dbg = std::make_unique<Debugger>();
  dbg->output = std::move(output);
  // Decides how SetNumberVariable writes: _NumLines becomes decimal text, _AppStartup hexadecimal,
  // and base 16 then stays the default.
  dbg->radix = 10;
  SetNumberVariable(*dbg, "_NumLines", 15);
  SetVariable(*dbg, "_BreakCmd", "r");
  dbg->radix = 16;
  SetNumberVariable(*dbg, "_AppStartup", 0x10C0C5E2);
  InstallLaunchHooks(*dbg);
  return dbg;
}
