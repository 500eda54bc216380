// Pen and digitizer, the port D button lines with their level and edge interrupts, the
// HotSync button, typed keys and the byte queue between two threads.
#include <thread>

#include "device_fixture.h"

namespace {

using Input = Device;

uint32_t Exchange(uint8_t channel, uint16_t control = 0x0140) {
  DevicePutByte(reg::PFDATA, 0x10 | channel);
  DevicePutWord(reg::SPIMCONT, control);
  return DeviceGetWord(reg::SPIMDATA);
}

TEST_F(Input, PenInterruptIsPendingExactlyWhileThePenIsDown) {
  PenEvent(1, 10, 20);
  EXPECT_EQ(Ipr(), uint32_t(IntPen));
  DevicePutLong(reg::IMR, ~uint32_t(IntPen));
  PenEvent(1, 10, 20);  // a second press is a move
  EXPECT_EQ(Ipr(), uint32_t(IntPen));
  EXPECT_EQ(InterruptLevel(), 5);
  PenEvent(0, 10, 20);
  EXPECT_EQ(Ipr(), 0u);
  EXPECT_EQ(Isr(), 0u);
  EXPECT_EQ(InterruptLevel(), -1);
}

TEST_F(Input, DigitizerReportsThePositionOnChannelsSixAndNine) {
  PenEvent(1, 10, 20);
  DevicePutWord(reg::SPIMDATA, 0x1234);
  struct Case {
    uint8_t channel;
    uint32_t data;
  };
  const Case cases[] = {{6, 490}, {9, 470}, {5, 470}, {0, 470}, {15, 470}};
  for (const Case& c : cases) EXPECT_EQ(Exchange(c.channel), c.data) << int(c.channel);
  EXPECT_EQ(DeviceGetWord(reg::SPIMCONT), 0x00C0u);  // done, no longer exchanging
  DevicePutWord(reg::SPIMDATA, 0x1234);
  EXPECT_EQ(Exchange(5), 0x1234u);

  // Moves update the position; after the pen is lifted the last one is still reported.
  PenEvent(1, 159, 219);
  PenEvent(0, 0, 0);
  EXPECT_EQ(Exchange(6), 510u - 2 * 0);
  PenEvent(0, 100, 50);
  EXPECT_EQ(Exchange(6), 310u);
  EXPECT_EQ(Exchange(9), 410u);
}

TEST_F(Input, DigitizerExchangeNeedsTheSpiEnabled) {
  PenEvent(1, 10, 20);
  EXPECT_EQ(Exchange(6, 0x0100), 0u);
  EXPECT_EQ(DeviceGetWord(reg::SPIMCONT), 0x0100u);
  EXPECT_EQ(Exchange(6, 0x0040), 0u);
  EXPECT_EQ(Ipr(), uint32_t(IntPen));  // the exchange raises nothing
}

TEST_F(Input, PenPositionSurvivesAReset) {
  PenEvent(0, 30, 40);
  HardwareReset();
  EXPECT_EQ(Exchange(6), 450u);
}

TEST_F(Input, ButtonLinesLevelAndEdgeTriggered) {
  struct Case {
    const char* name;
    uint8_t edge_select;
    bool pending_after_release;
  };
  const Case cases[] = {{"level", 0x00, false}, {"edge", 0x08, true}};
  for (const Case& c : cases) {
    HardwareReset();
    DevicePutByte(reg::PDIQEG, c.edge_select);
    DevicePutByte(reg::PDIRQEN, 0x08);
    ButtonEvent(1, 3);
    EXPECT_EQ(DeviceGetByte(reg::PDDATA), 0x08u) << c.name;
    EXPECT_EQ(Ipr(), 1u << 11) << c.name;
    ButtonEvent(0, 3);
    EXPECT_EQ(DeviceGetByte(reg::PDDATA), 0x00u) << c.name;
    EXPECT_EQ(Ipr(), c.pending_after_release ? 1u << 11 : 0u) << c.name;
    DevicePutByte(reg::PDDATA, 0x08);  // acknowledges the latched press
    EXPECT_EQ(Ipr(), 0u) << c.name;
    EXPECT_EQ(DeviceGetByte(reg::PDDATA), 0x00u) << c.name;  // lines belong to the buttons
  }
}

TEST_F(Input, ButtonsOutsideTheEnableRaiseNothingUntilEnabled) {
  DevicePutByte(reg::PDIRQEN, 0x01);
  ButtonEvent(1, 2);  // line 2, level, not enabled
  EXPECT_EQ(DeviceGetByte(reg::PDDATA), 0x04u);
  EXPECT_EQ(Ipr(), 0u);
  DevicePutByte(reg::PDIRQEN, 0x05);  // enabling re-evaluates at once
  EXPECT_EQ(Ipr(), 1u << 10);
  DevicePutLong(reg::IMR, 0);
  EXPECT_EQ(InterruptLevel(), 4);
}

TEST_F(Input, AnUnknownButtonOnlyReEvaluatesPortD) {
  DevicePutByte(reg::PDIRQEN, 0x01);
  DevicePutByte(reg::PDIQEG, 0x01);
  ButtonEvent(1, 0);
  ButtonEvent(0, 0);
  EXPECT_EQ(Ipr(), 1u << 8);       // latched edge
  DevicePutByte(reg::PDIQEG, 0x00);  // stored only: no re-evaluation yet
  EXPECT_EQ(Ipr(), 1u << 8);
  for (int index : {40, 8, -1}) ButtonEvent(1, index);
  EXPECT_EQ(DeviceGetByte(reg::PDDATA), 0x00u);
  EXPECT_EQ(Ipr(), 0u);  // now a released level line
}

TEST_F(Input, AHeldButtonReadsReleasedAfterAReset) {
  ButtonEvent(1, 4);
  HardwareReset();
  EXPECT_EQ(DeviceGetByte(reg::PDDATA), 0u);
  DevicePutByte(reg::PDIRQEN, 0x10);
  EXPECT_EQ(Ipr(), 0u);
}

TEST_F(Input, HotSyncButtonIsIrqOne) {
  HotSyncButton(1);
  EXPECT_EQ(Ipr(), uint32_t(IntIrq1));
  DevicePutLong(reg::IMR, 0);
  EXPECT_EQ(InterruptLevel(), 1);
  HotSyncButton(0);
  EXPECT_EQ(Ipr(), 0u);
  EXPECT_EQ(InterruptLevel(), -1);
}

TEST_F(Input, TheNinthUnreadKeyIsDroppedWithoutBlocking) {
  for (int c = 0; c < 9; ++c) InjectKey(0x161 + c);  // only the low byte is queued
  EXPECT_EQ(KeyQueue.Count(), 8);
  EXPECT_EQ(KeyQueue.Free(), 0);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(KeyQueue.Get(), 0x61 + c);
  InjectKey('z');
  EXPECT_EQ(KeyQueue.Get(), 'z');
}

TEST_F(Input, ByteQueueCarriesBytesInOrderBetweenThreads) {
  ByteQueue queue;
  constexpr int total = 5000;
  std::thread producer([&] {
    for (int i = 0; i < total; ++i) queue.Put(uint8_t(i * 7));  // blocks whenever full
  });
  bool in_order = true;
  for (int i = 0; i < total; ++i) in_order &= queue.Get() == uint8_t(i * 7);
  producer.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_EQ(queue.Free(), ByteQueue::Capacity);
}

}  // namespace
