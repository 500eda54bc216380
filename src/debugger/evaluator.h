// The expression evaluator: one command-line word to a 32-bit value.
#pragma once
#include <cstdint>

#include "debugger/debugger.h"

enum EvalError : int {
  EvalOk = 0,
  EvalSyntaxError = 1,
  EvalDivideByZero = 2,
  EvalUnknownVariable = 3,
  EvalOverflow = 4,
  EvalConstantTooLong = 5,
};

// Evaluates the expression at the start of `text`. Returns where it ended, or null on
// error; *error is 0 on success and the error number otherwise.
const char* Evaluate(Debugger& dbg, const char* text, uint32_t* value, int* error);

// Evaluates an address argument; on error prints "Error: invalid address" and returns false.
bool EvaluateAddress(Debugger& dbg, const char* text, uint32_t* address);
// The address argument when there is one (text not null), else the PC.
bool AddressArgumentOrPc(Debugger& dbg, const char* text, uint32_t* address);

// Binding strength of an operator character: 4 shifts, 3 and/or, 2 multiply/divide/
// remainder, 1 add/subtract, 0 not an operator.
int OperatorPrecedence(char c);

// Applies a binary operator. Returns 0 with *result set, or 2 for a division or remainder
// by zero. A character that is not an operator is reported and gives no result.
int DoOperation(Debugger& dbg, uint32_t left, uint32_t right, char op, uint32_t* result);

// Takes a fresh snapshot of the CPU registers into *snapshot and returns the place of the
// named register in it ("d0".."d7", "a0".."a7", "pc", "sp", optionally after a "."), or
// null for an unknown name.
uint32_t* LookupRegister(Debugger& dbg, RegisterSnapshot* snapshot, const char* name);

// Evaluates `text` into the register `reg` of `snapshot` and loads the snapshot into the CPU;
// on error prints "Error: invalid argument" and changes nothing.
void SetRegisterFromText(Debugger& dbg, RegisterSnapshot* snapshot, uint32_t* reg,
                         const char* text);
