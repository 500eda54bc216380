// The demo firmware's home screen: title, running clock, tick count.
#include <ctime>
#include <regex>

#include "firmware_device.h"

namespace firmware_test {
namespace {

class HomeScreen : public FirmwareTest {};

TEST_F(HomeScreen, ShowsTitleAndARunningClockOfTheHostTime) {
  StartFirmware();
  ASSERT_TRUE(WaitForRow(0, "Tandemo demo"));
  ASSERT_TRUE(WaitForRow(2, "Time"));
  // The clock follows the host's local time and changes every second. The frame is read
  // while the device draws, so a time counts only once the row holds a whole one that a
  // second look finds unchanged.
  const std::regex clock("[0-9]{1,2}:[0-9]{2}:[0-9]{2}");
  std::string time_shown;
  auto settled = [&] {
    std::smatch m;
    const std::string row = Row(2);
    if (!std::regex_search(row, m, clock)) return false;
    time_shown = m[0].str();
    return Row(2) == row;
  };
  ASSERT_TRUE(Eventually(settled, 10)) << Dump();
  const std::string first = time_shown;
  ASSERT_TRUE(Eventually([&] { return settled() && time_shown != first; }, 10)) << Dump();
  auto shown = [&] { return time_shown; };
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
