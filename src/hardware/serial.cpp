// The UART: able to loop its output back to its receiver, and fed from SerialRxQueue (in a
// recorded run through the gate that decides when a byte arrives).
// Transmitted bytes go to the host port when one is connected (the serial link), and are
// dropped otherwise. In the chip timing the transmitter's 8-byte FIFO empties one byte per
// frame at the bit rate UBAUD gives, its status follows, and its interrupts (FIFO empty,
// half empty, a slot available) join the receiver's as USTCNT enables them; in the classic
// timing it is always ready and only the receiver interrupts.
#include <atomic>

#include "cpu/cpu.h"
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
void (*receive_gate)(bool stopped) = nullptr;  // a recorded run's (emulation thread)
bool host_port_muted = false;  // a replay's (emulation thread)
// UBAUD in the high half, USTCNT in the low half, for the link's threads to read.
std::atomic<uint32_t> line_settings{0};

constexpr uint8_t TxFifoSize = 8;
constexpr uint64_t Never = ~uint64_t(0);

bool ChipTiming() { return CurrentTimingModel() == TimingModel::Chip; }

// The cycles one frame takes: a start bit, 7 or 8 data bits, parity, one or two stop bits,
// each 16 ticks of the baud clock, the system clock / 2^DIVIDE / (65 - PRESCALER).
uint64_t FrameCycles() {
  uint32_t bits = 1 + ((Chip.USTCNT & UartEightBits) ? 8 : 7) + ((Chip.USTCNT & UartParity) ? 1 : 0) +
                  ((Chip.USTCNT & UartTwoStopBits) ? 2 : 1);
  uint32_t divide = 1u << ((Chip.UBAUD >> 8) & 7);
  uint32_t prescale = 65 - (Chip.UBAUD & 0x3F);
  return uint64_t(bits) * 16 * divide * prescale;
}

// Takes the bytes sent by the cycle `now` out of the transmitter's FIFO.
void TxCatchUp(uint64_t now) {
  while (Chip.tx_count > 0 && Chip.tx_done <= now) {
    --Chip.tx_count;
    if (Chip.tx_count > 0) Chip.tx_done += FrameCycles();
  }
}

uint16_t TxStatus() {
  uint16_t status = 0x0200;  // CTS
  if (Chip.tx_count == 0) status |= UartTxEmpty;
  if (Chip.tx_count <= TxFifoSize / 2) status |= UartTxHalf;
  if (Chip.tx_count < TxFifoSize) status |= UartTxAvail;
  return status;
}

// The UART's interrupt in the chip timing: the receiver's and the transmitter's conditions
// that USTCNT enables.
void UartInterruptUpdate() {
  bool on = (Chip.USTCNT & UartRxIrqEnable) && (Chip.URX & UartDataReady);
  if ((Chip.USTCNT & UartRxEnable) && (Chip.USTCNT & UartTxEnable)) {
    uint16_t status = TxStatus();
    on = on || ((Chip.USTCNT & UartTxEmptyIrqEnable) && (status & UartTxEmpty)) ||
         ((Chip.USTCNT & UartTxHalfIrqEnable) && (status & UartTxHalf)) ||
         ((Chip.USTCNT & UartTxAvailIrqEnable) && (status & UartTxAvail));
  }
  if (on)
    SetPending(IntUart);
  else
    ClearPending(IntUart);
}

void Receive(uint8_t byte) {
  Chip.URX = uint16_t((Chip.URX & 0xFF00) | byte | UartDataReady);
  if (ChipTiming())
    UartInterruptUpdate();
  else if (Chip.USTCNT & UartRxIrqEnable)
    SetPending(IntUart);
}

}  // namespace

void SerialReset() {
  Chip.tx_count = 0;
  Chip.tx_done = 0;
}

