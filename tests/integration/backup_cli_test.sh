#!/usr/bin/env bash
# zelvio-cli backup end to end against the dev server's backup service, with two profiles: this session's (its
# keyring and a scratch vault) and a second one with its own HOME, keyring and vault, kept for the whole script.
set -uo pipefail
real_cli=$1 devserver=$2
session=$(dirname "${BASH_SOURCE[0]}")/../../scripts/test-session.sh
work=$(mktemp -d)
failures=0
pass='  backup passphrase 1  '

"$devserver" --port 0 --data-dir "$work/server" >"$work/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
port=
for _ in $(seq 400); do
  port=$(sed -n '1s|^zelvio-devserver listening on https://127.0.0.1:\([0-9]*\)$|\1|p' "$work/server.log")
  [ -n "$port" ] || ! kill -0 "$server" 2>/dev/null && break
  sleep 0.05
done
[ -n "$port" ] || { echo "zelvio-devserver did not start: $(cat "$work/server.log")"; exit 1; }

# Each profile runs the CLI through a wrapper that points it at the dev server; the second one's wrapper starts
# a session over the same throw-away directory every time, so its keyring keeps what it stored.
cat >"$work/cli-a" <<EOF
#!/bin/sh
exec "$real_cli" --connect-to "::127.0.0.1:$port" "\$@"
EOF
cat >"$work/cli-b" <<EOF
#!/bin/sh
exec env -u ZELVIO_IN_TEST_SESSION ZELVIO_SESSION_DIR="$work/profile-b" "$session" \
  "$real_cli" --connect-to "::127.0.0.1:$port" "\$@"
EOF
chmod +x "$work/cli-a" "$work/cli-b"
cli=$work/cli-a data=$work/vault-a
b() { cli=$work/cli-b data=$work/vault-b "$@"; }

# shellcheck source=cli_expect.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_expect.sh"

revision() { "$cli" --data-dir "$data" backup status --json | jq -r '.envelope.revision'; }

# A vault to back up: two accounts and a login.
expect 0 '^[0-9a-f]+$' -- accounts add --issuer RFC --label sha1 <<<'GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ'
expect 0 '^[0-9a-f]+$' -- accounts add --issuer Mail --label me <<<'JBSWY3DPEHPK3PXP'
expect 0 '^[0-9a-f]{32}$' -- logins add --title Bank --username alice <<<'hunter2 hunter2'

expect 0 '^\{"credentials":null,"envelope":null\}$' -- backup status --json
expect 1 'Bad state: No recovery kit on this computer' -- backup upload <<<"$pass"
expect 0 '^Recovery kit created for vault [A-Za-z0-9_-]{22}; ' -- backup kit create
expect 1 '^Bad state: A recovery kit is already stored on this computer' -- backup kit create
expect 1 'Recovery passphrase must contain at least 12 characters' -- backup upload <<<'  too short  '
expect 0 '^\{"credentials":\{"vaultId":"[A-Za-z0-9_-]{22}"\},"envelope":null\}$' -- backup status --json

# The first upload creates the copy; the next one replaces it at the revision loaded.
expect 0 '^Encrypted backup saved$' -- backup upload <<<"$pass"
expect 0 '^\{"credentials":\{"vaultId":"[A-Za-z0-9_-]{22}"\},"envelope":\{"revision":[0-9]+,"createdAt":"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"\}\}$' -- backup status --json
first=$(revision)
expect 0 '^Encrypted backup saved$' -- backup upload <<<"$pass"
second=$(revision)
[ "$second" -gt "$first" ] || fail "the second upload gave revision $second after $first"
accounts=$("$cli" --data-dir "$data" accounts list --json)
logins=$("$cli" --data-dir "$data" logins list --json)

# The kit file: private, never over an existing file, and the only place the token shows.
expect 0 '^Recovery kit exported$' -- backup kit save "$work/kit.json"
[ "$(stat -c %a "$work/kit.json")" = 600 ] || fail "the kit file is $(stat -c %a "$work/kit.json")"
cp "$work/kit.json" "$work/kit.copy"
expect 1 '^FileSystemException: Cannot create file.*File exists' -- backup kit save "$work/kit.json"
cmp -s "$work/kit.json" "$work/kit.copy" || fail "kit save overwrote an existing file"
old_token=$(jq -r .token "$work/kit.json")
"$cli" --data-dir "$data" backup status >"$work/status.out" 2>&1
! grep -qF -- "$old_token" "$work/status.out" || fail "backup status printed the token"
grep -qx "Cloud backup: revision $second, created [0-9T:Z-]*" "$work/status.out" ||
  fail "backup status: $(cat "$work/status.out")"

