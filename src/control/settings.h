// The user's settings record and the per-user store it lives in.
#pragma once
#include <cstdint>

constexpr int SettingsTextSize = 260;  // at most 259 characters and the NUL
constexpr int RecentAppCount = 5;
constexpr int32_t WindowPositionDefault = int32_t(0x80000000);

struct Settings {
  int32_t WindowX = WindowPositionDefault;
  int32_t WindowY = WindowPositionDefault;
  uint32_t Scale = 1;
  uint32_t Realistic = 1;
  uint32_t Backlight = 0;
  uint32_t FPS = 20;
  uint32_t RamSize = 1024;
  char CommPort[SettingsTextSize] = "COM1";
  uint32_t DebugAtStartup = 0;
  char PrcPath[SettingsTextSize] = "";
  char PrcMru[RecentAppCount][SettingsTextSize] = {};
};

extern Settings LiveSettings;
extern Settings SettingsSnapshot;

// Fills the record from the store; missing or unusable values keep the field as it is.
void ReadSettings(Settings* settings);
// Writes the record to the store with the given window position.
void WriteSettings(const Settings& settings, int32_t window_x, int32_t window_y);
