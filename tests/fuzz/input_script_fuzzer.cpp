// libFuzzer target: any bytes as an input script, read the way --replay reads its file. A
// script that is taken must come back the same after it is written out and read again (what
// --record writes is what --replay plays); a refused one must say why.
#include <cstddef>
#include <cstdint>
#include <string>

#include "control/input_script.h"
#include "fuzz_support.h"

namespace {

bool SameEvents(const InputScript& a, const InputScript& b) {
  if (a.start != b.start || a.events.size() != b.events.size()) return false;
  for (size_t i = 0; i < a.events.size(); ++i) {
    const InputEvent &x = a.events[i], &y = b.events[i];
    if (x.at != y.at || x.kind != y.kind || x.x != y.x || x.y != y.y) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  InputScript script;
  std::string error;
  if (!ParseInputScript(text, &script, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  for (size_t i = 1; i < script.events.size(); ++i)
    FUZZ_CHECK(script.events[i - 1].at <= script.events[i].at);  // the clock never goes back
  InputScript again;
  FUZZ_CHECK(ParseInputScript(FormatInputScript(script), &again, &error));
  FUZZ_CHECK(SameEvents(script, again));
  if (!script.start.empty()) (void)StartSnapshotPath("recordings/run.script", script);
  return 0;
}
