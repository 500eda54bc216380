// The debugger's variables: named texts, newest first.
#include <strings.h>

#include "control/problem_report.h"
#include "debugger/debugger.h"
#include "debugger/evaluator.h"

namespace {

// Exact match first, then a match that ignores letter case; the first in list order wins.
int FindVariable(const Debugger& dbg, const char* name) {
  for (size_t i = 0; i < dbg.variables.size(); ++i)
    if (dbg.variables[i].name == name) return int(i);
  for (size_t i = 0; i < dbg.variables.size(); ++i)
    if (strcasecmp(dbg.variables[i].name.c_str(), name) == 0) return int(i);
  return -1;
}

constexpr int NextVariableExhausted = -2;

}  // namespace

bool SetVariable(Debugger& dbg, const char* name, const char* value) {
  int i = FindVariable(dbg, name);
  if (!value) {
    if (i < 0) return false;
    dbg.variables.erase(dbg.variables.begin() + i);
    return true;
  }
  if (i >= 0) dbg.variables[size_t(i)].value = value;
  else dbg.variables.insert(dbg.variables.begin(), DebuggerVariable{name, value});
  return true;
}

const char* GetVariable(const Debugger& dbg, const char* name) {
  int i = FindVariable(dbg, name);
  return i < 0 ? nullptr : dbg.variables[size_t(i)].value.c_str();
}

bool RadixSupported(uint32_t radix) {
  return radix == 2 || radix == 8 || radix == 10 || radix == 16;
}

std::string NumberText(int radix, uint32_t value) {
  char text[40];
  switch (radix) {
    case 10:
      // A negative number is written as the negation of its magnitude ("-#5"), which the
      // evaluator reads back; "#-5" would be a syntax error.
      if (int32_t(value) < 0) std::snprintf(text, sizeof text, "-#%u", 0u - value);
      else std::snprintf(text, sizeof text, "#%u", value);
      break;
    case 8: std::snprintf(text, sizeof text, "@%o", value); break;
    case 2:
      text[0] = '%';
      for (int bit = 0; bit < 32; ++bit) text[1 + bit] = (value >> (31 - bit)) & 1 ? '1' : '0';
      text[33] = '\0';
      break;
    default:
      // Only the bases above are ever selected ("n" refuses others); hexadecimal is the
      // notation any other base falls back to.
      AssertMsg(radix == 16, "unsupported number base!");
      std::snprintf(text, sizeof text, "$%x", value);
      break;
  }
  return text;
}

void SetNumberVariable(Debugger& dbg, const char* name, uint32_t value) {
  SetVariable(dbg, name, NumberText(dbg.radix, value).c_str());
}

uint32_t EvaluateVariable(Debugger& dbg, const char* name, int* error) {
  const char* text = GetVariable(dbg, name);
  if (!text) {
    *error = EvalUnknownVariable;
    return 0;
  }
  // A copy: evaluating may not change the variable, but the text must outlive the call.
  std::string copy = text;
  uint32_t value = 0;
  Evaluate(dbg, copy.c_str(), &value, error);
  return *error ? 0 : value;
}

const DebuggerVariable* NextVariable(const Debugger& dbg, int* cursor) {
  if (*cursor == NextVariableExhausted) {
    AssertMsg(false, "Enumerating off the end of the list!");
    return nullptr;
  }
  int next = *cursor < 0 ? 0 : *cursor + 1;
  if (size_t(next) >= dbg.variables.size()) {
    *cursor = NextVariableExhausted;
    return nullptr;
  }
  *cursor = next;
  return &dbg.variables[size_t(next)];
}
