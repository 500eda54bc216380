// The UART: always ready to transmit, able to loop its output back to its receiver, and
// fed from SerialRxQueue. No host port is ever opened, so transmitted bytes are dropped.
#include "hardware/byte_queue.h"
#include "hardware/machine_state.h"
#include "hardware/hardware.h"
#include "hardware/interrupt_controller.h"
#include "hardware/peripherals.h"
#include "hardware/register_map.h"
#include "hardware/serial.h"

namespace {

bool host_port_open = false;

void Receive(uint8_t byte) {
  Chip.URX = uint16_t((Chip.URX & 0xFF00) | byte | UartDataReady);
  if (Chip.USTCNT & UartRxIrqEnable) SetPending(IntUart);
}

}  // namespace

void SerialInit() {
  host_port_open = false;
  HardwareReset();
}

void SerialSendByte(uint8_t) {
  if (!host_port_open) return;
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
