#!/usr/bin/env bash
# Index functions compile to straight-line code: no call and no loop in any member of the library.
# Each member's control flow (fall-through and jump edges) must be free of cycles; a jump that leaves
# the member counts as a call. Usage: straight_line.sh LIBRARY MEMBERS (the number of members built).
set -euo pipefail
objdump -dr --no-show-raw-insn -C "$1" | awk -v want="$2" '
  function hex(s,   n, i) { n = 0; for (i = 1; i <= length(s); ++i) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return n }
  function complaint(what) { print what " in " name; bad = 1 }
  # Kahn: remove instructions that nothing still reaches; whatever stays lies on a cycle.
  function check(   i, head, tail, queue, removed) {
    if (n == 0) return
    for (i = 0; i < n; ++i) indeg[i] = 0
    for (i = 0; i < n; ++i) {
      if (fall[i] && i + 1 < n) ++indeg[i + 1]
      if (jump[i] >= 0) ++indeg[jump[i]]
    }
    head = tail = removed = 0
    for (i = 0; i < n; ++i) if (indeg[i] == 0) queue[tail++] = i
    while (head < tail) {
      i = queue[head++]
      ++removed
      if (fall[i] && i + 1 < n && --indeg[i + 1] == 0) queue[tail++] = i + 1
      if (jump[i] >= 0 && --indeg[jump[i]] == 0) queue[tail++] = jump[i]
    }
    if (removed < n) complaint("loop")
  }
  # Jump targets are resolved once the member is read whole.
  function finish(   i) {
    if (!member) return
    for (i = 0; i < n; ++i)
      if (target[i] != "") {
        if (target[i] in at) jump[i] = at[target[i]]
        else complaint("jump out of the member")
      }
    check()
    member = 0
  }
  /^[0-9a-f]+ <.*>:$/ {
    finish()
    member = index($0, "tbIndexMember<") > 0
    members += member
    name = $0
    n = 0
    split("", at)
    next
  }
  # A relocated jump goes to another function: a tail call.
  member && $2 ~ /^R_/ { if (n > 0 && target[n - 1] != "") complaint("tail call"); next }
  member && $1 ~ /^[0-9a-f]+:$/ {
    op = $2
    arg = $3
    if (op ~ /^(rep|repz|repnz|lock|notrack|bnd|data16|cs|ds)$/) { op = $3; arg = $4 }
    at[hex(substr($1, 1, length($1) - 1))] = n
    fall[n] = !(op ~ /^(ret|jmp|ud2|hlt)/)
    jump[n] = -1
    target[n] = ""
    if (op ~ /^call/) complaint("call")
    if (op ~ /^j/) {
      if (arg ~ /^[0-9a-f]+$/) target[n] = hex(arg)
      else complaint("indirect jump")
    }
    ++n
    next
  }
  /^$/ { finish() }
  END {
    finish()
    printf "%d members checked\n", members
    if (members < want) { print "expected " want " members"; bad = 1 }
    exit bad
  }'
