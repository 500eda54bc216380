// The seeds of a monkey batch, written as ranges and lists ("1-5000", "7,19,23",
// "1-100,250"), and the share of them that one machine of several runs (--shard I/N).
//
// Operations: ParseSeedList, ParseShard, ShardOfSeeds, FormatSeedList.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The most seeds one batch takes (a range larger than this is refused, not allocated).
constexpr uint64_t MaxBatchSeeds = 10'000'000;

// The seeds `text` names, in its order, each once. False with the reason for empty text, a
// part that is not a seed or a range, a range that runs backwards or a seed named twice.
bool ParseSeedList(const std::string& text, std::vector<uint64_t>* seeds, std::string* error);

// "I/N": part I (0 .. N-1) of N. False with the reason otherwise.
bool ParseShard(const std::string& text, uint32_t* index, uint32_t* count, std::string* error);

// Part `index` of `count` nearly equal parts of `seeds`, in order; the parts together are
// `seeds`, and the first parts take one more when they do not come out even.
std::vector<uint64_t> ShardOfSeeds(const std::vector<uint64_t>& seeds, uint32_t index, uint32_t count);

// The seeds written back as ranges and lists, ascending ("1-3,7").
std::string FormatSeedList(std::vector<uint64_t> seeds);
