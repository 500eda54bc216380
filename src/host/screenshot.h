// The picture the window shows of the device: written as a PNG file at exit (tandemo
// --headless --screenshot), saved from the menu ("Save screenshot...") or put on the
// clipboard ("Copy screen"). All three are the same pixels.
//
// Operations: ScreenshotPicture, WriteScreenshot, SaveScreenshotFromMenu, CopyScreenFromMenu.
#pragma once
#include <QImage>
#include <QString>

#include "control/command_line.h"
#include "control/settings.h"
#include "hardware/lcd.h"

class QWidget;

// The device screen rendered in the settings' skin and zoom, from the frame read now.
QImage ScreenshotPicture(const Settings& settings, LcdPicture (*read_frame)(uint8_t*));

// Renders the device screen in the stored skin and zoom and writes it to cl.screenshot
// (nothing to do when that is empty). False, with a message, when it cannot be written.
bool WriteScreenshot(const CommandLine& cl);

// Asks for a file (the desktop's file chooser; tests put a stand-in here) and writes the
// picture there as PNG, adding ".png" to a name without it. Empty: cancelled.
extern QString (*ChooseScreenshotFile)(QWidget* owner, const QString& suggested);
void SaveScreenshotFromMenu(QWidget* owner, const QImage& picture);
// Puts the picture on the clipboard, as a PNG image (ClipboardPictureType) only.
constexpr char ClipboardPictureType[] = "image/png";
void CopyScreenFromMenu(const QImage& picture);
