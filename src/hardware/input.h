// Input from the window thread: pen, buttons, the HotSync button and typed keys.
// Safe to call while the emulation runs; none of them blocks.
#pragma once

void PenEvent(int down, int x, int y);    // x 0..159, y 0..219 (device pixels)
void ButtonEvent(int down, int index);    // 0 power, 1 up, 2 down, 3..6 application buttons
void HotSyncButton(int down);
void InjectKey(int character);            // the low 8 bits are queued; dropped when full
