// The demo firmware's home screen: title, running clock, tick count.
#include <ctime>

#include "firmware_device.h"

namespace firmware_test {
namespace {

class HomeScreen : public FirmwareTest {};

TEST_F(HomeScreen, ShowsTitleAndARunningClockOfTheHostTime) {
  StartFirmware();
  ASSERT_TRUE(WaitForRow(0, "Tandemo demo"));
  ASSERT_TRUE(WaitForRow(2, "Time"));
  // The clock follows the host's local time and changes every second.
  auto shown = [&] { return Row(2).substr(8); };
  std::string first = shown();
  ASSERT_TRUE(Eventually([&] { return shown() != first; }, 10)) << Dump();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  int h = 0, m = 0, s = 0;
  ASSERT_EQ(std::sscanf(shown().c_str(), "%d:%d:%d", &h, &m, &s), 3) << Dump();
  int device = h * 3600 + m * 60 + s, host = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  int diff = (host - device + 86400) % 86400;
  EXPECT_LE(std::min(diff, 86400 - diff), 2) << Dump();
}

}  // namespace
}  // namespace firmware_test
