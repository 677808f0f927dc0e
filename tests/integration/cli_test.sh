#!/usr/bin/env bash
# zelvio-cli end to end on a scratch vault with the session's real Secret Service, and its help against docs/cli.md.
set -uo pipefail
cli=$1 docs=$2
data=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$data" "$work"' EXIT
failures=0

# shellcheck source=cli_expect.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_expect.sh"

expect 0 '^\[\]$' -- accounts list --json
expect 0 '^[0-9a-f]+$' -- accounts add --issuer ' RFC ' --label 'sha1' --digits 8 <<<'gezd gnbv-gy3t qojq gezd gnbv gy3t qojq=='
expect 0 '^\[\{"id":"[0-9a-f]+","issuer":"RFC","label":"sha1","secret":"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ","algorithm":"SHA1","digits":8,"period":30\}\]$' -- accounts list --json
expect 0 '^\[\{"id":"[0-9a-f]+","issuer":"RFC","label":"sha1","code":"94287082","remainingSeconds":1,"period":30\}\]$' -- codes --json --at 59
expect 0 '^07081804	1s	RFC	sha1$' -- codes --at 1111111109
expect 0 '^[0-9a-f]+$' -- accounts add --issuer Mail --label me --secret - --algorithm SHA256 <<<'JBSWY3DPEHPK3PXP'
expect 0 '^[0-9a-f]+	Mail	me	SHA256	6	30s$' -- accounts list
expect 1 '^FormatException: Secret must be RFC4648 Base32$' -- accounts add --issuer A --label B --secret - <<<'AB1'
expect 2 'Label is required' -- accounts add --issuer A --label ' ' <<<'AB'
expect 2 'digits takes 6 or 8' -- accounts add --issuer A --label B --digits 7 <<<'AB'
expect 2 'secret takes only "-"' -- accounts add --issuer A --label B --secret JBSWY3DPEHPK3PXP
expect 1 'No account with id nope' -- accounts remove nope

id=$("$cli" --data-dir "$data" accounts list | awk -F'\t' '$2 == "Mail" {print $1}')
expect 0 '^$' -- accounts remove "$id"
expect 0 '^\[\{"id":"[0-9a-f]+","issuer":"RFC"' -- accounts list --json

expect 0 '^[0-9a-f]{32}$' -- logins add --title ' ' --username ' alice ' --url ' https://example.com ' <<<'  two spaces  '
expect 0 '^\[\{"id":"[0-9a-f]{32}","title":"alice","username":"alice","password":"  two spaces  ","url":"https://example.com","note":""\}\]$' -- logins list --json
expect 2 'Add a title or username' -- logins add --title ' ' <<<'pw'
expect 2 'Password is required' -- logins add --title Bank </dev/null
expect 0 'RFC' -- accounts list   # saving logins kept the accounts

# A password longer than the reader's first buffer arrives whole and in order; a CR before the line end is dropped.
long=$(seq 1 300 | tr -d '\n')
long_id=$("$cli" --data-dir "$data" logins add --title Long <<<"$long"$'\r')
[ "$("$cli" --data-dir "$data" logins list --json | jq -r --arg id "$long_id" '.[] | select(.id == $id) | .password')" = "$long" ] ||
  fail "a long password was not stored whole"
expect 0 '^$' -- logins remove "$long_id"

