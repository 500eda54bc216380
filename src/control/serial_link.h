// The serial link's host side: the device's UART connected to a pseudo-terminal, a TCP
// connection (made or accepted) or a serial device. A reader thread puts received bytes
// into SerialRxQueue; transmitted bytes go through a bounded queue to a writer thread, so
// the emulation thread never waits on the host.
//
// Operations: ParseSerialTarget, SerialLinkStart (open for a run, with the user's message),
// SerialLinkOpen, SerialLinkClose, SerialLinkDescription, SerialLinkPtyPath,
// SerialLinkStablePath, SerialLinkDroppedBytes, SetSerialLinkNotice.
#pragma once
#include <cstdint>
#include <string>

enum class SerialLinkKind { None, Inert, Pty, Tcp, Listen, Device };

struct SerialLinkTarget {
  SerialLinkKind kind = SerialLinkKind::None;
  std::string host;   // Tcp, Listen
  uint16_t port = 0;  // Tcp, Listen
  std::string path;   // Device
};

// Reads a "CommPort" value or a --serial argument: "None"; "COM1" to "COM4" (kept as they
// are, opening nothing); "pty"; "tcp:HOST:PORT"; "listen:PORT" or "listen:HOST:PORT"; or a
// device path beginning with "/". Letter case is ignored in the names. False with a
// message for anything else.
bool ParseSerialTarget(const std::string& text, SerialLinkTarget* wanted, std::string* error);

// Opens the link named by `text` and connects it to the UART; call after EmulatorInit. A
// value that opens nothing ("None", "COM1" to "COM4") succeeds with no link. False with a
// message when the value is bad or the port cannot be opened; there is then no link.
bool SerialLinkOpen(const std::string& text, std::string* error);
// SerialLinkOpen for a run: true when `message` is a notice to show (the open link, or
// nothing), false when it is an error to show (the run goes on with no link).
bool SerialLinkStart(const std::string& text, std::string* message);
// Disconnects the UART and ends the threads. Call with the emulation stopped: bytes still
// waiting in SerialRxQueue are dropped.
void SerialLinkClose();

// One line about the open link for the user ("pty /dev/pts/3 (also at ...)"); empty when
// there is none.
std::string SerialLinkDescription();
// The pseudo-terminal's path while a pty link is open, else empty.
std::string SerialLinkPtyPath();
// The fixed name that leads to the pty: this link's own while it has one (another running
// Tandemo may hold the first, see serial_link_name.h), else the first name,
// $XDG_RUNTIME_DIR/tandemo/serial or /tmp/tandemo-UID/serial.
std::string SerialLinkStablePath();
// Bytes the device sent while the host side was not taking them, since the link opened.
uint64_t SerialLinkDroppedBytes();
// The link's notices (bytes dropped, the other end lost or connected) go to standard error,
// and to this when it is set (the debugger console). Called on the link's threads.
void SetSerialLinkNotice(void (*notice)(const char* text));
