// Typing host text into the device: the text is converted from UTF-8 to the device's
// Latin-1 characters (line breaks become line feeds; a character without an equivalent
// becomes '?' and is counted), and handed to the key queue as fast as the device takes the
// characters, a few at a time, without ever waiting for it. One text is typed at a time.
//
// Operations: ToDeviceText, StartTyping, ContinueTyping, TypingUnderway, StopTyping,
// TypingDoneMessage, AttachTypingToHeadless.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DeviceText {
  std::vector<uint8_t> bytes;
  int replaced = 0;  // characters sent as '?'
};

DeviceText ToDeviceText(const std::string& utf8);

// The text shown when a second text is given while one is still being typed.
extern const char* const TypingBusyMessage;

// Starts typing; false (and nothing changes) while another text is under way.
bool StartTyping(const DeviceText& text);
// Puts as many waiting characters into the key queue as it has room for. Returns true
// while characters remain. Call it from the thread that fills the key queue.
bool ContinueTyping();
bool TypingUnderway();
// Characters of the text not yet put into the key queue.
size_t TypingLeft();
// Abandons the rest of the text; returns how many characters were not sent.
size_t StopTyping();

// "Typed 12 characters." with, when some were replaced, how many became "?".
std::string TypingDoneMessage(const DeviceText& text);

// Makes `tandemo --headless --type TEXT` type the text after the installs and wait until
// the device has taken it (the run then fails when it does not take it in time).
void AttachTypingToHeadless();