# logins edit: each case edits the login "Bank" and gives the stored login afterwards, or the error; the other login
# and the order of the list never change, and a refused edit leaves vault.zlv as it was.
alice=$("$cli" --data-dir "$data" logins list --json | jq -c '.[0]')
bank_id=$("$cli" --data-dir "$data" logins add --title Bank --username ' bob ' --url https://bank.example --note 'n 1' <<<'old pw')
bank() { jq -nc --arg id "$bank_id" '{id: $id, title: $ARGS.positional[0], username: $ARGS.positional[1],
  password: $ARGS.positional[2], url: $ARGS.positional[3], note: $ARGS.positional[4]}' --args "$@"; }

# edit_case EXIT_CODE PATTERN STDIN|-none- STORED_LOGIN -- ARGS...   (STORED_LOGIN is the JSON of the login afterwards)
edit_case() {
  local code=$1 pattern=$2 input=$3 stored=$4; shift 5
  cp "$data/vault.zlv" "$work/before.zlv"
  if [ "$input" = -none- ]; then
    expect "$code" "$pattern" -- logins edit "$bank_id" "$@" </dev/null
  else
    expect "$code" "$pattern" -- logins edit "$bank_id" "$@" <<<"$input"
  fi
  local list
  list=$("$cli" --data-dir "$data" logins list --json)
  [ "$list" = "[$alice,$stored]" ] || fail "logins edit $*: stored [$alice,$stored], got $list"
  if [ "$code" -ne 0 ]; then cmp -s "$work/before.zlv" "$data/vault.zlv" || fail "refused logins edit $* wrote the vault"; fi
}

edit_case 0 '^$' -none- "$(bank Bank bob 'old pw' https://bank.example 'n 1')" -- --title ' Bank '
edit_case 0 '^$' -none- "$(bank 'New Bank' bob 'old pw' https://bank.example 'n 1')" -- --title ' New Bank '
edit_case 0 '^$' 'x' "$(bank 'New Bank' carol 'old pw' https://new.example '')" -- --username carol --url ' https://new.example ' --note $'\n'
edit_case 0 '^$' '  ' "$(bank 'New Bank' carol '  ' https://new.example '')" -- --password-stdin
edit_case 0 '^$' 'new pw' "$(bank carol carol 'new pw' https://new.example '')" -- --title ' ' --password-stdin
edit_case 2 'Add a title or username' 'pw' "$(bank carol carol 'new pw' https://new.example '')" -- --title '' --username ' ' --password-stdin
edit_case 2 'Password is required' '' "$(bank carol carol 'new pw' https://new.example '')" -- --password-stdin
edit_case 2 'Password is required' -none- "$(bank carol carol 'new pw' https://new.example '')" -- --url x --password-stdin
edit_case 2 'needs --title, --username, --url, --note or --password-stdin' -none- "$(bank carol carol 'new pw' https://new.example '')" --
edit_case 2 'unknown option --password' -none- "$(bank carol carol 'new pw' https://new.example '')" -- --password secret
expect 1 '^Bad state: No login with id nope$' -- logins edit nope --title T
expect 1 '^Bad state: No login with id nope$' -- logins edit nope --password-stdin <<<'pw'
expect 2 'expected one login id' -- logins edit --title T

# While edit waits for its password, another writer changes the vault: the edit applies to the vault as it is after
# that write (and holds no lock while it waits).
# edit_while_writing EDIT_EXIT EDIT_PATTERN -- WRITER_ARGS...   (the writer's stdin is "pw")
edit_while_writing() {
  local code=$1 pattern=$2; shift 3
  rm -f "$work/fifo"; mkfifo "$work/fifo"
  "$cli" --data-dir "$data" logins edit "$bank_id" --title Edited --password-stdin <"$work/fifo" >"$work/edit.out" 2>&1 &
  local pid=$! status
  exec 3>"$work/fifo"
  sleep 1  # lets the edit reach its read; a slow start only makes the case weaker, never wrong
  "$cli" --data-dir "$data" "$@" <<<'pw' >/dev/null || fail "writer $* failed while logins edit waited"
  (trap '' PIPE; echo 'during pw' >&3) 2>/dev/null  # an edit that ended early must not take the script down
  exec 3>&-
  wait "$pid"; status=$?
  if [ "$status" -ne "$code" ] || ! grep -qE -- "$pattern" <<<"$(cat "$work/edit.out")"; then
    fail "logins edit while $* -> exit $status (wanted $code):"; cat "$work/edit.out"
  fi
}
edit_while_writing 0 '^$' -- logins add --title Meanwhile
"$cli" --data-dir "$data" logins list --json | jq -e --arg id "$bank_id" \
  '(map(.title) == ["alice", "Edited", "Meanwhile"]) and (.[1] | .id == $id and .password == "during pw")' >/dev/null ||
  fail "logins edit lost the login written while it waited"
edit_while_writing 1 "^Bad state: No login with id $bank_id\$" -- logins remove "$bank_id"
"$cli" --data-dir "$data" logins list --json | jq -e 'map(.title) == ["alice", "Meanwhile"]' >/dev/null ||
  fail "logins edit brought back a login removed while it waited"

# logins generate: 20 characters of the alphabet on one line, different every time, without touching any vault.
previous=
for _ in 1 2 3; do
  password=$("$cli" --data-dir "$work/never" logins generate 2>"$work/generate.err")
  status=$?
  if [ "$status" -ne 0 ] || [ -s "$work/generate.err" ] ||
    ! LC_ALL=C grep -qxE '[abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!@#$%*?-]{20}' <<<"$password"; then
    fail "logins generate -> exit $status: $password"
  fi
  [ "$password" != "$previous" ] || fail "logins generate repeated $password"
  previous=$password
done
[ -e "$work/never" ] && fail "logins generate created the data directory"
expect 2 'no arguments after logins generate' -- logins generate 20

# Text from outside (an issuer, a label, a login, an id quoted in an error) reaches the terminal escaped: an OSC 52
# clipboard write, a screen clear, a tab inside a field and a right-to-left override come out as text, one line per
# item; --json keeps the text as stored.
evil=$'\e]52;c;cHduZWQ=\a\e[2J'
rlo=$'\u202e'
# plain_case EXIT_CODE FIXED_TEXT -- ARGS...   (FIXED_TEXT must be in stdout or stderr, which hold no control character
# but the tabs between fields and the newlines between lines)
plain_case() {
  local code=$1 text=$2 output status; shift 3
  output=$("$cli" --data-dir "$data" "$@" 2>&1); status=$?
  if [ "$status" -ne "$code" ] || ! grep -qF -- "$text" <<<"$output" ||
    LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' <<<"$output" || grep -qF "$rlo" <<<"$output"; then
    fail "$* -> exit $status (wanted $code), output:"; printf '%q\n' "$output"
  fi
}
evil_id=$("$cli" --data-dir "$data" accounts add --issuer "Evil$evil" --label "in${rlo}side"$'\tlabel' <<<'JBSWY3DPEHPK3PXP')
plain_case 0 "$evil_id	Evil\x1b]52;c;cHduZWQ=\x07\x1b[2J	in\u202eside\tlabel	SHA1	6	30s" -- accounts list
plain_case 0 "	Evil\x1b]52;c;cHduZWQ=\x07\x1b[2J	in\u202eside\tlabel" -- codes
"$cli" --data-dir "$data" accounts list --json | jq -e --arg issuer "Evil$evil" 'any(.issuer == $issuer)' >/dev/null ||
  fail "accounts list --json changed the stored issuer"
plain_case 1 'Bad state: No account with id \x1b]52;c;cHduZWQ=\x07\x1b[2J' -- accounts remove "$evil"
plain_case 2 'zelvio-cli: unknown command \x1b]52;c;cHduZWQ=\x07\x1b[2J' -- "$evil"
evil_login=$("$cli" --data-dir "$data" logins add --title "T$evil" --username $'line\nbreak' --url "u$rlo" <<<'pw')
plain_case 0 "$evil_login	T\x1b]52;c;cHduZWQ=\x07\x1b[2J	line\nbreak	u\u202e" -- logins list
expect 0 '^$' -- accounts remove "$evil_id"
expect 0 '^$' -- logins remove "$evil_login"

# --data-dir names a directory to use as it is: created when missing, never made private, and refused with a clear
# message when other users can write it, also behind a link.
shared=$work/shared
mkdir -m 1777 "$shared"
ln -s "$shared" "$work/shared-link"
for named in "$shared" "$work/shared-link"; do
  data=$named expect 1 "^FileSystemException: Refusing a directory that other users can write, path = '$named'\$" -- codes
done
[ "$(stat -c %a "$shared")" = 1777 ] || fail "--data-dir changed the mode of a shared directory to $(stat -c %a "$shared")"
[ -z "$(ls -A "$shared")" ] || fail "--data-dir wrote into a shared directory: $(ls -A "$shared")"
mkdir -m 755 "$work/open"
data=$work/open expect 0 '^[0-9a-f]+$' -- accounts add --issuer Open --label me <<<'JBSWY3DPEHPK3PXP'
[ "$(stat -c %a "$work/open")" = 755 ] || fail "--data-dir tightened a named directory to $(stat -c %a "$work/open")"
[ "$(stat -c %a "$work/open/vault.zlv")" = 600 ] || fail "the vault in a named directory is $(stat -c %a "$work/open/vault.zlv")"

expect 2 'unknown command' -- frobnicate
expect 2 'unknown option --nope' -- codes --nope
expect 2 'at takes whole Unix seconds' -- codes --at soon
expect 2 'at takes whole Unix seconds' -- codes --at --help   # there --help is the option's value

# A usage error prints the reason and the usage summary on stderr, nothing on stdout.
out=$("$cli" --data-dir "$data" logins frobnicate 2>"$work/usage.err"); status=$?
if [ "$status" -ne 2 ] || [ -n "$out" ] || ! grep -q '^zelvio-cli: unknown logins command frobnicate$' "$work/usage.err" ||
  ! grep -q '^  logins edit ID ' "$work/usage.err"; then
  fail "usage error -> exit $status, stdout '$out', stderr: $(cat "$work/usage.err")"
fi

# --help, overall and for every command listed in it (and after a subcommand): exit 0, the text on stdout and nothing
# on stderr, and that exact text is one of the fenced blocks of docs/cli.md.
mkdir "$work/blocks"
awk -v dir="$work/blocks" '/^```/ { inside = !inside; if (inside) { n++; printf "" > (dir "/" n) } next }
  inside { print > (dir "/" n) }' "$docs"
documented() {
  local block
  for block in "$work/blocks"/*; do cmp -s "$1" "$block" && return 0; done
  return 1
}
# help_case WHAT ARGS...   (with a data directory that must never be created)
help_case() {
  local what=$1 status; shift
  "$cli" --data-dir "$work/never" "$@" >"$work/help.out" 2>"$work/help.err"; status=$?
  if [ "$status" -ne 0 ] || [ ! -s "$work/help.out" ] || [ -s "$work/help.err" ]; then
    fail "$* -> exit $status, stderr: $(cat "$work/help.err")"
    return
  fi
  documented "$work/help.out" || { fail "the text of zelvio-cli $* is not a block of docs/cli.md:"; cat "$work/help.out"; }
  cp "$work/help.out" "$work/help-$what.out"
}
help_case overview --help
"$cli" --help | cmp -s - "$work/help-overview.out" || fail "zelvio-cli --help differs from the text after --data-dir"
commands=$(awk '/^commands:$/ { listing = 1; next } /^$/ { listing = 0 } listing { print $1 }' "$work/help-overview.out" | uniq)
for command in codes accounts logins export import render decode enroll signin link update; do
  grep -qx "$command" <<<"$commands" || fail "zelvio-cli --help does not list $command"
done
for command in $commands; do help_case "$command" "$command" --help; done
for pair in 'accounts add' 'logins edit' 'logins generate' 'signin approve' 'decode a.png' 'link import'; do
  read -r command sub <<<"$pair"
  help_case "$command-$sub" "$command" "$sub" --help
  cmp -s "$work/help-$command.out" "$work/help-$command-$sub.out" || fail "zelvio-cli $pair --help differs from $command --help"
done
[ -e "$work/never" ] && fail "--help created the data directory"

finish cli
