// The user's settings record and the per-user store it lives in.
#pragma once
#include <cstdint>
#include <string>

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
  uint32_t Autosave = 60;  // seconds between periodic saves of the RAM image; 0: none
  uint32_t Speed = 1;      // the device's speed in the window: 1, 2, 4, or 0 for max
  uint32_t Timing = 0;     // 0: the chip's timing; 1: the classic timing
  char AutoloadFolder[SettingsTextSize] = "";  // the watched folder; empty: none
};

extern Settings LiveSettings;
extern Settings SettingsSnapshot;

// Fills the record from the store; missing or unusable values keep the field as it is.
void ReadSettings(Settings* settings);
// Writes the record to the store with the given window position.
void WriteSettings(const Settings& settings, int32_t window_x, int32_t window_y);

// The store: one per-user file holding the key "Software\Test\Tandemo" and its values, each
// a 32-bit number or a string.
extern const char* const SettingsKeyPath;
enum class StoreType { Number, String };

// True when the value exists, has the expected type and fits `size` bytes (a string with its
// terminating NUL); the buffer then holds it. Anything else leaves the buffer untouched.
bool ReadStoreValue(const char* key_path, const char* name, StoreType type, void* buffer,
                    uint32_t size);
// Sets one value and rewrites the file atomically. Values other than the settings' own are
// never stored; errors are not reported to the caller.
void WriteStoreValue(const char* key_path, const char* name, StoreType type, const void* data,
                     uint32_t size);
// The file: $XDG_CONFIG_HOME/tandemo/settings.reg, else ~/.config/tandemo/settings.reg; empty
// when neither folder is known.
std::string SettingsFilePath();
