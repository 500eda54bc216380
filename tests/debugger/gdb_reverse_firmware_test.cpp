// Going back in time through the demo firmware's own code, end to end: gdb-multiarch in batch
// mode with the firmware's ELF file (built with -g) against `tandemo --headless --debug
// --gdb 0`, which waits at the reset vector. The stage is DrawHome, which the home screen
// calls first: it calls ScreenFillRows, then DrawTextLine; and the home screen's event loop,
// which asks for events with a system call (TRAP #15 and its selector word).
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "debugger/gdb_client.h"
#include "temp_dir.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string FileText(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class GdbReverseFirmware : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = GdbTestCannotRun(FirmwareFile("demo.elf"));
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(tandemo.Start({"--headless", "--debug", "--gdb", "0", "--ram-size", "256", "--rom",
                               FirmwareFile("demo.rom").string()}))
        << tandemo.output();
  }
  TempDirectory dir;
  Tandemo tandemo;
};

constexpr const char* FillLine = "ScreenFillRows(0, CELL_HEIGHT - 1, 1);";

// Every reverse command once, from the return of DrawHome's call of ScreenFillRows (the
// present), then forward again to the present.
TEST_F(GdbReverseFirmware, EachReverseCommandGoesWhereGdbSaysAndTheRunComesBack) {
  auto out = RunGdb(tandemo.port(),
                    "break DrawHome\n"
                    "continue\n"
                    "break ScreenFillRows\n"
                    "continue\n"  // from ScreenClear
                    "continue\n"  // from DrawHome
                    "delete 2\n"
                    "finish\n"
                    "echo ==present==\\n\n"
                    "info registers\n"
                    "dump binary memory present.bin 0x10000000 0x10040000\n"
                    "echo ==next==\\n\n"
                    "reverse-next\n"
                    "bt 1\n"
                    "next\n"
                    "echo ==step==\\n\n"
                    "reverse-step\n"
                    "bt 2\n"
                    "echo ==finish==\\n\n"
                    "reverse-finish\n"
                    "set $call = $pc\n"
                    "x/i $pc\n"
                    "echo ==stepi==\\n\n"
                    "reverse-stepi\n"
                    "print $pc < $call && $pc >= $call - 10\n"
                    "stepi\n"
                    "nexti\n"
                    "echo ==callee==\\n\n"
                    "reverse-stepi\n"
                    "x/i $pc\n"
                    "bt 2\n"
                    "echo ==nexti==\\n\n"
                    "stepi\n"
                    "reverse-nexti\n"
                    "print $pc == $call\n"
                    "echo ==earlier==\\n\n"
                    "reverse-continue\n"
                    "delete\n"
                    "echo ==end==\\n\n"
                    "continue\n"
                    "info registers\n"
                    "dump binary memory again.bin 0x10000000 0x10040000\n"
                    "kill\n");
  // The present: back in DrawHome after the call, before its next line.
  EXPECT_TRUE(Has(out["start"], "DrawTextLine(0, ROW_TITLE, \"Tandemo demo\", 1);")) << out["all"];
  // Back over the call as one line, in DrawHome all the time.
  EXPECT_TRUE(Has(out["next"], FillLine)) << out["all"];
  EXPECT_TRUE(Has(out["next"], "#0  DrawHome () at ")) << out["all"];
  EXPECT_FALSE(Has(out["next"], "ScreenFillRows (")) << out["all"];
  // One line back is the last line ScreenFillRows ran, with DrawHome its caller.
  EXPECT_TRUE(std::regex_search(
      out["step"], std::regex(R"(ScreenFillRows \(y0=0, y1=7, value=1\) at \S*screen\.c:\d+)")))
      << out["all"];
  EXPECT_TRUE(std::regex_search(out["step"], std::regex(R"(#1  0x[0-9a-f]+ in DrawHome \(\))")))
      << out["all"];
  // Out of it backwards: the call in DrawHome, on the JSR.
  EXPECT_TRUE(Has(out["finish"], FillLine)) << out["all"];
  EXPECT_TRUE(
      std::regex_search(out["finish"], std::regex(R"(=> 0x[0-9a-f]+ <DrawHome\+\d+>:\s+jsr )")))
      << out["all"];
  // One instruction back from the JSR: the one before it, same line.
  EXPECT_EQ(Printed(out["stepi"]), "1") << out["all"];
  // One instruction back from after the call is the callee's RTS, and GDB knows its caller
  // there; reverse-nexti takes the whole call back to the JSR.
  EXPECT_TRUE(std::regex_search(out["callee"], std::regex(R"(<ScreenFillRows\+\d+>:\s+rts)")))
      << out["all"];
  EXPECT_TRUE(std::regex_search(out["callee"], std::regex(R"(#1  0x[0-9a-f]+ in DrawHome \(\))")))
      << out["all"];
  EXPECT_EQ(Printed(out["nexti"]), "1") << out["all"];
  EXPECT_TRUE(Has(out["earlier"], "Breakpoint 1, DrawHome ()")) << out["all"];
  // Forward again to the present, with the registers and the RAM as they were.
  EXPECT_TRUE(Has(out["end"], "No more reverse-execution history")) << out["all"];
  EXPECT_EQ(Registers(out["end"]), Registers(out["present"])) << out["all"];
  EXPECT_NE(Registers(out["present"]), "") << out["all"];
  const std::string ram = FileText("present.bin");
  EXPECT_EQ(ram.size(), 256u * 1024) << out["all"];
  EXPECT_TRUE(ram == FileText("again.bin")) << "the RAM differs after going back and forward again";
}

