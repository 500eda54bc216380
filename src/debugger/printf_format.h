// Formatting of 32-bit values by a user's format for "printf". Only the integer
// conversions d, i, u, x, X, o and c (with their flags, width, precision and the length
// letters hh, h, l, ll) and "%%" are carried out; the format never reaches the C library.
#pragma once
#include <cstdint>
#include <string>

constexpr int PrintfMaxValues = 18;
constexpr int PrintfMaxField = 999;  // largest width or precision accepted

// Formats `format` with the values (a conversion beyond the last value gets 0). False with
// a message in *error when the format holds anything else.
bool FormatIntegers(const char* format, const uint32_t* values, int count, std::string* out,
                    std::string* error);
