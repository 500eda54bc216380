// The handler family: one template, specialised by mnemonic, size, condition and the
// addressing mode and register field of each operand (the key the instruction
// descriptions give every dispatched opcode). The generated handler lists instantiate it
// once per distinct key.
#pragma once
#include <cstdint>

#include "cpu/cycle_timing.h"
#include "cpu/handlers/operands.h"
#include "cpu/handlers/semantics.h"

namespace ops {

// Runs the instruction and gives the cycles it took beyond InstructionCycles (the
// data-dependent part: a taken branch, a shift count, the bits of a multiplier, ...).
template <int Mn, int Sz, int Cond, int Sm, int Sf, int Dm, int Df>
inline int32_t Run(uint32_t op, uint16_t*& pc) {
  // Operand sizes for the access: the move to CCR reads a word; bit operations on memory
  // a byte; the rest use the instruction's size.
  constexpr int S = Sz == SizeNone ? SizeLong : Sz;
  // The key's own count, from which the data-dependent totals below are told apart.
  constexpr int32_t Cycles = InstructionCycles<Mn, Sz, Cond, Sm, Sf, Dm, Df>();
  // A privileged instruction in user mode takes the privilege violation instead.
  constexpr int32_t Privileged = ExceptionCycles::Illegal - Cycles;

  // ---- Two-operand arithmetic and logic: source, then destination read-modify-write.
  if constexpr (Mn == MnOr || Mn == MnAnd || Mn == MnEor || Mn == MnAdd || Mn == MnSub) {
    Operand<Sm, S, Sf> src(op);
    uint32_t s = src.Fetch(pc);
    Operand<Dm, S, Df> dst(op);
    dst.Locate(pc);
    uint32_t d = dst.Read();
    uint32_t r;
    if constexpr (Mn == MnOr) { r = d | s; LogicFlags<S>(r); }
    else if constexpr (Mn == MnAnd) { r = d & s; LogicFlags<S>(r); }
    else if constexpr (Mn == MnEor) { r = d ^ s; LogicFlags<S>(r); }
    else if constexpr (Mn == MnAdd) r = AddWithFlags<S>(d, s);
    else r = SubWithFlags<S>(d, s);
    dst.Write(r);
  } else if constexpr (Mn == MnAdda || Mn == MnSuba) {
    Operand<Sm, S, Sf> src(op);
    uint32_t s = src.Fetch(pc);
    if constexpr (Sm != ImmQuick) s = SignExtend<S>(s);
    uint32_t& a = RegisterFile().a[FieldValue<Df>(op)];
    a = Mn == MnAdda ? a + s : a - s;
  } else if constexpr (Mn == MnAddx || Mn == MnSubx || Mn == MnAbcd || Mn == MnSbcd) {
    // The forms with X: binary at the instruction's size, decimal on bytes.
    constexpr bool Decimal = Mn == MnAbcd || Mn == MnSbcd;
    constexpr int E = Decimal ? int(SizeByte) : S;
    Operand<Sm, E, Sf> src(op);
    uint32_t s = src.Fetch(pc);
    Operand<Dm, E, Df> dst(op);
    dst.Locate(pc);
    uint32_t d = dst.Read();
    if constexpr (Mn == MnAddx) dst.Write(AddExtended<E>(d, s));
    else if constexpr (Mn == MnSubx) dst.Write(SubExtended<E>(d, s));
    else if constexpr (Mn == MnAbcd) dst.Write(AddDecimal(d, s));
    else dst.Write(SubDecimal(d, s));
  } else if constexpr (Mn == MnCmp || Mn == MnCmpm) {
    Operand<Sm, S, Sf> src(op);
    uint32_t s = src.Fetch(pc);
    Operand<Dm, S, Df> dst(op);
    CompareFlags<S>(dst.Fetch(pc), s);
  } else if constexpr (Mn == MnCmpa) {
    Operand<Sm, S, Sf> src(op);
    uint32_t s = SignExtend<S>(src.Fetch(pc));
    CompareFlags<SizeLong>(RegisterFile().a[FieldValue<Df>(op)], s);

  // ---- One-operand read-modify-write forms (the operand is the source of the key).
  } else if constexpr (Mn == MnNeg || Mn == MnNegx || Mn == MnNot || Mn == MnNbcd) {
    Operand<Sm, S, Sf> o(op);
    o.Locate(pc);
    uint32_t v = o.Read();
    if constexpr (Mn == MnNeg) o.Write(Negate<S>(v));
    else if constexpr (Mn == MnNegx) o.Write(NegateExtended<S>(v));
    else if constexpr (Mn == MnNot) { uint32_t r = ~v & Mask<S>; LogicFlags<S>(r); o.Write(r); }
    else o.Write(NegateDecimal(v));
  } else if constexpr (Mn == MnClr) {
    Operand<Sm, S, Sf> o(op);
    o.Locate(pc);
    o.Write(0);
    LogicFlags<S>(0);
  } else if constexpr (Mn == MnTst) {
    Operand<Sm, S, Sf> o(op);
    LogicFlags<S>(o.Fetch(pc));
  } else if constexpr (Mn == MnScc) {
    Operand<Sm, SizeByte, Sf> o(op);
    o.Locate(pc);
    bool holds = ConditionHolds<Cond>();
    o.Write(holds ? 0xFF : 0x00);
    if constexpr (Sm == Dreg) return holds ? CycleTiming::SetTrueRegister - Cycles : 0;
  } else if constexpr (Mn == MnMoveFromSr) {
    Operand<Sm, SizeWord, Sf> o(op);
    o.Locate(pc);
    o.Write(MakeSr());
  } else if constexpr (Mn >= MnAsrMem && Mn <= MnRoxrMem) {
    Operand<Sm, SizeWord, Sf> o(op);
    o.Locate(pc);
    o.Write(Shift<Mn - MnAsrMem + MnAsr, SizeWord>(o.Read(), 1));

  // ---- Bit operations: bit number from a data register or an immediate word.
  } else if constexpr (Mn == MnBtst || Mn == MnBchg || Mn == MnBclr || Mn == MnBset) {
    Operand<Sm, SizeWord, Sf> number(op);
    uint32_t bit = number.Fetch(pc) & (Sz == SizeLong ? 31 : 7);
    Operand<Dm, S, Df> dst(op);
    dst.Locate(pc);
    uint32_t v = dst.Read();
    uint32_t m = 1u << bit;
    SetFlagZ((v & m) == 0);
    if constexpr (Mn == MnBchg) dst.Write(v ^ m);
    else if constexpr (Mn == MnBclr) dst.Write(v & ~m);
    else if constexpr (Mn == MnBset) dst.Write(v | m);
    // Changing a bit of the register's upper half takes 2 cycles more.
    if constexpr (Mn != MnBtst && Dm == Dreg) return int32_t(bit >> 4) * 2;

  // ---- Data movement.
  } else if constexpr (Mn == MnMove) {
    Operand<Sm, S, Sf> src(op);
    uint32_t v = src.Fetch(pc);
    if constexpr (Sm == ImmQuick) v = SignExtend<SizeByte>(v);  // MOVEQ
    Operand<Dm, S, Df> dst(op);
    dst.Locate(pc);
    LogicFlags<S>(v);
    dst.Write(v);
  } else if constexpr (Mn == MnMovea) {
    Operand<Sm, S, Sf> src(op);
    RegisterFile().a[FieldValue<Df>(op)] = SignExtend<S>(src.Fetch(pc));
  } else if constexpr (Mn == MnLea) {
    Operand<Sm, SizeLong, Sf> src(op);
    src.Locate(pc);
    RegisterFile().a[FieldValue<Df>(op)] = src.address;
  } else if constexpr (Mn == MnPea) {
    Operand<Sm, SizeLong, Sf> src(op);
    src.Locate(pc);
    PushLong(src.address);
  } else if constexpr (Mn == MnSwap) {
    uint32_t& d = RegisterFile().d[FieldValue<Sf>(op)];
    d = (d >> 16) | (d << 16);
    LogicFlags<SizeLong>(d);
  } else if constexpr (Mn == MnExt) {
    uint32_t r = FieldValue<Sf>(op);
    if constexpr (Sz == SizeWord) {
      uint32_t v = SignExtend<SizeByte>(RegisterFile().d[r]) & 0xFFFF;
      WriteDataRegister<SizeWord>(r, v);
      LogicFlags<SizeWord>(v);
    } else {
      RegisterFile().d[r] = SignExtend<SizeWord>(RegisterFile().d[r]);
      LogicFlags<SizeLong>(RegisterFile().d[r]);
    }
  } else if constexpr (Mn == MnExg) {
    uint32_t& x = Sm == Dreg ? RegisterFile().d[FieldValue<Sf>(op)] : RegisterFile().a[FieldValue<Sf>(op)];
    uint32_t& y = Dm == Dreg ? RegisterFile().d[FieldValue<Df>(op)] : RegisterFile().a[FieldValue<Df>(op)];
    uint32_t t = x;
    x = y;
    y = t;
  } else if constexpr (Mn == MnMovepMemToReg) {
    Operand<Sm, S, Sf> src(op);
    src.Locate(pc);
    uint32_t a = src.address;
    uint32_t r = FieldValue<Df>(op);
    if constexpr (Sz == SizeWord)
      WriteDataRegister<SizeWord>(r, (ReadByte(a) << 8) | ReadByte(a + 2));
    else
      RegisterFile().d[r] = (ReadByte(a) << 24) | (ReadByte(a + 2) << 16) | (ReadByte(a + 4) << 8) | ReadByte(a + 6);
  } else if constexpr (Mn == MnMovepRegToMem) {
    uint32_t v = RegisterFile().d[FieldValue<Sf>(op)];
    Operand<Dm, S, Df> dst(op);
    dst.Locate(pc);
    uint32_t a = dst.address;
    if constexpr (Sz == SizeWord) {
      WriteByte(a, v >> 8);
      WriteByte(a + 2, v);
    } else {
      WriteByte(a, v >> 24);
      WriteByte(a + 2, v >> 16);
      WriteByte(a + 4, v >> 8);
      WriteByte(a + 6, v);
    }
  } else if constexpr (Mn == MnMovemRegToMem) {
    uint32_t mask = FetchWord(pc);
    if constexpr (Dm == Apdi) {
      return CycleTiming::MovemCycles(MoveRegistersToPredecrement<S>(mask, FieldValue<Df>(op)));
    } else {
      Operand<Dm == Aipi ? Aind : Dm, S, Df> dst(op);  // (An)+ stores as (An)
      dst.Locate(pc);
      return CycleTiming::MovemCycles(MoveRegistersToMemory<S>(mask, dst.address) - dst.address);
    }
  } else if constexpr (Mn == MnMovemMemToReg) {
    uint32_t mask = FetchWord(pc);
    if constexpr (Dm == Aipi) {
      uint32_t r = FieldValue<Df>(op);
      uint32_t start = RegisterFile().a[r];
      uint32_t end = MoveMemoryToRegisters<S>(mask, start);
      RegisterFile().a[r] = end;
      return CycleTiming::MovemCycles(end - start);
    } else {
      Operand<Dm == Apdi ? Aind : Dm, S, Df> src(op);  // -(An) loads as (An)
      src.Locate(pc);
      return CycleTiming::MovemCycles(MoveMemoryToRegisters<S>(mask, src.address) - src.address);
    }

  // ---- Multiply and divide (word source, data register destination).
  } else if constexpr (Mn == MnMulu || Mn == MnMuls || Mn == MnDivu || Mn == MnDivs) {
    Operand<Sm, SizeWord, Sf> src(op);
    uint32_t s = src.Fetch(pc);
    uint32_t r = FieldValue<Df>(op);
    if constexpr (Mn == MnMulu) {
      MultiplyUnsigned(r, s);
      return CycleTiming::MultiplyUnsignedCycles(s);
    } else if constexpr (Mn == MnMuls) {
      MultiplySigned(r, s);
      return CycleTiming::MultiplySignedCycles(s);
    } else {
      uint32_t dividend = RegisterFile().d[r];
      if constexpr (Mn == MnDivu) {
        DivideUnsigned(r, s);
        return CycleTiming::DivideUnsignedCycles(dividend, s) - MinInstructionCycles;
      } else {
        DivideSigned(r, s);
        return CycleTiming::DivideSignedCycles(dividend, s) - MinInstructionCycles;
      }
    }

  // ---- Register shifts and rotates: count from the quick field or a data register.
  } else if constexpr (Mn >= MnAsr && Mn <= MnRoxr) {
    uint32_t count;
    if constexpr (Sm == ImmQuick) count = FieldValue<Sf>(op);
    else count = RegisterFile().d[FieldValue<Sf>(op)] & 63;
    uint32_t r = FieldValue<Df>(op);
    WriteDataRegister<S>(r, Shift<Mn, S>(RegisterFile().d[r] & Mask<S>, count));
    return CycleTiming::ShiftCycles(count);

  // ---- Program control.
  } else if constexpr (Mn == MnBcc || Mn == MnBsr) {
    uint16_t* from = pc;
    int32_t displacement;
    if constexpr (Sm == ImmWord) displacement = int16_t(FetchWord(pc));
    else displacement = int32_t(FieldValue<Sf>(op));
    if constexpr (Mn == MnBsr) {
      PushLong(PcOf(pc));
      BranchBy(pc, from, displacement);
    } else if (ConditionHolds<Cond>()) {
      BranchBy(pc, from, displacement);
      return CycleTiming::BranchTaken - Cycles;
    }
  } else if constexpr (Mn == MnDbcc) {
    uint16_t* from = pc;
    int32_t displacement = int16_t(FetchWord(pc));
    if (ConditionHolds<Cond>()) return CycleTiming::DecrementBranchTrue - Cycles;
    uint32_t& d = RegisterFile().d[FieldValue<Sf>(op)];
    uint32_t low = d & 0xFFFF;
    d = (d & 0xFFFF0000u) | ((low - 1) & 0xFFFF);
    if (low == 0) return CycleTiming::DecrementBranchExpired - Cycles;
    BranchBy(pc, from, displacement);
  } else if constexpr (Mn == MnJmp || Mn == MnJsr) {
    Operand<Sm, SizeLong, Sf> target(op);
    target.Locate(pc);
    if constexpr (Mn == MnJsr) PushLong(PcOf(pc));
    JumpTo(pc, target.address);
  } else if constexpr (Mn == MnRts) {
    JumpTo(pc, PopLong());
  } else if constexpr (Mn == MnRtr) {
    MakeSr();
    uint32_t ccr = ReadWord(Regs.a[7]);
    Regs.a[7] += 2;
    uint32_t target = PopLong();
    Regs.sr = uint16_t((Regs.sr & 0xFF00) | (ccr & 0xFF));
    SetPc(target);
    MakeFromSr();
  } else if constexpr (Mn == MnRte) {
    if (PrivilegeViolation()) return Privileged;
    uint32_t sr = ReadWord(Regs.a[7]);
    Regs.a[7] += 2;
    uint32_t target = PopLong();
    Regs.sr = uint16_t(sr);
    SetPc(target);
    MakeFromSr();
  } else if constexpr (Mn == MnRtd || Mn == MnNop) {
    // Nothing: a one-word instruction.
  } else if constexpr (Mn == MnTrap) {
    RaiseException(32 + int(FieldValue<Sf>(op)));
  } else if constexpr (Mn == MnTrapv) {
    if (FlagV()) {
      RaiseException(7);
      return ExceptionCycles::Trap - Cycles;
    }
  } else if constexpr (Mn == MnChk) {
    Operand<Sm, SizeWord, Sf> src(op);
    int32_t bound = int16_t(src.Fetch(pc));
    int32_t v = int16_t(RegisterFile().d[FieldValue<Df>(op)]);
    // Above the bound traps sooner than below zero.
    if (v < 0) {
      SetFlagN(true);
      RaiseException(6);
      return (v > bound ? CycleTiming::ChkTrapAbove : CycleTiming::ChkTrapNegative) - CycleTiming::Chk;
    } else if (v > bound) {
      SetFlagN(false);
      RaiseException(6);
      return CycleTiming::ChkTrapAbove - CycleTiming::Chk;
    }
  } else if constexpr (Mn == MnLink) {
    uint32_t r = FieldValue<Sf>(op);
    int32_t displacement = int16_t(FetchWord(pc));
    Regs.a[7] -= 4;
    WriteLong(Regs.a[7], RegisterFile().a[r]);
    RegisterFile().a[r] = Regs.a[7];
    Regs.a[7] += uint32_t(displacement);
  } else if constexpr (Mn == MnUnlk) {
    uint32_t r = FieldValue<Sf>(op);
    Regs.a[7] = RegisterFile().a[r];
    uint32_t v = ReadLong(Regs.a[7]);
    Regs.a[7] += 4;
    RegisterFile().a[r] = v;

  // ---- The status register and system state.
  } else if constexpr (Mn == MnOrSr || Mn == MnAndSr || Mn == MnEorSr) {
    if constexpr (Sz == SizeWord) {
      if (PrivilegeViolation()) return Privileged;
    }
    uint32_t imm = FetchWord(pc);
    if constexpr (Sz == SizeByte) {  // the condition code register only
      if constexpr (Mn == MnOrSr) imm &= 0xFF;
      else if constexpr (Mn == MnAndSr) imm |= 0xFF00;
      else imm &= 0xFF;
    }
    uint32_t sr = MakeSr();
    if constexpr (Mn == MnOrSr) sr |= imm;
    else if constexpr (Mn == MnAndSr) sr &= imm;
    else sr ^= imm;
    Regs.sr = uint16_t(sr);
    MakeFromSr();
  } else if constexpr (Mn == MnMoveToSr) {
    if constexpr (Sz == SizeWord) {
      if (PrivilegeViolation()) return Privileged;
    }
    Operand<Sm, SizeWord, Sf> src(op);
    uint32_t v = src.Fetch(pc);
    if constexpr (Sz == SizeByte) {
      Regs.sr = uint16_t((MakeSr() & 0xFF00) | (v & 0xFF));
    } else {
      Regs.sr = uint16_t(v);
    }
    MakeFromSr();
  } else if constexpr (Mn == MnMoveToUsp) {
    if (PrivilegeViolation()) return Privileged;
    Regs.other_sp = RegisterFile().a[FieldValue<Sf>(op)];
  } else if constexpr (Mn == MnMoveFromUsp) {
    if (PrivilegeViolation()) return Privileged;
    RegisterFile().a[FieldValue<Sf>(op)] = Regs.other_sp;
  } else if constexpr (Mn == MnStop) {
    if (PrivilegeViolation()) return Privileged;
    Regs.sr = uint16_t(FetchWord(pc));
    MakeFromSr();
    RaiseSpecialFlags(FlagStop);
    Regs.stopped = 1;
  } else if constexpr (Mn == MnReset) {
    if (PrivilegeViolation()) return Privileged;
    // The chip's reset clears SpecialFlags; a single step in progress still ends after
    // this instruction.
    uint32_t step = SpecialFlags.load() & FlagBreak;
    CpuLinks.hardware_reset();
    RaiseSpecialFlags(step);
  } else {
    static_assert(Mn < 0, "no semantics for this mnemonic");
  }
  return 0;
}

// The instructions whose work reads or moves the PC through Regs.pc_ptr (SetPc, GetPc,
// the privilege check) or raises an exception: their handlers use it as the instruction
// stream's cursor. The rest keep the cursor in a local; jumps and branches move it
// themselves.
constexpr bool UsesPcPointer(int mn) {
  switch (mn) {
    case MnRtr: case MnRte: case MnTrap: case MnTrapv: case MnChk: case MnOrSr: case MnAndSr:
    case MnEorSr: case MnMoveToSr: case MnMoveToUsp: case MnMoveFromUsp: case MnStop:
    case MnReset:
      return true;
    default:
      return false;
  }
}

// The handler of one key: the instruction, then the next (see NextInstruction).
template <int Mn, int Sz, int Cond, int Sm, int Sf, int Dm, int Df>
void Execute(uint32_t op, uint16_t* start) {
  constexpr int32_t cycles = InstructionCycles<Mn, Sz, Cond, Sm, Sf, Dm, Df>();
  static_assert(cycles >= MinInstructionCycles);
  if constexpr (UsesPcPointer(Mn)) {
    Regs.pc_ptr = start + 1;
    int32_t extra = Run<Mn, Sz, Cond, Sm, Sf, Dm, Df>(op, Regs.pc_ptr);
    RestartIfCaught(start, cycles + extra);
    return NextInstruction(Regs.pc_ptr, cycles + extra);
  } else {
    uint16_t* pc = start + 1;
    int32_t extra = Run<Mn, Sz, Cond, Sm, Sf, Dm, Df>(op, pc);
    return NextInstruction(pc, cycles + extra);
  }
}

}  // namespace ops
