/*
 * Resolves timing and speed independently; a stored Timing other than 1 means Chip, and a headless
 * run ignores the stored Speed.
 */
#include "control/device_time.h"

#include "hardware/hardware.h"

void ChooseDeviceTime(const CommandLine& cl, const Settings& settings, bool window) {
  bool classic = cl.timing_set ? cl.classic_timing : settings.Timing == 1;
  SetTimingModel(classic ? TimingModel::Classic : TimingModel::Chip);
  uint32_t speed = cl.speed_set ? cl.speed : window ? settings.Speed : 0;
  SetDeviceSpeed(int(speed));
}
