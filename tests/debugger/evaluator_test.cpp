// The expression evaluator: values, precedence, number bases and error numbers.
#include "debugger/evaluator.h"

#include "debugger_fixture.h"

namespace {

struct EvalCase {
  const char* text;
  int radix;
  uint32_t value;  // when error is 0
  int error;
};

class EvaluatorTest : public DebuggerTest {
 protected:
  void Check(const EvalCase& c) {
    dbg->radix = c.radix;
    uint32_t value = 0xDEADBEEF;
    int error = -1;
    const char* end = Evaluate(*dbg, c.text, &value, &error);
    EXPECT_EQ(error, c.error) << "'" << c.text << "' radix " << c.radix;
    if (c.error == 0) {
      EXPECT_NE(end, nullptr) << c.text;
      EXPECT_EQ(value, c.value) << "'" << c.text << "' radix " << c.radix;
    } else {
      EXPECT_EQ(end, nullptr) << c.text;
    }
  }
};

TEST_F(EvaluatorTest, OperatorsPrecedenceAndBases) {
  const EvalCase cases[] = {
      // four levels, loosest + and -, then * / \, then & |, then shifts
      {"1+2*3", 16, 7, 0},
      {"2*3+1", 16, 7, 0},
      {"1+6&3", 16, 3, 0},
      {"1<<4+1", 16, 17, 0},
      {"2*1|4", 16, 10, 0},
      {"8/2/2", 16, 2, 0},
      {"10-2-3", 10, 5, 0},
      {"7\\3", 16, 1, 0},
      {"-7/2", 16, uint32_t(-3), 0},
      {"-7\\2", 16, uint32_t(-1), 0},
      {"-1+2", 16, 1, 0},
      {"~0", 16, 0xFFFFFFFF, 0},
      {"-(1+2)*2", 10, uint32_t(-6), 0},
      {"(1+2)*3", 10, 9, 0},
      {"$ffffffff+1", 16, 0, 0},
      {"$10000*$10000", 16, 0, 0},
      {"1<<32", 16, 0, 0},
      {"1<<#31", 16, 0x80000000, 0},
      {"1<<31", 16, 0, 0},  // 31 is $31 here
      {"1<<-1", 10, 0x80000000, 0},
      {"-8>>1", 16, uint32_t(-4), 0},
      {"-8>>40", 16, uint32_t(-1), 0},
      {"$80000000/-1", 16, 0x80000000, 0},
      {"$80000000\\-1", 16, 0, 0},
      // numbers
      {"%101", 16, 5, 0},
      {"@17", 16, 15, 0},
      {"#10", 16, 10, 0},
      {"#10", 2, 10, 0},
      {"10", 16, 16, 0},
      {"0ff", 16, 255, 0},
      {"$ff", 10, 255, 0},
      {"$FfFf", 10, 0xFFFF, 0},
      {"101", 2, 5, 0},
      {"4294967295", 10, 0xFFFFFFFF, 0},
      {"$00000000ff", 16, 255, 0},
      {"'a'", 16, 0x61, 0},
      {"'ab'", 16, 0x6162, 0},
      {"'abc'", 16, 0x61626300, 0},
      {"'abcd'", 16, 0x61626364, 0},
      {"''''", 16, 0x27, 0},
      {"'a''b'", 16, 0x61276200, 0},
      {"'a'+1", 16, 0x62, 0},
      // where an expression may end
      {"5)", 16, 5, 0},
      {"5,6", 16, 5, 0},
      {"5(", 16, 5, 0},
  };
  for (const EvalCase& c : cases) Check(c);
}

TEST_F(EvaluatorTest, ErrorNumbers) {
  const EvalCase cases[] = {
      {"", 16, 0, EvalSyntaxError},
      {"1<2", 16, 0, EvalSyntaxError},
      {"1>", 16, 0, EvalSyntaxError},
      {"1+", 16, 0, EvalSyntaxError},
      {"(1+2", 16, 0, EvalSyntaxError},
      {"((((", 16, 0, EvalSyntaxError},
      {")", 16, 0, EvalSyntaxError},
      {"1x", 10, 0, EvalSyntaxError},
      {"12", 2, 0, EvalSyntaxError},
      {"#", 16, 0, EvalSyntaxError},
      {"%2", 16, 0, EvalSyntaxError},
      {"@8", 16, 0, EvalSyntaxError},
      {"''", 16, 0, EvalSyntaxError},
      {"'abc", 16, 0, EvalSyntaxError},     // no closing quote: bounded by the word
      {"'a''", 16, 0, EvalSyntaxError},
      {".d8", 16, 0, EvalSyntaxError},
      {".", 16, 0, EvalSyntaxError},
      {".d", 16, 0, EvalSyntaxError},
      {"*3", 16, 0, EvalSyntaxError},
      {"1/0", 16, 0, EvalDivideByZero},
      {"1\\0", 16, 0, EvalDivideByZero},
      {"1+(2/(1-1))", 16, 0, EvalDivideByZero},
      {"zz9", 16, 0, EvalUnknownVariable},
      {"ff", 16, 0, EvalUnknownVariable},   // in base 16 a word starting with a letter is a name
      {"$100000000", 16, 0, EvalOverflow},
      {"100000000", 16, 0, EvalOverflow},
      {"4294967296", 10, 0, EvalOverflow},
      {"#99999999999999999999", 16, 0, EvalOverflow},
      {"%111111111111111111111111111111111", 16, 0, EvalOverflow},
      {"'abcde'", 16, 0, EvalConstantTooLong},
  };
  for (const EvalCase& c : cases) Check(c);
}

TEST_F(EvaluatorTest, RegistersReadTheSnapshot) {
  FakeRegisters().d[0] = 0x11;
  FakeRegisters().d[7] = 0x77;
  FakeRegisters().a[3] = 0x300;
  FakeRegisters().a[7] = 0x7000;
  FakeRegisters().pc = 0x10C00100;
  const EvalCase cases[] = {
      {".d0", 16, 0x11, 0},         {".D0", 16, 0x11, 0},   {".d7+1", 16, 0x78, 0},
      {".a3", 16, 0x300, 0},        {".pc", 16, 0x10C00100, 0},
      {".PC", 16, 0x10C00100, 0},   {".Sp", 16, 0x7000, 0}, {".sp-.a7", 16, 0, 0},
  };
  for (const EvalCase& c : cases) Check(c);
}

TEST_F(EvaluatorTest, NamesAreSymbolsThenVariables) {
  const EvalCase cases[] = {
      {"_NumLines", 16, 15, 0},              // the variable's text '#15'
      {"_numlines*2", 16, 30, 0},            // case ignored
      {"SysAppLaunch", 16, 0x10C0C2BE, 0},   // a ROM symbol
      {"sysapplaunch+8", 16, 0x10C0C2C6, 0},
      {"_AppStartup", 10, 0x10C0C5E2, 0},
  };
  for (const EvalCase& c : cases) Check(c);
  SetVariable(*dbg, "bad", "1+");
  Check({"bad", 16, 0, EvalSyntaxError});   // the variable's own error
  // Only the first 50 characters of a name count.
  std::string long_name(50, 'q');
  SetVariable(*dbg, long_name.c_str(), "#7");
  Check({(long_name + "zzz").c_str(), 16, 7, 0});
}

TEST_F(EvaluatorTest, VariablesReferringToThemselvesEndWithAnError) {
  SetVariable(*dbg, "loop", "loop");
  Check({"loop", 16, 0, EvalSyntaxError});
  SetVariable(*dbg, "ping", "pong+1");
  SetVariable(*dbg, "pong", "ping+1");
  Check({"ping", 16, 0, EvalSyntaxError});
  EXPECT_EQ(dbg->evaluation_depth, 0);
}

TEST_F(EvaluatorTest, DeepNestingWithinALineIsEvaluated) {
  std::string deep = std::string(499, '(') + "1" + std::string(499, ')');
  Check({deep.c_str(), 16, 1, 0});
  std::string negations = std::string(998, '-') + "1";
  Check({negations.c_str(), 16, 1, 0});
}

TEST_F(EvaluatorTest, UnknownOperatorIsReportedWithoutResult) {
  uint32_t result = 99;
  EXPECT_EQ(DoOperation(*dbg, 1, 2, '^', &result), 0);
  EXPECT_EQ(result, 99u);
  EXPECT_EQ(output, "DoOperation: Operator error op = '^' lValue1 = 1 lValue2 = 2\n");
}

}  // namespace
