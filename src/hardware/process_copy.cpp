// The machine in a copy of the process (process_copy.h).
#include "hardware/process_copy.h"

#include "hardware/byte_queue.h"
#include "hardware/interrupt_controller.h"
#include "hardware/memory_watch.h"
#include "hardware/planted_words.h"
#include "hardware/script_hooks.h"
#include "hardware/tone.h"

// Always taken in this order; no holder of one of them waits for an earlier one.
void HoldMachineLocks() {
  InterruptLock.lock();
  KeyQueue.Hold();
  SerialRxQueue.Hold();
  HoldPlantedWords();
}

void ReleaseMachineLocks() {
  ReleasePlantedWords();
  SerialRxQueue.Release();
  KeyQueue.Release();
  InterruptLock.unlock();
}

void SilenceMachineHostHooks() {
  SetToneFunction([](int, int) {});
  SystemTrapWatcher = nullptr;
  SerialSentWatcher = nullptr;
  SetScriptAlarm(0, 0, nullptr);
  SetWatchHitHandler(WatchByScript, nullptr);
}
