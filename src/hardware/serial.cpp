// The UART: always ready to transmit, able to loop its output back to its receiver, and
// fed from SerialRxQueue. Transmitted bytes go to the host port when one is connected
// (the serial link), and are dropped otherwise.
#include <atomic>

#include "hardware/byte_queue.h"
#include "hardware/machine_state.h"
#include "hardware/hardware.h"
#include "hardware/script_hooks.h"
#include "hardware/interrupt_controller.h"
#include "hardware/peripherals.h"
#include "hardware/register_map.h"
#include "hardware/serial.h"

namespace {

std::atomic<const SerialHostPort*> host_port{nullptr};
// UBAUD in the high half, USTCNT in the low half, for the link's threads to read.
std::atomic<uint32_t> line_settings{0};

void Receive(uint8_t byte) {
  Chip.URX = uint16_t((Chip.URX & 0xFF00) | byte | UartDataReady);
  if (Chip.USTCNT & UartRxIrqEnable) SetPending(IntUart);
}

}  // namespace

void SerialInit() {
  host_port.store(nullptr);
  HardwareReset();
}

void SetSerialHostPort(const SerialHostPort* port) { host_port.store(port); }

void (*SerialSentWatcher)(uint8_t byte) = nullptr;

void SerialSendByte(uint8_t byte) {
  if (SerialSentWatcher) SerialSentWatcher(byte);
  if (const SerialHostPort* port = host_port.load(std::memory_order_acquire)) port->send(byte);
}

void SerialLineSettings(uint16_t* ubaud, uint16_t* ustcnt) {
  uint32_t settings = line_settings.load();
  *ubaud = uint16_t(settings >> 16);
  *ustcnt = uint16_t(settings);
}

void WriteUbaud(uint16_t value) {
  Chip.UBAUD = value;
  SerialLineChanged();
}

void SerialLineChanged() {
  line_settings.store(uint32_t(Chip.UBAUD) << 16 | Chip.USTCNT);
  const SerialHostPort* port = host_port.load(std::memory_order_acquire);
  if (port && port->line_changed) port->line_changed(Chip.UBAUD, Chip.USTCNT);
}

uint16_t ReadUrx() {
  Chip.URX &= uint16_t(~UartDataReady);
  ClearPending(IntUart);
  return Chip.URX;
}

uint16_t ReadUtx() {
  Chip.UTX |= UartTxReady;
  return Chip.UTX;
}

void WriteUtx(uint16_t value) {
  uint8_t byte = uint8_t(value);
  if (Chip.UMISC & UartLoopback)
    Receive(byte);
  else
    SerialSendByte(byte);
}

void SerialReceivePoll() {
  if ((Chip.USTCNT & UartRxEnable) && !(Chip.URX & UartDataReady) && SerialRxQueue.Count() > 0)
    Receive(SerialRxQueue.Get());
}

namespace {

template <class Stream, class Registers>
void UartFields(Stream& io, Registers& c) {
  io(c.USTCNT), io(c.UBAUD), io(c.URX), io(c.UTX), io(c.UMISC);
}

}  // namespace

void SaveSerialState(StateWriter& out) {
  UartFields(out, Chip);
  SaveQueueContents(out, SerialRxQueue);
}

bool LoadSerialState(StateReader& in, bool apply) {
  StateReader again = in;
  ChipRegisters scratch;
  UartFields(in, scratch);
  uint8_t received[ByteQueue::Capacity];
  int count = 0;
  LoadQueueContents(in, received, &count);
  if (!in.Finished()) return false;
  if (apply) {
    UartFields(again, Chip);
    SerialRxQueue.Replace(received, count);
  }
  return true;
}
