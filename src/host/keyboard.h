// Which keys press the device's hardware buttons, and which typed characters reach it.
#pragma once

constexpr int DeviceLeftArrow = 0x1C;
constexpr int DeviceRightArrow = 0x1D;

// The ButtonEvent index for a Qt key (Escape, Page Up, Page Down, F1 to F4), else -1.
int HardwareButtonForKey(int qt_key);

// The device character for a typed UTF-16 code unit: carriage return becomes line feed,
// Latin-1 passes as it is, the Windows-1252 extras (euro sign, curly quotes, dashes...)
// take their codes 0x80 to 0x9F; anything else has no device character (-1).
int DeviceCharacter(unsigned short unicode);
