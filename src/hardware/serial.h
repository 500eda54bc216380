// The host side of the serial link.
#pragma once
#include <cstdint>

// Sends one transmitted byte to the host port; returns at once, dropping the byte, when no
// port is open (always, in this program).
void SerialSendByte(uint8_t byte);
