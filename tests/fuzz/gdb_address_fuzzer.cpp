// libFuzzer target: any bytes as a --gdb address, read the way the GDB server reads it
// before it looks the host up and listens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
  // The port is a whole number of the port range (what getaddrinfo is then given).
  char* end = nullptr;
  long number = std::strtol(port.c_str(), &end, 10);
  FUZZ_CHECK(!port.empty() && *end == '\0' && number >= 0 && number <= 65535);
  return 0;
}
