#!/usr/bin/env bash
# Index functions compile to straight-line code: no call and no backward jump (no loop) in any
# member of the library. Usage: straight_line.sh LIBRARY MEMBERS (the number of members built).
set -euo pipefail
objdump -d --no-show-raw-insn -C "$1" | awk -v want="$2" '
  function hex(s,   n, i) { n = 0; for (i = 1; i <= length(s); ++i) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return n }
  /^[0-9a-f]+ <.*>:$/ { member = index($0, "tbIndexMember<") > 0; members += member; next }
  member && $1 ~ /^[0-9a-f]+:$/ {
    addr = hex(substr($1, 1, length($1) - 1))
    if ($2 ~ /^call/) { print "call in " $0; bad = 1 }
    if ($2 ~ /^j/ && $3 ~ /^[0-9a-f]+$/ && hex($3) <= addr) { print "backward jump: " $0; bad = 1 }
  }
  END {
    printf "%d members checked\n", members
    if (members < want) { print "expected " want " members"; bad = 1 }
    exit bad
  }'
