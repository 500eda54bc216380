// The host's narrow interface to the device: memory by device address, exactly as the CPU
// sees it, the CPU register snapshot and the exception catch marks.
#pragma once
#include <cstdint>

#include "cpu/cpu.h"
#include "hardware/memory.h"

inline uint32_t DeviceGetLong(uint32_t a) { return BankFor(a).get_long(a); }
inline uint32_t DeviceGetWord(uint32_t a) { return BankFor(a).get_word(a); }
inline uint32_t DeviceGetByte(uint32_t a) { return BankFor(a).get_byte(a); }
inline void DevicePutLong(uint32_t a, uint32_t v) { BankFor(a).put_long(a, v); }
inline void DevicePutWord(uint32_t a, uint32_t v) { BankFor(a).put_word(a, v); }
inline void DevicePutByte(uint32_t a, uint32_t v) { BankFor(a).put_byte(a, v); }
inline uint16_t* DeviceTranslate(uint32_t a) { return BankFor(a).translate(a); }
inline bool DeviceCheckRange(uint32_t a, uint32_t size) { return BankFor(a).check_range(a, size); }
