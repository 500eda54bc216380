// The device side of the screen: the display switch and the 160 x 160 1-bit frame.
#pragma once
#include <cstdint>

constexpr int LcdWidth = 160;
constexpr int LcdHeight = 160;
constexpr int LcdFrameBytes = LcdWidth / 8 * LcdHeight;  // 3,200

enum class LcdPicture { Off, Frame, NoPicture };

// Reads the display switch and, when on, copies the frame at LSSA into `frame` (rows top
// first, leftmost pixel in the most significant bit). NoPicture when the frame is not
// wholly inside RAM or ROM. Safe to call while the emulation runs: it reads device RAM without
// a lock, on purpose, and a frame caught while the device draws is repainted on the next tick.
LcdPicture ReadLcdFrame(uint8_t frame[LcdFrameBytes]);
