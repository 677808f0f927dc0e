#!/usr/bin/env bash
# zelvio-cli end to end on a scratch vault with the session's real Secret Service.
set -uo pipefail
cli=$1
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
failures=0

# expect EXIT_CODE EXPECTED_OUTPUT_PATTERN -- ARGS...   (stdin is passed through)
expect() {
  local code=$1 pattern=$2; shift 3
  local output status
  output=$("$cli" --data-dir "$data" "$@" 2>&1)
  status=$?
  if [ "$status" -ne "$code" ] || ! grep -qE -- "$pattern" <<<"$output"; then
    echo "FAIL: $* -> exit $status (wanted $code), output:"; echo "$output"
    failures=$((failures + 1))
  fi
}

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

expect 2 'unknown command' -- frobnicate
expect 2 'unknown option --nope' -- codes --nope
expect 2 'at takes whole Unix seconds' -- codes --at soon

[ "$failures" -eq 0 ] || { echo "$failures failing case(s)"; exit 1; }
echo "all cli cases passed"