// A system call is one instruction both ways: a step back from the instruction after its
// selector word lands on the TRAP, not in the trap dispatcher, unless steps enter traps.
TEST_F(GdbReverseFirmware, ASystemCallIsOneInstructionBackwardsAsForwards) {
  auto out = RunGdb(tandemo.port(),
                    "break HomeMain\n"
                    "continue\n"
                    "delete\n"
                    "while *(unsigned short *)$pc != 0x4e4f\n"
                    "  nexti\n"
                    "end\n"
                    "set $trap = $pc\n"
                    "echo ==forward==\\n\n"
                    "stepi\n"
                    "print $pc == $trap + 4\n"
                    "next\n"
                    "echo ==next==\\n\n"
                    "reverse-next\n"
                    "bt 1\n"
                    "next\n"
                    "echo ==after==\\n\n"
                    "reverse-stepi\n"
                    "print $pc == $trap + 4\n"
                    "echo ==stepi==\\n\n"
                    "reverse-stepi\n"
                    "x/i $pc\n"
                    "print $pc == $trap\n"
                    "stepi\n"
                    "echo ==nexti==\\n\n"
                    "reverse-nexti\n"
                    "print $pc == $trap\n"
                    "stepi\n"
                    "echo ==inside==\\n\n"
                    "break SystemCall\n"
                    "reverse-stepi\n"
                    "delete\n"
                    "continue\n"
                    "reverse-stepi\n"
                    "echo ==into==\\n\n"
                    "monitor step-into-traps on\n"
                    "reverse-stepi\n"
                    "kill\n");
  EXPECT_EQ(Printed(out["forward"]), "1") << out["all"];
  // Back over the line of the call, in the event loop.
  EXPECT_TRUE(Has(out["next"], "EvtGetEvent(&e, 1);")) << out["all"];
  EXPECT_TRUE(Has(out["next"], "#0  HomeMain () at ")) << out["all"];
  EXPECT_FALSE(Has(out["next"], "TrapDispatch")) << out["all"];
  EXPECT_EQ(Printed(out["after"]), "1") << out["all"];
  EXPECT_TRUE(Has(out["stepi"], "trap #15")) << out["all"];
  EXPECT_EQ(Printed(out["stepi"]), "1") << out["all"];
  EXPECT_EQ(Printed(out["nexti"]), "1") << out["all"];
  // A breakpoint inside the call stops the step back there, as it stops the step forward.
  EXPECT_TRUE(Has(out["inside"], "Breakpoint 2, SystemCall (")) << out["all"];
  // Stepping into traps, a step back goes into the dispatcher's last instruction.
  EXPECT_TRUE(Has(out["into"], "TrapDispatch () at ")) << out["all"];
  EXPECT_TRUE(Has(out["into"], "rte")) << out["all"];
}

}  // namespace
