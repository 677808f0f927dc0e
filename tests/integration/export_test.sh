#!/usr/bin/env bash
# zelvio-cli export and import against the reference reader (tools/open-export.py) and files sealed by an
# independent writer (tests/support/make_export_fixture.py), on scratch vaults with the session's Secret Service.
set -uo pipefail
cli=$1 reader=$2 writer=$3
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$work/data
failures=0
pass='  export passphrase 1  '

# shellcheck source=cli_expect.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_expect.sh"

# Refused imports must leave the vault file exactly as it was.
expect_refused_import() {
  local pattern=$1 file=$2 passphrase=$3
  cp "$data/vault.zlv" "$work/before.zlv"
  expect 1 "$pattern" -- import "$file" <<<"$passphrase"
  cmp -s "$work/before.zlv" "$data/vault.zlv" || fail "refused import of $file changed vault.zlv"
}

# A seeded vault: two accounts and a login.
expect 0 '^[0-9a-f]+$' -- accounts add --issuer RFC --label sha1 --digits 8 <<<'GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ'
expect 0 '^[0-9a-f]+$' -- accounts add --issuer Mail --label me --algorithm SHA256 <<<'JBSWY3DPEHPK3PXP'
expect 0 '^[0-9a-f]{32}$' -- logins add --title Bank --username alice <<<'hunter2 hunter2'
accounts=$("$cli" --data-dir "$data" accounts list --json)
logins=$("$cli" --data-dir "$data" logins list --json)

# Export: the passphrase rule first, never over an existing file, then a "ZLX2" file.
expect 1 '^Invalid argument\(s\): Recovery passphrase must contain at least 12 characters$' -- export "$work/out.zlx" <<<'  short pass  '
[ -e "$work/out.zlx" ] && fail "a refused export left a file"
expect 0 '^$' -- export "$work/out.zlx" <<<"$pass"
[ "$(head -c 4 "$work/out.zlx")" = ZLX2 ] || fail "export does not start with ZLX2"
cp "$work/out.zlx" "$work/out.copy"
expect 1 '^FileSystemException: Cannot create file.*File exists' -- export "$work/out.zlx" <<<"$pass"
cmp -s "$work/out.zlx" "$work/out.copy" || fail "export overwrote an existing file"

# The reference reader opens it and sees the same vault; the spaces around the passphrase are part of the key.
opened=$(printf '%s\n' "$pass" | "$python" "$reader" "$work/out.zlx") || fail "open-export.py refused the CLI's export"
[ "$(jq -c .accounts <<<"$opened")" = "$accounts" ] || fail "open-export.py accounts differ: $opened"
[ "$(jq -c .logins <<<"$opened")" = "$logins" ] || fail "open-export.py logins differ: $opened"
[ "$(jq -c .v <<<"$opened")" = 2 ] || fail "export document is not version 2"
out=$(printf 'export passphrase 1\n' | "$python" "$reader" "$work/out.zlx" 2>&1) && fail "open-export.py took a trimmed passphrase"
grep -q 'wrong passphrase' <<<"$out" || fail "open-export.py wrong passphrase message: $out"
head -c 48 "$work/out.zlx" >"$work/short.zlx"
out=$(printf '%s\n' "$pass" | "$python" "$reader" "$work/short.zlx" 2>&1) && fail "open-export.py took a 48-byte file"
grep -q 'too short' <<<"$out" || fail "open-export.py short file message: $out"
{ printf 'ZLV1'; tail -c +5 "$work/out.zlx"; } >"$work/magic.zlx"
out=$(printf '%s\n' "$pass" | "$python" "$reader" "$work/magic.zlx" 2>&1) && fail "open-export.py took a bad magic"
grep -q 'unknown magic' <<<"$out" || fail "open-export.py bad magic message: $out"

# Another profile, with its own HOME, keyring and data directory, imports the export with everything in it.
session=$(dirname "${BASH_SOURCE[0]}")/../../scripts/test-session.sh
# shellcheck disable=SC2016  # expanded by the inner shell
second=$("$session" --fresh bash -c \
  '"$1" --data-dir "$2" import "$3" && "$1" --data-dir "$2" accounts list --json && "$1" --data-dir "$2" logins list --json' \
  _ "$cli" "$work/second" "$work/out.zlx" <<<"$pass" 2>&1) || fail "second profile's import failed: $second"
[ "$second" = "$(printf 'Imported 2 accounts, 1 passwords\n%s\n%s' "$accounts" "$logins")" ] ||
  fail "second profile holds other data: $second"

