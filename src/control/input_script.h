// Input scripts: what a user does to the device as plain text, one event a line, each with
// the device clock value (deterministic_clock.h) at which it happens:
//
//   # comments and blank lines are skipped
//   start FILE            optional, before the events: the snapshot the script starts from,
//                         named relative to the script's folder
//   CLOCK pen-down X Y    the stylus touches the screen (X 0..159, Y 0..219)
//   CLOCK pen-move X Y    ... moves while down
//   CLOCK pen-up X Y      ... leaves it
//   CLOCK button-down B   B: power, up, down, app1, app2, app3 or app4
//   CLOCK button-up B
//   CLOCK key C           a typed character, its Latin-1 code 0..255
//   CLOCK hotsync-down    the cradle's HotSync button
//   CLOCK hotsync-up
//   CLOCK end             optional, last: where the recorded run ended
//
// Clock values never go backwards. A malformed script is refused whole, with the number of
// its first bad line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// SerialByte is a byte from the serial link reaching the UART's receiver (x: the byte): the
// recorded history's own (input_player.h), never part of a script.
enum class InputKind : uint8_t {
  PenDown, PenMove, PenUp, ButtonDown, ButtonUp, Key, HotSyncDown, HotSyncUp, End, SerialByte
};

struct InputEvent {
  uint64_t at = 0;  // device clock
  InputKind kind = InputKind::End;
  int x = 0;        // pen: X; button: its index (0 power, 1 up, 2 down, 3..6 app1..app4);
                    // key: the character; serial byte: the byte
  int y = 0;        // pen: Y
};

struct InputScript {
  std::string start;  // the start snapshot's path as written in the script; empty: none
  std::vector<InputEvent> events;
};

bool ParseInputScript(const std::string& text, InputScript* out, std::string* error);
std::string FormatInputEvent(const InputEvent& event);  // one line, without its newline
std::string FormatInputScript(const InputScript& script);

// Through files. ReadInputScript gives the start snapshot's path as the script names it;
// StartSnapshotPath resolves it against the script's folder.
bool ReadInputScript(const std::string& path, InputScript* out, std::string* error);
bool WriteInputScript(const std::string& path, const InputScript& script, std::string* error);
std::string StartSnapshotPath(const std::string& script_path, const InputScript& script);

// Hands the event to the device's input (not End). On the emulation thread in a
// repeatable run.
void DeliverInputEvent(const InputEvent& event);
