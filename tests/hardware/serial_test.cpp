// The UART in the classic timing: transmitter always ready, loopback, the receive poll fed
// from SerialRxQueue and the receive interrupt. (The chip timing's transmitter FIFO is in
// chip_timers_test.cpp.)
#include "device_fixture.h"

namespace {

class Serial : public Device {
 protected:
  void SetUp() override {
    SetTimingModel(TimingModel::Classic);
    Device::SetUp();
  }
  void TearDown() override {
    Device::TearDown();
    SetTimingModel(TimingModel::Chip);
  }
  static void Loopback() {
    DevicePutWord(reg::UMISC, UartLoopback);
    DevicePutWord(reg::USTCNT, UartRxEnable | UartRxIrqEnable);
  }
};

TEST_F(Serial, LoopbackByteRaisesTheReceiveInterruptUntilRead) {
  Loopback();
  DevicePutWord(reg::UTX, 0x0041);
  EXPECT_EQ(Ipr(), uint32_t(IntUart));
  EXPECT_EQ(DeviceGetByte(reg::URX), 0x20u);  // data ready, and still ready after this read
  EXPECT_EQ(DeviceGetByte(reg::URX), 0x20u);
  EXPECT_EQ(Ipr(), uint32_t(IntUart));
  EXPECT_EQ(DeviceGetWord(reg::URX), 0x0041u);  // the word read consumes it
  EXPECT_EQ(Ipr(), 0u);
  EXPECT_EQ(DeviceGetByte(reg::URX), 0x00u);
}

TEST_F(Serial, ByteReadOfTheDataHalfIsAWordRead) {
  Loopback();
  DevicePutByte(reg::UTX + 1, 0x5A);
  EXPECT_EQ(DeviceGetByte(reg::URX + 1), 0x5Au);
  EXPECT_EQ(Ipr(), 0u);
  EXPECT_EQ(DeviceGetByte(reg::URX), 0x00u);
}

TEST_F(Serial, LoopbackWithoutReceiveInterruptOnlyFillsTheReceiver) {
  DevicePutWord(reg::UMISC, UartLoopback);
  DevicePutWord(reg::UTX, 0x0042);
  EXPECT_EQ(Ipr(), 0u);
  EXPECT_EQ(DeviceGetWord(reg::URX), 0x0042u);
}

TEST_F(Serial, WithoutLoopbackTransmittedBytesAreDropped) {
  DevicePutWord(reg::USTCNT, UartRxEnable | UartRxIrqEnable);
  DevicePutWord(reg::UTX, 0x0041);
  HardwareTick(0);
  EXPECT_EQ(DeviceGetByte(reg::URX), 0u);
  EXPECT_EQ(Ipr(), 0u);
  EXPECT_EQ(DeviceGetWord(reg::UTX), 0xE241u);
}

TEST_F(Serial, TransmitterAlwaysReportsReady) {
  EXPECT_EQ(DeviceGetWord(reg::UTX), uint32_t(UartTxReady));
  DevicePutByte(reg::UTX + 1, 0x33);  // keeps the high byte
  EXPECT_EQ(DeviceGetWord(reg::UTX), 0xE233u);
}

TEST_F(Serial, ReceivePollMovesOneByteOnlyOnceThePreviousWasRead) {
  SerialRxQueue.Put('a');
  SerialRxQueue.Put('b');
  HardwareTick(0);  // receiver disabled: nothing moves
  EXPECT_EQ(DeviceGetByte(reg::URX), 0u);
  DevicePutWord(reg::USTCNT, UartRxEnable | UartRxIrqEnable);
  HardwareTick(0);
  EXPECT_EQ(Ipr(), uint32_t(IntUart));
  HardwareTick(1);
  EXPECT_EQ(SerialRxQueue.Count(), 1);
  EXPECT_EQ(DeviceGetWord(reg::URX), uint32_t('a'));
  EXPECT_EQ(Ipr(), 0u);
  HardwareTick(0);
  EXPECT_EQ(DeviceGetWord(reg::URX), uint32_t('b'));
  HardwareTick(0);
  EXPECT_EQ(DeviceGetWord(reg::URX), uint32_t('b'));  // nothing new: data ready stays 0
}

TEST_F(Serial, WaitingBytesSurviveSerialInit) {
  DevicePutWord(reg::UMISC, UartLoopback);
  SerialRxQueue.Put('x');
  SerialInit();
  EXPECT_EQ(DeviceGetWord(reg::UMISC), 0u);
  EXPECT_EQ(SerialRxQueue.Count(), 1);
}

}  // namespace
