#!/bin/sh
# Usage: check68000.sh OBJDUMP FILE...
# Fails, listing the lines, when the code sections of the files hold an instruction or an
# addressing mode that the 68000 does not have (68010/68020 and later: 32-bit MUL/DIV,
# long branches, scaled or memory-indirect indexing, MOVEC, LINK.L, EXTB and so on).
# Code is decoded as 68000 code, so unknown opcodes show as ".short". Blocks labelled
# __name_* are routine names stored after their RTS, not code, and the word after a
# TRAP #15 is the system call's trap word.
objdump=$1
shift
status=0
for file in "$@"; do
  listing=$("$objdump" -d -m m68k:68000 "$file") || { echo "$file: objdump failed" >&2; exit 2; }
  bad=$(printf '%s\n' "$listing" | awk '
      /^[0-9a-f]+ <[^>]*>:$/ { skip = ($2 ~ /^<__name_/); trap = 0; next }
      skip { next }
      /^ *[0-9a-f]+:\t/ {
        if (!(trap && $0 ~ /\.short 0xa[0-9a-f][0-9a-f][0-9a-f]$/)) print
        trap = ($0 ~ /\ttrap #15$/)
      }' |
    grep -E '\.short|:[wl]:[248]\)|\)@\(|[ ,]@\(|%z(a[0-7]|pc)|	(b[a-z]+|db[a-z]+) (%d[0-7],)?[0-9a-f]*[13579bdf] <')
  if [ -n "$bad" ]; then
    echo "$file: instructions the 68000 does not have:" >&2
    printf '%s\n' "$bad" >&2
    status=1
  fi
done
exit $status
