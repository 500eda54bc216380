#include "control/input_player.h"

#include <algorithm>
#include <atomic>
#include <deque>

#include "control/deterministic_clock.h"
#include "control/emulator.h"
#include "hardware/byte_queue.h"
#include "hardware/hardware.h"
#include "hardware/serial.h"

namespace {

// Owned by the emulation thread while it runs; changed by other threads only while it waits.
std::deque<InputEvent> waiting;
InputSource source = nullptr;
bool end_ends_run = false;
bool recording = false;
std::vector<InputEvent> recorded;
void (*before_idle_delivery)() = nullptr;

std::atomic<uint64_t> delivered{0};
std::atomic<bool> live_refused{false};
std::atomic<bool> played{true};

// Keeps the next event in `waiting` while the source has one.
void Refill() {
  InputEvent next;
  if (waiting.empty() && source) {
    if (source(&next)) waiting.push_back(next);
    else source = nullptr;
  }
  played.store(waiting.empty() && !source);
}

void Deliver(InputEvent event, bool ends_run = end_ends_run) {
  event.at = DeviceClock();
  if (event.kind == InputKind::End) {
    if (ends_run) EndRunAsInstructionLimit();
  } else {
    DeliverInputEvent(event);
  }
  if (recording) recorded.push_back(event);
  if (event.kind != InputKind::SerialByte) delivered.fetch_add(1);
}

void DeliverDue();

// The hardware alarm at the instruction where the clock reaches the next event.
void Arm() {
  Refill();
  if (waiting.empty()) {
    SetHardwareAlarm(0, nullptr);
    return;
  }
  SetHardwareAlarm(waiting.front().at, DeliverDue);
}

void DeliverDue() {
  for (Refill(); !waiting.empty() && waiting.front().at <= DeviceClock(); Refill()) {
    InputEvent event = waiting.front();
    waiting.pop_front();
    Deliver(event);
  }
  Arm();
}

void IdlePass() {
  if (before_idle_delivery) before_idle_delivery();
  DeliverDue();
}

// An idle step moves the clock without instructions: the alarm is looked at again after it.
void AfterIdleStep() {
  if (!waiting.empty() || source) Arm();
}

// The receiver can take the byte waiting on the serial link. Live, it takes it here, where a
// replay's alarm delivers it again: right after the alarm is served, after an instruction or
// at the end of an idle step. In the classic timing the alarm waits while the CPU sleeps,
// so a byte that comes then is scheduled for the next idle pass, where a replay delivers it
// too. While a replay runs the bytes wait on the link, in order.
void TakeSerialByte(bool stopped) {
  if (live_refused.load(std::memory_order_relaxed)) return;
  const InputEvent event{DeviceClock(), InputKind::SerialByte, SerialRxQueue.Get(), 0};
  if (!stopped || CurrentTimingModel() != TimingModel::Classic) {
    Deliver(event);
    return;
  }
  auto after = std::upper_bound(waiting.begin(), waiting.end(), event.at,
                                [](uint64_t at, const InputEvent& e) { return at < e.at; });
  waiting.insert(after, event);
  Arm();
}

}  // namespace

void StartRepeatableInput(bool paced) { StartDeterministicRun(paced, IdlePass, AfterIdleStep); }

void PlayInputEvents(const std::vector<InputEvent>& events) {
  waiting.insert(waiting.end(), events.begin(), events.end());
  Arm();
}

void PlayInputFrom(InputSource from) {
  source = from;
  Arm();
}

void SetScriptEndEndsRun(bool ends) { end_ends_run = ends; }

void RecordSerialInput(bool on) { SetSerialReceiveGate(on ? TakeSerialByte : nullptr); }

bool SendLiveInput(const InputEvent& event) {
  if (live_refused.load()) return false;
  return EmulatorRunPaused([&event] { Deliver(event); }, 1000);
}

bool EndInputHere() {
  return EmulatorRunPaused([] { Deliver({0, InputKind::End, 0, 0}, true); }, 1000);
}

void StartRecordingInput() {
  recording = true;
  recorded.clear();
}

std::vector<InputEvent> RecordedInput() { return recorded; }

void TruncateRecordedInput(size_t count) {
  if (count < recorded.size()) recorded.resize(count);
}
size_t RecordedInputCount() { return recorded.size(); }

std::vector<InputEvent> ScheduledInput() { return {waiting.begin(), waiting.end()}; }

void ForgetScheduledInput() {
  waiting.clear();
  source = nullptr;
  Arm();
}

void RefuseLiveInput(bool refuse) {
  live_refused.store(refuse);
  MuteSerialHostPort(refuse);
}
bool LiveInputRefused() { return live_refused.load(); }

uint64_t InputEventsDelivered() { return delivered.load(); }
bool InputPlayed() { return played.load(); }

void SetBeforeIdleDelivery(void (*hook)()) { before_idle_delivery = hook; }
