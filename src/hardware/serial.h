// The host side of the serial link, as the UART sees it: a port that takes transmitted
// bytes and learns of the device's line settings. Received bytes arrive through
// SerialRxQueue (byte_queue.h).
#pragma once
#include <cstdint>

struct SerialHostPort {
  // Takes one transmitted byte; called on the emulation thread, must return at once.
  void (*send)(uint8_t byte);
  // UBAUD or USTCNT changed (emulation thread, must return at once); may be null.
  void (*line_changed)(uint16_t ubaud, uint16_t ustcnt);
};

// Connects the UART to a host port, or to none with nullptr. SerialInit disconnects it.
void SetSerialHostPort(const SerialHostPort* port);
// Sends one transmitted byte to the host port; returns at once, dropping the byte, when no
// port is connected.
void SerialSendByte(uint8_t byte);
// The device's UBAUD and USTCNT as last written; any thread.
void SerialLineSettings(uint16_t* ubaud, uint16_t* ustcnt);
// A recorded run decides itself when a byte from the serial link reaches the receiver.
// While a gate is set, the receive poll hands it each chance to deliver one (the receiver
// enabled and empty, a byte waiting in SerialRxQueue; `stopped` while the CPU sleeps in
// STOP) instead of taking the byte; and snapshots leave SerialRxQueue out, its bytes being
// the host's until the gate delivers them (SerialReceiveByte). Set while the emulation
// thread waits; the gate runs on it.
void SetSerialReceiveGate(void (*gate)(bool stopped));
// Puts a byte into the receiver now, as if it had just arrived. Emulation thread.
void SerialReceiveByte(uint8_t byte);
// While muted, transmitted bytes do not reach the host port: a replay of recorded history
// sends again what the other end has had already. Set while the emulation thread waits.
void MuteSerialHostPort(bool mute);
// Ends the device's STOP sleep early when the receiver has a byte to take; the link calls
// it after putting bytes into SerialRxQueue (any thread, never blocks for long).
void WakeIdleDevice();
