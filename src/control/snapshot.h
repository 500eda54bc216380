// Whole-machine snapshots: the CPU, every device of the register block, the input queues
// and the RAM in one file that names the ROM and RAM size it belongs to. The file is a
// magic word and a format version, then one section per module in a fixed order, each
// framed by a tag, a length and a CRC-32; numbers are stored least significant byte first.
// Every operation here is called only while the emulation thread waits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t SnapshotVersion = 2;

// The machine as a snapshot file's bytes.
std::vector<uint8_t> EncodeSnapshot();
// Checks all of `bytes` and only then puts the machine in the state they hold. On a
// refusal the machine is exactly as it was; false with the reason in *error.
bool ApplySnapshot(const std::vector<uint8_t>& bytes, std::string* error);

// The same through a file, written the crash-safe way. False with the reason in *error.
bool SaveSnapshot(const std::string& path, std::string* error);
bool LoadSnapshot(const std::string& path, std::string* error);