# A file sealed by the independent writer imports; refused imports leave vault.zlv untouched.
cat >"$work/python.json" <<'JSON'
{"v":2,"accounts":[{"id":"py1","issuer":"Python","label":"bob","secret":"GEZDGNBVGY3TQOJQ","algorithm":"SHA512","digits":6,"period":60}],"logins":[{"id":"pl1","title":"Forum","username":"bob","password":"pw1","url":"","note":""},{"id":"pl2","title":"Shop","username":"bob","password":"pw2","url":"","note":"n"}]}
JSON
printf 'python passphrase\n' | "$python" "$writer" "$work/python.json" "$work/python.zlx" || fail "fixture writer failed"
printf 'legacy passphrase\n' | "$python" "$writer" --legacy "$work/python.json" "$work/legacy.zlx" || fail "fixture writer failed"
bytes=$(stat -c %s "$work/python.zlx")
{ head -c $((bytes - 1)) "$work/python.zlx"; printf '\x00'; } >"$work/tampered.zlx"
cmp -s "$work/tampered.zlx" "$work/python.zlx" && { head -c $((bytes - 1)) "$work/python.zlx"; printf '\x01'; } >"$work/tampered.zlx"

expect_refused_import '^AuthenticationError: ' "$work/python.zlx" 'wrong passphrase!'
expect_refused_import '^AuthenticationError: ' "$work/tampered.zlx" 'python passphrase'
expect_refused_import '^FormatException: Invalid Zelvio export$' "$work/short.zlx" "$pass"
expect_refused_import '^FormatException: Invalid Zelvio export$' "$work/magic.zlx" "$pass"
expect_refused_import '^Invalid argument\(s\): Recovery passphrase must contain at least 12 characters$' "$work/short.zlx" 'short'
expect_refused_import '^FileSystemException: ' "$work/missing.zlx" "$pass"
# Only a regular file of an export's size, never through a link: a FIFO would wait for a writer forever, a device
# never ends, a sparse file would be read whole.
mkfifo "$work/fifo.zlx"
truncate -s 2G "$work/sparse.zlx"
ln -s "$work/out.zlx" "$work/link.zlx"
expect_refused_import "^FileSystemException: Not a regular file, path = '$work/fifo.zlx'\$" "$work/fifo.zlx" "$pass"
expect_refused_import "^FileSystemException: Not a regular file, path = '/dev/zero'\$" /dev/zero "$pass"
expect_refused_import "^FileSystemException: File is larger than 67108864 bytes, path = '$work/sparse.zlx'\$" \
  "$work/sparse.zlx" "$pass"
expect_refused_import "^FileSystemException: Refusing a symbolic link, path = '$work/link.zlx'\$" "$work/link.zlx" "$pass"
expect 0 'RFC' -- accounts list

expect 0 '^Imported 1 accounts, 2 passwords$' -- import "$work/python.zlx" <<<'python passphrase'
[ "$("$cli" --data-dir "$data" accounts list --json)" = "$(jq -c .accounts "$work/python.json")" ] ||
  fail "imported accounts differ from the fixture"
[ "$("$cli" --data-dir "$data" logins list --json)" = "$(jq -c .logins "$work/python.json")" ] ||
  fail "imported logins differ from the fixture"
expect 0 '^Imported 1 accounts, 2 passwords$' -- import "$work/legacy.zlx" <<<'legacy passphrase'

# Back to the CLI's own export: the seeded vault returns.
expect 0 '^Imported 2 accounts, 1 passwords$' -- import "$work/out.zlx" <<<"$pass"
[ "$("$cli" --data-dir "$data" accounts list --json)" = "$accounts" ] || fail "round trip changed the accounts"
[ "$("$cli" --data-dir "$data" logins list --json)" = "$logins" ] || fail "round trip changed the logins"

# Without logins only the accounts are counted; an empty vault's export empties the vault.
expect 0 '^$' -- logins remove "$(jq -r '.[0].id' <<<"$logins")"
expect 0 '^$' -- export "$work/nologins.zlx" <<<"$pass"
expect 0 '^Imported 2 accounts$' -- import "$work/nologins.zlx" <<<"$pass"
data=$work/empty expect 0 '^$' -- export "$work/empty.zlx" <<<"$pass"
[ -e "$work/empty/vault.zlv" ] && fail "exporting an empty vault created a vault file"
expect 0 '^Imported 0 accounts$' -- import "$work/empty.zlx" <<<"$pass"
expect 0 '^\[\]$' -- accounts list --json

finish export
