// The Properties dialog: zoom, skin, backlight and refresh rate (applied at once), RAM size
// and serial port (at the next start, with a notice), debugger at start-up.
#pragma once
#include <QDialog>

#include "control/settings.h"

class PilotDisplay;
class QCheckBox;
class QComboBox;
class QLineEdit;

class PropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  // Fills the controls from the settings and copies them into SettingsSnapshot.
  PropertiesDialog(PilotDisplay* window, Settings& settings);

  // "OK": takes the controls into the settings, writes them and applies the display mode.
  void accept() override;

 private:
  PilotDisplay* window_;
  Settings& settings_;
  QLineEdit* fps_;
  QLineEdit* autosave_;
  QLineEdit* autoload_;  // the watched folder
  QCheckBox* zoom_;
  QCheckBox* realistic_;
  QCheckBox* backlight_;
  QComboBox* ram_size_;
  QComboBox* port_;
  QCheckBox* debug_;
  QComboBox* speed_;
  QComboBox* timing_;
};

// Reads the stored settings into the window's record and runs the dialog modally.
void OpenProperties(PilotDisplay* window);
