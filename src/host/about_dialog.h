// The About box: product name, version, credits and the release date.
#pragma once

class QWidget;

extern const char* const ReleaseDateText;

// Modal; closes on OK or Escape and changes nothing.
void ShowAboutDialog(QWidget* owner);
// The dialog itself, not yet shown (the caller runs or inspects it).
class QDialog* CreateAboutDialog(QWidget* owner);
