#include "control/text_typing.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "control/deterministic_clock.h"
#include "control/headless.h"
#include "control/input_player.h"
#include "hardware/byte_queue.h"

namespace {

std::mutex typing_lock;
std::vector<uint8_t> pending;
size_t next_byte = 0;

// The code point of the UTF-8 sequence at `p` (of `left` bytes) and its length; -1 for
// a malformed sequence (its first byte is then skipped).
int32_t DecodeUtf8(const unsigned char* p, size_t left, size_t* length) {
  *length = 1;
  const unsigned char c = p[0];
  if (c < 0x80) return c;
  int extra;
  int32_t code;
  if ((c & 0xE0) == 0xC0) extra = 1, code = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) extra = 2, code = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) extra = 3, code = c & 0x07;
  else return -1;
  if (size_t(extra) >= left) return -1;
  for (int i = 1; i <= extra; ++i) {
    if ((p[i] & 0xC0) != 0x80) return -1;
    code = code << 6 | (p[i] & 0x3F);
  }
  static const int32_t smallest[] = {0, 0x80, 0x800, 0x10000};
  if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
  *length = size_t(extra) + 1;
  return code;
}

}  // namespace

const char* const TypingBusyMessage =
    "The device is still being sent the text pasted before; wait until it has taken it.";

DeviceText ToDeviceText(const std::string& utf8) {
  DeviceText text;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t left = utf8.size();
  while (left > 0) {
    size_t length = 1;
    const int32_t code = DecodeUtf8(p, left, &length);
    if (code == '\r') {
      text.bytes.push_back('\n');
      if (left > 1 && p[1] == '\n') ++length;  // CR LF is one line break
    } else if (code == 0x2028 || code == 0x2029) {
      text.bytes.push_back('\n');  // the line and paragraph separators
    } else if (code >= 0 && code <= 0xFF) {
      text.bytes.push_back(uint8_t(code));
    } else {
      text.bytes.push_back('?');
      ++text.replaced;
    }
    p += length;
    left -= length;
  }
  return text;
}

bool StartTyping(const DeviceText& text) {
  std::lock_guard<std::mutex> hold(typing_lock);
  if (next_byte < pending.size()) return false;
  pending = text.bytes;
  next_byte = 0;
  return true;
}

bool ContinueTyping() {
  std::lock_guard<std::mutex> hold(typing_lock);
  // This thread is the queue's only producer: with room free, Put does not wait. A
  // repeatable run takes input only at clock values: each character is an input event
  // delivered at the next instruction boundary (and none while the device is stopped).
  while (next_byte < pending.size() && KeyQueue.Free() > 0) {
    if (DeterministicRun()) {
      if (!SendLiveInput({0, InputKind::Key, pending[next_byte], 0})) break;
      ++next_byte;
    } else {
      KeyQueue.Put(pending[next_byte++]);
    }
  }
  return next_byte < pending.size();
}

bool TypingUnderway() {
  std::lock_guard<std::mutex> hold(typing_lock);
  return next_byte < pending.size();
}

size_t TypingLeft() {
  std::lock_guard<std::mutex> hold(typing_lock);
  return pending.size() - next_byte;
}

size_t StopTyping() {
  std::lock_guard<std::mutex> hold(typing_lock);
  const size_t left = pending.size() - next_byte;
  pending.clear();
  next_byte = 0;
  return left;
}

std::string TypingDoneMessage(const DeviceText& text) {
  const size_t n = text.bytes.size();
  char message[200];
  int length = std::snprintf(message, sizeof message, "Typed %zu character%s.", n, n == 1 ? "" : "s");
  if (text.replaced == 1)
    std::snprintf(message + length, sizeof message - size_t(length),
                  " 1 character has no equivalent on the device and was sent as \"?\".");
  else if (text.replaced > 1)
    std::snprintf(message + length, sizeof message - size_t(length),
                  " %d characters have no equivalent on the device and were sent as \"?\".",
                  text.replaced);
  return message;
}

namespace {

bool (*headless_before)(const CommandLine&) = nullptr;

// How long the device may go without taking a character before the typing is abandoned.
constexpr auto TypingStallLimit = std::chrono::seconds(10);

bool TypeFromCommandLine(const CommandLine& cl) {
  bool ok = !headless_before || headless_before(cl);
  if (!cl.type_set) return ok;
  WaitForHeadlessBoot();
  const DeviceText text = ToDeviceText(cl.type_text);
  StartTyping(text);
  auto last_progress = std::chrono::steady_clock::now();
  size_t left_before = text.bytes.size() + 1;
  for (;;) {
    ContinueTyping();
    // Characters the device has not taken yet: those not queued and those in the queue.
    const size_t left = TypingLeft() + size_t(KeyQueue.Count());
    if (left == 0) break;
    if (left < left_before) last_progress = std::chrono::steady_clock::now();
    left_before = left;
    if (std::chrono::steady_clock::now() - last_progress > TypingStallLimit) {
      StopTyping();
      std::fprintf(stderr,
                   "The device stopped taking typed characters; %zu of %zu were not taken.\n",
                   left, text.bytes.size());
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::printf("%s\n", TypingDoneMessage(text).c_str());
  std::fflush(stdout);
  return ok;
}

}  // namespace

void AttachTypingToHeadless() {
  if (HeadlessAfterStart == TypeFromCommandLine) return;
  headless_before = HeadlessAfterStart;
  HeadlessAfterStart = TypeFromCommandLine;
}
