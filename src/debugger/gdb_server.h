// The GDB remote serial protocol server: a second front end to the debugger's run control,
// beside the console. One client at a time talks to it over a TCP socket; while one is
// attached, it alone drives the stopped device, and "monitor" runs console commands.
#pragma once
#include <cstdint>
#include <string>

#include "debugger/gdb_protocol.h"

// ---- The server.

// Parses "PORT" or "HOST:PORT" (port 0: any free port), binds and listens. The host is
// 127.0.0.1 unless one is named. False with a message when the address is bad or taken.
bool GdbServerListen(const std::string& address, std::string* error);
// The address part of GdbServerListen: the host (127.0.0.1 when none is named, brackets
// taken off) and the port's digits. False with the message for a bad address.
bool GdbParseListenAddress(const std::string& address, std::string* host, std::string* port,
                           std::string* error);
// The bound port (after GdbServerListen), 0 when not listening.
uint16_t GdbServerPort();
bool GdbServerListening();
// Starts the server thread (after the emulator is set up). With wait_for_client the device
// stays stopped at the reset vector until the first client attaches, and nothing else
// takes the stopped device meanwhile.
void GdbServerStart(bool wait_for_client);
// For the program's exit, after the emulation has stopped and before the RAM image is
// written or the machine torn down: the server stops serving (the client's connection is
// closed, a packet in progress ends with nothing more read from the device), its breakpoint
// words are out of device memory, and its thread has ended. The device is not run again.
void GdbServerRelease();
// True while a client is attached.
bool GdbClientAttached();
// True while the device belongs to GDB: a client is attached, or the first one is awaited.
// The console, the window's debugger command and anything else that would stop or resume
// the device leave it alone then, running or stopped: while GDB runs it, a stop from
// elsewhere would reach GDB as an interrupt. (A periodic save only pauses it, and copies the
// program's words where breakpoint words are planted.)
bool GdbOwnsDevice();
// What "k" does: ends Tandemo normally (the RAM image is saved). Set by the front end.
extern void (*GdbKillHook)();
// The text the window's debugger command shows while a client is attached.
extern const char* const GdbAttachedNotice;
