/*
 * Evaluates the debugger's expressions to 32-bit values and offers the register and address
 * helpers built on them. Evaluate alternates between reading an operand and an operator, keeping
 * both on small stacks; EvaluateOperand handles numbers, constants, registers and names, and calls
 * back into Evaluate for parentheses. The parsing functions return the position after what they
 * read, or null with *error set. Names lead to symbols first and then to variables, whose text is
 * evaluated in turn, so the nesting depth is counted in the Debugger object that these calls
 * share.
 */
#include "debugger/evaluator.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <cstring>

#include "debugger/symbols.h"

namespace {

// Nested evaluations (parentheses, unary operators, variables naming other variables)
// deeper than this are a syntax error rather than a stack overflow.
constexpr int MaxEvaluationDepth = 1200;
// Names are looked up by their first 50 characters, though the whole name is consumed; two names
// differing only later are the same here.
constexpr size_t NameSignificant = 50;

// Counts one nesting level for as long as it lives, so that each early return also gives its level
// back.
struct DepthGuard {
  Debugger& dbg;
  explicit DepthGuard(Debugger& d) : dbg(d) { ++dbg.evaluation_depth; }
  ~DepthGuard() { --dbg.evaluation_depth; }
  bool TooDeep() const { return dbg.evaluation_depth > MaxEvaluationDepth; }
};

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameChar(char c) {
  return IsLetter(c) || IsDecimalDigit(c) || c == '$' || c == '.' || c == '?' || c == '@' ||
         c == '_';
}

// Expects a hexadecimal digit. Setting bit 0x20 folds upper case to lower: 'B' becomes 'b', giving
// 11.
int HexValue(char c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// Callers make sure that a digit is present; without one this would yield 0 rather than an error.
const char* ReadHex(const char* p, uint32_t* value, int* error) {
  uint32_t v = 0;
  bool first = true;
  while (IsHexDigit(*p)) {
    // Another digit shifts the top four bits out, so they must be empty: FFFFFFFF fits, a ninth
    // digit does not, and leading zeros are harmless.
    if (!first && v > 0x0FFFFFFFu) {
      *error = EvalOverflow;
      return nullptr;
    }
    v = (v << 4) | uint32_t(HexValue(*p));
    first = false;
    ++p;
  }
  *value = v;
  return p;
}

// Digits of a base up to 10: the characters from "0" up to, not including, "0" + base.
const char* ReadInBase(const char* p, uint32_t base, uint32_t* value, int* error) {
  if (base < 2 || base > 10) {  // no other base can be selected; refuse rather than divide by 0
    *error = EvalSyntaxError;
    return nullptr;
  }
  uint32_t v = 0;
  const char* start = p;
  while (*p >= '0' && uint32_t(*p - '0') < base) {
    uint32_t d = uint32_t(*p - '0');
    // Checks v * base + d before computing it. In base 10, 429496729 may be followed by 5 but not
    // by 6.
    if (v > (0xFFFFFFFFu - d) / base) {
      *error = EvalOverflow;
      return nullptr;
    }
    v = v * base + d;
    ++p;
  }
  // A prefix without a valid digit, such as "%2", ends here.
  if (p == start) {
    *error = EvalSyntaxError;
    return nullptr;
  }
  *value = v;
  return p;
}

// A character constant after its opening quote: big-endian packing, '' for one quote.
const char* ReadCharacterConstant(const char* p, uint32_t* value, int* error) {
  uint32_t v = 0;
  int count = 0;
  for (;;) {
    if (*p == '\0') {  // no closing quote before the end of the word
      *error = EvalSyntaxError;
      return nullptr;
    }
    if (*p == '\'') {
      if (p[1] != '\'') break;
      ++p;  // a doubled quote stands for one
    }
    if (++count > 4) {
      *error = EvalConstantTooLong;
      return nullptr;
    }
    v = (v << 8) | static_cast<unsigned char>(*p);
    ++p;
  }
  if (count == 0) {
    *error = EvalSyntaxError;
    return nullptr;
  }
  // Three characters are moved up to fill a long: 'abc' gives 0x61626300, whereas 'ab' gives
  // 0x6162.
  if (count == 3) v <<= 8;
  *value = v;
  return p + 1;
}

const char* EvaluateOperand(Debugger& dbg, const char* p, uint32_t* value, int* error) {
  DepthGuard guard(dbg);
  if (guard.TooDeep()) {
    *error = EvalSyntaxError;
    return nullptr;
  }
  char c = *p;
  // The sign applies to the next operand alone, before the binary operators: -1+3 is 2.
  if (c == '-' || c == '~') {
    uint32_t v = 0;
    const char* end = EvaluateOperand(dbg, p + 1, &v, error);
    if (!end) return nullptr;
    *value = c == '-' ? 0u - v : ~v;
    return end;
  }
  if (c == '(') {
    uint32_t v = 0;
    const char* end = Evaluate(dbg, p + 1, &v, error);
    if (!end) return nullptr;
    // The inner Evaluate also stops at a space, a comma or the end of the text, so the closing
    // parenthesis has to be checked here.
    if (*end != ')') {
      *error = EvalSyntaxError;
      return nullptr;
    }
    *value = v;
    return end + 1;
  }
  // In base 16 an unprefixed number must start with a decimal digit: "1f" is 31, but "ff" is
  // looked up as a name and the number is written "$ff".
  if ((c == '$' && IsHexDigit(p[1])) || (IsDecimalDigit(c) && dbg.radix == 16))
    return ReadHex(c == '$' ? p + 1 : p, value, error);
  if (c == '#') return ReadInBase(p + 1, 10, value, error);
  if (c == '%') return ReadInBase(p + 1, 2, value, error);
  if (c == '@') return ReadInBase(p + 1, 8, value, error);
  if (IsDecimalDigit(c)) return ReadInBase(p, uint32_t(dbg.radix), value, error);
  if (c == '\'') return ReadCharacterConstant(p + 1, value, error);
  if (c == '.') {
    RegisterSnapshot snapshot;
    uint32_t* reg = LookupRegister(dbg, &snapshot, p);
    if (!reg) {
      *error = EvalSyntaxError;
      return nullptr;
    }
    *value = *reg;
    // Skips the dot and two characters. Anything wrong behind them, as in ".d0x", is rejected by
    // Evaluate.
    return p + 3;
  }
  if (IsLetter(c) || c == '$' || c == '?' || c == '_') {
    const char* end = p;
    while (IsNameChar(*end)) ++end;
    std::string name(p, std::min(size_t(end - p), NameSignificant));
    uint32_t v = FindSymbolValue(dbg, name.c_str());
    // Zero means that no symbol was found, so a symbol whose value is 0 also gives way to a
    // variable.
    if (v == 0) {
      v = EvaluateVariable(dbg, name.c_str(), error);
      if (*error) return nullptr;
    }
    *value = v;
    return end;
  }
  *error = EvalSyntaxError;
  return nullptr;
}

}  // namespace

// Shifts bind tightest and sums loosest, unlike in C: 2+3&1 is 2+(3&1) = 3. Zero marks a character
// that is no operator and ends the expression.
int OperatorPrecedence(char c) {
  switch (c) {
    case '<': case '>': return 4;
    case '&': case '|': return 3;
    case '*': case '/': case '\\': return 2;
    case '+': case '-': return 1;
    default: return 0;
  }
}

int DoOperation(Debugger& dbg, uint32_t left, uint32_t right, char op, uint32_t* result) {
  // Division, remainder and right shift are signed: -7/2 is -3 and -7\2 is -1.
  const int32_t l = int32_t(left), r = int32_t(right);
  switch (op) {
    case '+': *result = left + right; return EvalOk;
    case '-': *result = left - right; return EvalOk;
    case '*': *result = left * right; return EvalOk;
    case '/':
    case '\\':
      if (right == 0) return EvalDivideByZero;
      // The one quotient that does not fit: -2147483648 / -1 wraps to itself, remainder 0.
      if (l == INT32_MIN && r == -1) *result = op == '/' ? left : 0;
      else *result = uint32_t(op == '/' ? l / r : l % r);
      return EvalOk;
    case '&': *result = left & right; return EvalOk;
    case '|': *result = left | right; return EvalOk;
    // C++ leaves shifts by 32 or more undefined, so larger counts give 0 and the mask keeps
    // negative ones in range.
    case '<': *result = r <= 31 ? left << (right & 31) : 0; return EvalOk;
    // Counts above 31 act like 31, leaving just copies of the sign: 0 or -1.
    case '>': *result = uint32_t(l >> (r <= 31 ? (right & 31) : 31)); return EvalOk;
    default:
      DebuggerPrint(dbg, "DoOperation: Operator error op = '%c' lValue1 = %d lValue2 = %d\n",
                    op, l, r);
      return EvalOk;
  }
}

const char* Evaluate(Debugger& dbg, const char* text, uint32_t* value, int* error) {
  // Operators on the stack have strictly increasing precedence: at most four operators
  // and five values.
  uint32_t values[5];
  char ops[4];
  int nvalues = 0, nops = 0;
  *error = EvalOk;
  const char* p = text;
  for (;;) {
    uint32_t operand = 0;
    p = EvaluateOperand(dbg, p, &operand, error);
    if (!p) return nullptr;
    values[nvalues++] = operand;
    char op = *p;
    // Shift operators are written doubled; a single '<' or '>' is an error.
    if ((op == '<' || op == '>') && p[1] != op) {
      *error = EvalSyntaxError;
      return nullptr;
    }
    int precedence = OperatorPrecedence(op);
    // Applies waiting operators that bind at least as tightly as the new one. In 2+3*4 the '+'
    // waits until the end, giving 14; equal precedence works from the left, so 10-3-2 is 5. At the
    // end, precedence 0 empties the stack.
    while (nops > 0 && OperatorPrecedence(ops[nops - 1]) >= precedence) {
      uint32_t right = values[--nvalues];
      uint32_t left = values[--nvalues];
      uint32_t result = 0;
      if (int e = DoOperation(dbg, left, right, ops[--nops], &result)) {
        *error = e;
        return nullptr;
      }
      values[nvalues++] = result;
    }
    if (precedence == 0) break;
    ops[nops++] = op;
    p += (op == '<' || op == '>') ? 2 : 1;
  }
  char end = *p;
  // Stopping at these characters lets the caller go on from the returned position; *value is
  // written only after this check.
  if (end != '\0' && end != '(' && end != ')' && end != ',' &&
      !std::isspace(static_cast<unsigned char>(end))) {
    *error = EvalSyntaxError;
    return nullptr;
  }
  *value = values[0];
  return p;
}

// Fills the caller's snapshot and returns a pointer into it, so the result is valid only as long
// as that snapshot. The dot is optional, case is ignored, and "sp" means a7.
uint32_t* LookupRegister(Debugger& dbg, RegisterSnapshot* snapshot, const char* name) {
  *snapshot = RegisterSnapshot{};
  dbg.get_registers(snapshot);
  if (*name == '.') ++name;
  char kind = char(std::tolower(static_cast<unsigned char>(name[0])));
  // An empty name must stop here, before the second character is read beyond its end.
  if (kind == '\0') return nullptr;
  char second = name[1];
  if ((kind == 'd' || kind == 'a') && second >= '0' && second <= '7')
    return kind == 'd' ? &snapshot->d[second - '0'] : &snapshot->a[second - '0'];
  char lower = char(std::tolower(static_cast<unsigned char>(second)));
  if (kind == 'p' && lower == 'c') return &snapshot->pc;
  if (kind == 's' && lower == 'p') return &snapshot->a[7];
  return nullptr;
}

// On failure *address keeps its old value. Text after the expression's end is not examined.
bool EvaluateAddress(Debugger& dbg, const char* text, uint32_t* address) {
  int error = 0;
  Evaluate(dbg, text, address, &error);
  if (error) DebuggerPrint(dbg, "Error: invalid address\n");
  return error == 0;
}

bool AddressArgumentOrPc(Debugger& dbg, const char* text, uint32_t* address) {
  if (text) return EvaluateAddress(dbg, text, address);
  RegisterSnapshot snapshot{};
  dbg.get_registers(&snapshot);
  *address = snapshot.pc;
  return true;
}

// reg must point into *snapshot, as LookupRegister returns it, because the whole snapshot is
// written back to change one register. A failed evaluation leaves both the snapshot and the CPU as
// they were.
void SetRegisterFromText(Debugger& dbg, RegisterSnapshot* snapshot, uint32_t* reg,
                         const char* text) {
  uint32_t value = 0;
  int error = 0;
  Evaluate(dbg, text, &value, &error);
  if (error) {
    DebuggerPrint(dbg, "Error: invalid argument \"%s\"\n", text);
    return;
  }
  *reg = value;
  dbg.set_registers(snapshot);
}
