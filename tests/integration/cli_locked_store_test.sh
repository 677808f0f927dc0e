#!/usr/bin/env bash
# zelvio-cli while the session's keyring is locked: every vault command fails with the locked-store error and
# changes neither the vault file nor the key; once unlocked, the same vault opens and takes changes again.
set -uo pipefail
cli=$1
keyring=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
data=$scratch/data
locked='^Bad state: The secure store is locked\. Unlock it, then try again\.$'
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect DIR EXIT_CODE STDOUT_PATTERN STDERR_LINE -- ARGS...   (stdin is passed through)
# STDERR_LINE is the whole of stderr as a pattern for its one line, or "" for nothing at all.
expect() {
  local dir=$1 code=$2 out_pattern=$3 err_line=$4; shift 5
  local out err status
  out=$("$cli" --data-dir "$dir" "$@" 2>"$scratch/err")
  status=$?
  err=$(cat "$scratch/err")
  if [ "$status" -ne "$code" ] || ! grep -qE -- "$out_pattern" <<<"$out" ||
     { [ -z "$err_line" ] && [ -n "$err" ]; } ||
     { [ -n "$err_line" ] && ! { [ "$(wc -l <"$scratch/err")" -eq 1 ] && grep -qE -- "$err_line" <<<"$err"; }; }; then
    fail "$* -> exit $status (wanted $code), stderr: $err"
  fi
}

expect "$data" 0 '^[0-9a-f]+$' '' -- accounts add --issuer Mail --label me <<<'JBSWY3DPEHPK3PXP'
before=$("$cli" --data-dir "$data" accounts list --json)
grep -qE '^\[\{"id":"[0-9a-f]+","issuer":"Mail","label":"me","secret":"JBSWY3DPEHPK3PXP"' <<<"$before" ||
  fail "the first account was not stored"
id=$("$cli" --data-dir "$data" accounts list | cut -f1)
cp "$data/vault.zlv" "$scratch/vault.before"

"$keyring" lock || { echo "FAIL: could not lock the keyring"; exit 1; }

# Nothing is printed on stdout: a command that fails part-way must not look like it half worked.
expect "$data" 1 '^$' "$locked" -- accounts list
expect "$data" 1 '^$' "$locked" -- accounts list --json
expect "$data" 1 '^$' "$locked" -- codes --json
expect "$data" 1 '^$' "$locked" -- accounts add --issuer Bank --label you <<<'JBSWY3DPEHPK3PXP'
expect "$data" 1 '^$' "$locked" -- accounts remove "$id"
expect "$data" 1 '^$' "$locked" -- logins list
expect "$data" 1 '^$' "$locked" -- logins add --title Bank <<<'hunter2'
cmp -s "$data/vault.zlv" "$scratch/vault.before" || fail "the vault file changed while the keyring was locked"
# A first write must not make a key of its own while the stored one cannot be read.
expect "$scratch/fresh" 1 '^$' "$locked" -- accounts add --issuer New --label vault <<<'JBSWY3DPEHPK3PXP'
[ ! -e "$scratch/fresh/vault.zlv" ] || fail "a vault was written while the keyring was locked"
leftovers=$(find "$data" "$scratch/fresh" -name 'vault.zlv.tmp*' 2>/dev/null)
[ -z "$leftovers" ] || fail "temporary files remain: $leftovers"

"$keyring" unlock || { echo "FAIL: could not unlock the keyring"; exit 1; }

# The same account under the same key: a key replaced while locked could not open the old file.
after=$("$cli" --data-dir "$data" accounts list --json 2>&1)
[ "$after" = "$before" ] || fail "after unlocking, the vault reads differently"
expect "$data" 0 '^[0-9a-f]+$' '' -- accounts add --issuer Bank --label you <<<'JBSWY3DPEHPK3PXP'
expect "$data" 0 '^[0-9a-f]{32}$' '' -- logins add --title Bank <<<'hunter2'
[ "$("$cli" --data-dir "$data" accounts list | cut -f2,3 | tr '\t\n' '/,')" = "Mail/me,Bank/you," ] ||
  fail "after unlocking, the accounts are $("$cli" --data-dir "$data" accounts list 2>&1 | cut -f2,3)"
expect "$data" 0 '^[0-9a-f]{32}	Bank	' '' -- logins list
expect "$scratch/fresh" 0 '^[0-9a-f]+$' '' -- accounts add --issuer New --label vault <<<'JBSWY3DPEHPK3PXP'

[ "$failures" -eq 0 ] || { echo "$failures failing case(s)"; exit 1; }
echo "all locked-store cases passed"
