// libFuzzer target: any bytes as a --serial argument or a stored "CommPort" value, read the
// way the serial link reads them before it opens anything.
#include <cstddef>
#include <cstdint>
#include <string>

#include "control/serial_link.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  SerialLinkTarget target;
  std::string error;
  if (!ParseSerialTarget(text, &target, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  switch (target.kind) {
    case SerialLinkKind::Tcp:
    case SerialLinkKind::Listen:
      FUZZ_CHECK(!target.host.empty());  // a listener never binds to all addresses unasked
      break;
    case SerialLinkKind::Device:
      FUZZ_CHECK(!target.path.empty() && target.path[0] == '/');
      break;
    default:
      break;
  }
  return 0;
}