uint64_t NextSerialEvent() {
  constexpr uint16_t tx_irqs = UartTxEmptyIrqEnable | UartTxHalfIrqEnable | UartTxAvailIrqEnable;
  return Chip.tx_count > 0 && (Chip.USTCNT & tx_irqs) ? Chip.tx_done : Never;
}

void ServeSerialEvents(uint64_t now) {
  if (Chip.tx_count == 0) return;
  TxCatchUp(now);
  UartInterruptUpdate();
}

void WriteUstcnt(uint16_t value) {
  Chip.USTCNT = value;
  ScheduleHardwareTick();
  SerialLineChanged();
  if (ChipTiming()) UartInterruptUpdate();
}

void SerialInit() {
  host_port.store(nullptr);
  HardwareReset();
}

void SetSerialHostPort(const SerialHostPort* port) { host_port.store(port); }

void (*SerialSentWatcher)(uint8_t byte) = nullptr;

void SerialSendByte(uint8_t byte) {
  if (SerialSentWatcher) SerialSentWatcher(byte);
  if (host_port_muted) return;
  if (const SerialHostPort* port = host_port.load(std::memory_order_acquire)) port->send(byte);
}

void MuteSerialHostPort(bool mute) { host_port_muted = mute; }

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
  // The word read takes the byte: its interrupt goes with it.
  Chip.URX &= uint16_t(~UartDataReady);
  if (ChipTiming())
    UartInterruptUpdate();
  else
    ClearPending(IntUart);
  return Chip.URX;
}

uint16_t ReadUtx() {
  if (!ChipTiming()) {
    Chip.UTX |= UartTxReady;
    return Chip.UTX;
  }
  TxCatchUp(HardwareCycles());
  Chip.UTX = uint16_t((Chip.UTX & ~UartTxReady) | TxStatus());
  return Chip.UTX;
}

void WriteUtx(uint16_t value) {
  uint8_t byte = uint8_t(value);
  if (Chip.UMISC & UartLoopback)
    Receive(byte);
  else
    SerialSendByte(byte);
  if (!ChipTiming()) return;
  // The byte joins the FIFO (a byte written to a full FIFO is still sent: the host port
  // takes whatever the device sends).
  uint64_t now = HardwareCycles();
  TxCatchUp(now);
  if (Chip.tx_count == 0) Chip.tx_done = now + FrameCycles();
  if (Chip.tx_count < TxFifoSize) ++Chip.tx_count;
  UartInterruptUpdate();
  ScheduleHardwareTick();
}

void SerialReceivePoll(bool stopped) {
  if (!(Chip.USTCNT & UartRxEnable) || (Chip.URX & UartDataReady) || SerialRxQueue.Count() == 0) return;
  if (receive_gate) receive_gate(stopped);
  else Receive(SerialRxQueue.Get());
}

void SetSerialReceiveGate(void (*gate)(bool stopped)) { receive_gate = gate; }

void SerialReceiveByte(uint8_t byte) { Receive(byte); }

namespace {

template <class Stream, class Registers>
void UartFields(Stream& io, Registers& c) {
  io(c.USTCNT), io(c.UBAUD), io(c.URX), io(c.UTX), io(c.UMISC), io(c.tx_count), io(c.tx_done);
}

}  // namespace

void SaveSerialState(StateWriter& out) {
  UartFields(out, Chip);
  if (receive_gate) {
    const uint8_t none = 0;  // the waiting bytes are still the host's
    out(none);
  } else {
    SaveQueueContents(out, SerialRxQueue);
  }
}

bool LoadSerialState(StateReader& in, bool apply) {
  StateReader again = in;
  ChipRegisters scratch;
  UartFields(in, scratch);
  uint8_t received[ByteQueue::Capacity];
  int count = 0;
  LoadQueueContents(in, received, &count);
  if (!in.Finished() || scratch.tx_count > TxFifoSize) return false;
  if (apply) {
    UartFields(again, Chip);
    if (!receive_gate) SerialRxQueue.Replace(received, count);
  }
  return true;
}