# The second profile opens the kit and restores: the same accounts and logins. A wrong passphrase and a missing
# --yes change nothing.
b expect 0 '^Recovery kit opened$' -- backup kit open "$work/kit.json"
b expect 0 '^[0-9a-f]+$' -- accounts add --issuer Local --label only <<<'JBSWY3DPEHPK3PXP'
cp "$work/vault-b/vault.zlv" "$work/vault-b.before"
b expect 1 '^AuthenticationError: ' -- backup restore --yes <<<'wrong passphrase!'
b expect 2 'backup restore asks first on a terminal; without one it needs --yes' -- backup restore <<<"$pass"
cmp -s "$work/vault-b.before" "$work/vault-b/vault.zlv" || fail "a refused restore changed the vault"
b expect 0 '^Restored 2 accounts, 1 passwords$' -- backup restore --yes <<<"$pass"
[ "$("$work/cli-b" --data-dir "$work/vault-b" accounts list --json)" = "$accounts" ] || fail "the restored accounts differ"
[ "$("$work/cli-b" --data-dir "$work/vault-b" logins list --json)" = "$logins" ] || fail "the restored logins differ"

# A copy changed by the other profile while this one waited for its passphrase: the conflict, and the other
# profile's copy stays.
mkfifo "$work/passphrase"
"$cli" --data-dir "$data" backup upload <"$work/passphrase" >"$work/conflict.out" 2>&1 &
waiting=$!
exec 3>"$work/passphrase"
for _ in $(seq 400); do
  grep -q pipe_read "/proc/$waiting/wchan" 2>/dev/null || ! kill -0 "$waiting" 2>/dev/null && break
  sleep 0.05
done
b expect 0 '^Encrypted backup saved$' -- backup upload <<<"$pass"
third=$(revision)
echo "$pass" >&3
exec 3>&-
wait "$waiting"
status=$?
if [ "$status" -ne 1 ] ||
  [ "$(cat "$work/conflict.out")" != "The cloud backup changed. Refresh it before trying again." ]; then
  fail "upload over a changed copy -> exit $status: $(cat "$work/conflict.out")"
fi
if [ "$third" -le "$second" ] || [ "$(revision)" != "$third" ]; then fail "the conflict changed the copy's revision"; fi

# A rotation retires the kit the second profile holds; the new kit works there.
expect 2 'backup rotate asks first on a terminal' -- backup rotate
expect 0 '^Backup token rotated; ' -- backup rotate --yes
[ "$(revision)" -gt "$third" ] || fail "the rotation did not give a new revision"
b expect 0 '^No cloud backup$' -- backup status
b expect 1 '^Bad state: No backup found for this recovery kit$' -- backup restore --yes <<<"$pass"
expect 0 '^Recovery kit exported$' -- backup kit save "$work/new-kit.json"
[ "$(jq -r .token "$work/new-kit.json")" != "$old_token" ] || fail "the rotation kept the token"
b expect 0 '^Recovery kit opened$' -- backup kit open "$work/new-kit.json"
b expect 0 '^Restored 2 accounts, 1 passwords$' -- backup restore --yes <<<"$pass"
b expect 0 '^Recovery kit opened$' -- backup kit open "$work/kit.json"
b expect 0 'No cloud backup' -- backup status

# Deleting removes the copy and this profile's kit; the copy is gone for every kit.
expect 2 'backup delete asks first on a terminal' -- backup delete
# on_terminal ANSWER EXIT_CODE PATTERN -- ARGS...   (the answer typed on a terminal; the pattern must match a line of
# what the terminal showed)
on_terminal() {
  local answer=$1 code=$2 pattern=$3 output status; shift 4
  output=$(script -qec "$(printf '%q ' "$cli" --data-dir "$data" "$@")" /dev/null <<<"$answer" | tr -d '\r'); status=$?
  if [ "$status" -ne "$code" ] || ! grep -qE -- "$pattern" <<<"$output"; then
    fail "$* answered '$answer' -> exit $status (wanted $code):"; echo "$output"
  fi
}
question='Delete cloud backup\? This permanently deletes the only server copy\. This cannot be undone\. \[y/N\]'
on_terminal 'n' 1 "^$question Cancelled: nothing was changed$" -- backup delete
on_terminal '' 1 "^$question Cancelled: nothing was changed$" -- backup delete
[ "$(revision)" != null ] || fail "a declined delete removed the copy"
on_terminal ' Yes ' 0 "^$question Cloud backup and local recovery credentials removed$" -- backup delete
expect 0 '^\{"credentials":null,"envelope":null\}$' -- backup status --json
b expect 0 '^Recovery kit opened$' -- backup kit open "$work/new-kit.json"
b expect 0 '^\{"credentials":\{"vaultId":"[A-Za-z0-9_-]{22}"\},"envelope":null\}$' -- backup status --json

finish backup
