// libFuzzer target: any bytes as a --gdb address, read the way the GDB server reads it
// before it looks the host up and listens.
#include <cstddef>
#include <cstdint>
#include <string>

#include "debugger/gdb_server.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string address(reinterpret_cast<const char*>(data), size);
  std::string host, port, error;
  if (!GdbParseListenAddress(address, &host, &port, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(!host.empty());
  FUZZ_CHECK(!port.empty() && port.find_first_not_of("0123456789") == std::string::npos);
  FUZZ_CHECK(std::stol(port) <= 65535);
  return 0;
}
