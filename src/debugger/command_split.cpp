// Splitting a command line into words: white space separates words, double quotes group,
// backslashes escape double quotes.
#include "debugger/debugger.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

SplitResult SplitCommandLine(const char* line, CommandWords* words) {
  for (const char*& w : words->word) w = nullptr;
  words->count = 0;
  char* out = words->text;
  char* const out_end = words->text + sizeof words->text;
  const char* p = line;
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (*p == '\0') break;
    if (words->count == MaxWords - 1) return SplitTooManyWords;
    // A word of the rest of the line can never be longer than the rest itself, so a line
    // within the limit always fits; the check guards the buffer whatever the caller passes.
    words->word[words->count++] = out;
    bool quoting = false;
    while (*p != '\0' && (quoting || !IsBlank(*p))) {
      if (out_end - out < 2) return SplitTooLong;
      if (*p == '\\') {
        const char* run = p;
        while (*p == '\\') ++p;
        size_t backslashes = size_t(p - run);
        if (*p != '"') {
          // Backslashes not followed by a quote are copied unchanged.
          if (size_t(out_end - out) <= backslashes) return SplitTooLong;
          for (size_t i = 0; i < backslashes; ++i) *out++ = '\\';
          continue;
        }
        if (size_t(out_end - out) <= backslashes / 2 + 1) return SplitTooLong;
        for (size_t i = 0; i < backslashes / 2; ++i) *out++ = '\\';
        if (backslashes % 2) *out++ = '"';  // an escaped quote is a literal one
        else quoting = !quoting;
        ++p;
        continue;
      }
      if (*p == '"') {
        if (quoting && p[1] == '"') {
          // Inside quotes, two quotes give one literal quote and end the quoting.
          *out++ = '"';
          p += 2;
          quoting = false;
          continue;
        }
        quoting = !quoting;
        ++p;
        continue;
      }
      *out++ = *p++;
    }
    *out++ = '\0';
  }
  return SplitOk;
}
