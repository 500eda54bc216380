# Writes OUTPUT, a C++ source defining BenchRom and BenchRomSize from the bytes of INPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from the benchmark workload ROM.\n#include <cstddef>\n#include <cstdint>\n"
  "extern const uint8_t BenchRom[];\nextern const size_t BenchRomSize;\n"
  "const uint8_t BenchRom[] = {${bytes}};\nconst size_t BenchRomSize = ${size};\n")
