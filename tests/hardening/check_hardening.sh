#!/usr/bin/env bash
# Checks that shipped binaries carry what cmake/hardening.cmake asks for: full RELRO, PIE, the stack
# protector and fortified libc calls. Usage: check_hardening.sh BINARY...
set -euo pipefail

command -v readelf >/dev/null || { echo "check_hardening: readelf (binutils) is missing" >&2; exit 1; }
[ $# -gt 0 ] || { echo "usage: $0 BINARY..." >&2; exit 2; }

status=0
for binary in "$@"; do
  problems=()
  if ! header=$(readelf -hW "$binary" 2>&1) || ! segments=$(readelf -lW "$binary" 2>&1) ||
     ! dynamic=$(readelf -dW "$binary" 2>&1) || ! symbols=$(readelf --dyn-syms -W "$binary" 2>&1); then
    echo "FAIL $binary: readelf cannot read it"
    status=1
    continue
  fi

  # PIE: a shared object type and the PIE flag (a plain shared library has the first but not the second).
  grep -Eq '^ *Type: +DYN\b' <<<"$header" || problems+=("not position-independent: ELF type is not DYN")
  grep -Eq '\(FLAGS_1\).*\bPIE\b' <<<"$dynamic" || problems+=("not position-independent: no PIE in FLAGS_1")

  # Full RELRO: the relocation segment made read-only, and every symbol bound at start so the GOT
  # can be part of it.
  grep -q 'GNU_RELRO' <<<"$segments" || problems+=("no RELRO: no GNU_RELRO segment")
  grep -Eq '\(BIND_NOW\)|\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b' <<<"$dynamic" ||
    problems+=("partial RELRO: lazy binding (no BIND_NOW, no FLAGS_1 NOW)")

  # Undefined dynamic symbols: what the binary calls in libc, without the version suffix.
  imported=$(awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }' <<<"$symbols" | sort -u)
  grep -qx '__stack_chk_fail' <<<"$imported" || problems+=("no stack protector: __stack_chk_fail is not referenced")
  fortified=$(grep -E '^__[a-z0-9_]+_chk$' <<<"$imported" | grep -vx '__stack_chk_fail' | tr '\n' ' ' || true)
  [ -n "$fortified" ] || problems+=("no fortified calls: no __*_chk function is referenced")

  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok   $binary (fortified: ${fortified% })"
  else
    for problem in "${problems[@]}"; do echo "FAIL $binary: $problem"; done
    status=1
  fi
done
exit $status
