// Placeholder until the settings store arrives: the defaults only.
#include "control/settings.h"

Settings LiveSettings;
Settings SettingsSnapshot;

void ReadSettings(Settings*) {}
void WriteSettings(const Settings&, int32_t, int32_t) {}
