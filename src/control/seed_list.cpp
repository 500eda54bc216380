/*
 * Reads seed lists and shard choices from text, cuts a seed list into shares and writes seeds back
 * as text. Both parsers take their digits through one strict helper and write a message to the
 * error string only when they return false. A shard that parses has its index below its count,
 * which is what the cutting step requires; otherwise that step returns an empty list.
 */
#include "control/seed_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <unordered_set>

namespace {

bool ParseNumber(const std::string& text, uint64_t* out) {
  // The digit check comes first because strtoull alone would skip leading blanks and accept a
  // sign, turning "-1" into a huge value.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long n = std::strtoull(text.c_str(), &end, 10);
  if (errno == ERANGE || *end != '\0') return false;
  *out = n;
  return true;
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

// On failure the list may still hold seeds from earlier parts, so callers must go by the return
// value.
bool ParseSeedList(const std::string& text, std::vector<uint64_t>* seeds, std::string* error) {
  seeds->clear();
  if (Trimmed(text).empty()) {
    *error = "no seeds given";
    return false;
  }
  std::unordered_set<uint64_t> seen;
  size_t start = 0;
  // With <=, a trailing comma still yields one last empty part: "1," is refused.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string part = Trimmed(text.substr(start, comma - start));
    start = comma + 1;
    uint64_t first = 0, last = 0;
    const size_t dash = part.find('-');
    bool ok = dash == std::string::npos
                  ? ParseNumber(part, &first) && (last = first, true)
                  : ParseNumber(Trimmed(part.substr(0, dash)), &first) &&
                        ParseNumber(Trimmed(part.substr(dash + 1)), &last);
    if (!ok) {
      *error = "'" + part + "' is not a seed or a range of seeds (such as 7 or 1-5000)";
      return false;
    }
    if (last < first) {
      *error = "the range '" + part + "' runs backwards";
      return false;
    }
    // The difference is one less than the number of seeds, so exactly MaxBatchSeeds pass. Testing
    // it alone first keeps the sum from wrapping on a huge range.
    if (last - first >= MaxBatchSeeds || seeds->size() + (last - first) >= MaxBatchSeeds) {
      *error = "more than " + std::to_string(MaxBatchSeeds) + " seeds";
      return false;
    }
    // Leaving on equality lets a range end at the largest 64-bit value, where s <= last would
    // never turn false.
    for (uint64_t s = first;; ++s) {
      if (!seen.insert(s).second) {
        *error = "the seed " + std::to_string(s) + " is named twice";
        return false;
      }
      seeds->push_back(s);
      if (s == last) break;
    }
  }
  return true;
}

bool ParseShard(const std::string& text, uint32_t* index, uint32_t* count, std::string* error) {
  const size_t slash = text.find('/');
  uint64_t i = 0, n = 0;
  if (slash == std::string::npos || !ParseNumber(text.substr(0, slash), &i) ||
      !ParseNumber(text.substr(slash + 1), &n) || n == 0 || n > std::numeric_limits<uint32_t>::max() ||
      i >= n) {
    *error = "--shard wants I/N, part I (0 to N-1) of N parts, not '" + text + "'";
    return false;
  }
  *index = uint32_t(i);
  *count = uint32_t(n);
  return true;
}

std::vector<uint64_t> ShardOfSeeds(const std::vector<uint64_t>& seeds, uint32_t index, uint32_t count) {
  if (count == 0 || index >= count) return {};
  const size_t base = seeds.size() / count, extra = seeds.size() % count;
  // Ten seeds in three parts give base 3 and extra 1: the parts begin at 0, 4 and 7.
  const size_t begin = index * base + std::min<size_t>(index, extra);
  const size_t size = base + (index < extra ? 1 : 0);
  return std::vector<uint64_t>(seeds.begin() + long(begin), seeds.begin() + long(begin + size));
}

std::string FormatSeedList(std::vector<uint64_t> seeds) {
  std::sort(seeds.begin(), seeds.end());
  // A repeated seed would break a run, since each step must rise by exactly one.
  seeds.erase(std::unique(seeds.begin(), seeds.end()), seeds.end());
  std::string text;
  for (size_t i = 0; i < seeds.size();) {
    size_t j = i;
    while (j + 1 < seeds.size() && seeds[j + 1] == seeds[j] + 1) ++j;
    if (!text.empty()) text += ',';
    text += std::to_string(seeds[i]);
    if (j > i) {
      text += '-';
      text += std::to_string(seeds[j]);
    }
    i = j + 1;
  }
  return text;
}
