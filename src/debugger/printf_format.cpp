/*
 * Formats 32-bit values by copying plain text and rebuilding each conversion from checked parts,
 * so that snprintf sees only specifications made here. Flags, width, precision, length letters and
 * conversion are read in that order, the value is narrowed to the length asked for, and the result
 * is appended to the output. The limit on width and precision also bounds the text buffer. On
 * failure the output may already hold the text before the bad conversion.
 */
#include "debugger/printf_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool ReadField(const char*& p, int* value) {
  long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p - '0');
    // Checked at each digit, so a long row of digits cannot overflow v. No digits at all give 0,
    // which makes "%.d" a precision of 0.
    if (v > PrintfMaxField) return false;
    ++p;
  }
  *value = int(v);
  return true;
}

}  // namespace

bool FormatIntegers(const char* format, const uint32_t* values, int count, std::string* out,
                    std::string* error) {
  out->clear();
  int next = 0;
  for (const char* p = format; *p;) {
    if (*p != '%') {
      out->push_back(*p++);
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out->push_back('%');
      ++p;
      continue;
    }
    std::string flags;
    while (*p && std::strchr("-+ #0", *p)) flags.push_back(*p++);
    int width = -1, precision = -1;
    bool ok = true;
    // A leading zero was already taken as a flag: "%08x" comes here with the flag 0 and width 8.
    if (*p >= '0' && *p <= '9') ok = ReadField(p, &width);
    if (ok && *p == '.') {
      ++p;
      ok = ReadField(p, &precision);
    }
    if (!ok) {
      *error = "field width or precision above " + std::to_string(PrintfMaxField) +
               " in \"" + std::string(start, p) + "\"";
      return false;
    }
    int length = 0;  // -2 hh, -1 h, 0 none, 1 l, 2 ll
    // The comma expressions step over the letters as they choose the length.
    if (*p == 'h') length = p[1] == 'h' ? (p += 2, -2) : (++p, -1);
    else if (*p == 'l') length = p[1] == 'l' ? (p += 2, 2) : (++p, 1);
    char conversion = *p;
    // strchr also finds the terminating zero of its string, so the end of the format needs its own
    // test.
    if (conversion == '\0' || !std::strchr("diuxXoc", conversion)) {
      std::string text(start, conversion ? p + 1 : p);
      *error = "only the conversions d, i, u, x, X, o, c and %% are allowed, not \"" + text + "\"";
      return false;
    }
    ++p;
    uint32_t raw = next < count ? values[next] : 0;
    ++next;
    bool is_signed = conversion == 'd' || conversion == 'i';
    // Keep only the flags that are defined for the conversion.
    std::string kept;
    for (char f : flags) {
      if (f == '-' || (f == '0' && conversion != 'c') || ((f == '+' || f == ' ') && is_signed) ||
          (f == '#' && (conversion == 'x' || conversion == 'X' || conversion == 'o')))
        kept.push_back(f);
    }
    std::string piece(1, '%');
    piece += kept;
    if (width >= 0) piece += std::to_string(width);
    if (precision >= 0 && conversion != 'c') {
      piece += '.';
      piece += std::to_string(precision);
    }
    char text[2 * PrintfMaxField + 64];
    int written = 0;
    if (conversion == 'c') {
      piece += 'c';
      written = std::snprintf(text, sizeof text, piece.c_str(), int(static_cast<unsigned char>(raw)));
    } else if (is_signed) {
      // Narrowing is done here, so "ll" can replace the user's length letters below: $1FF gives -1
      // with "%hhd" and 511 with "%hd". The lengths l and ll keep the 32-bit value.
      long long v = length == -2 ? (long long)int8_t(raw)
                    : length == -1 ? (long long)int16_t(raw)
                                   : (long long)int32_t(raw);
      piece += "ll";
      piece += conversion;
      written = std::snprintf(text, sizeof text, piece.c_str(), v);
    } else {
      unsigned long long v = length == -2 ? uint8_t(raw) : length == -1 ? uint16_t(raw) : raw;
      piece += "ll";
      piece += conversion;
      written = std::snprintf(text, sizeof text, piece.c_str(), v);
    }
    // Appending by length keeps a zero byte produced by "%c".
    if (written > 0) out->append(text, std::min(size_t(written), sizeof text - 1));
  }
  return true;
}
