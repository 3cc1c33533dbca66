#!/usr/bin/env bash
# The built plug-in run directly as a process, the way the host runs it,
# against the emulator on loopback with a temporary host configuration
# (VIDUDIZIZIR_HOME, IAM_ENDPOINT, VX_PRIVATE_ADDR): list, wrap/unwrap,
# locker get and region-set with the menu on standard input.
source "$(dirname "$0")/lib.sh"

start_emulator emu --cert-out "$TMP/emu.pem" --instance "$TEST_INSTANCE"
export SSL_CERT_FILE="$TMP/emu.pem" IAM_ENDPOINT="$URL" VX_PRIVATE_ADDR="$URL"
export VX_INSTANCE_ID="$TEST_INSTANCE"
ok "$VIDUDIZIZIR" login --apikey "$API_KEY"
config="$VIDUDIZIZIR_HOME/.meridex/config.json"
settings="$VIDUDIZIZIR_HOME/.meridex/plugins/vornix/config.json"
token_of() { sed -nE 's/^[[:space:]]*"IAMToken": "([^"]*)",?$/\1/p' "$config"; }

# The metadata answer: one JSON object, no line feed.
ok "$VORNIX" SendMetadata
assert_contains "$OUT" '{"Name":"vornix","Aliases":null,"Version":{"Major":0,"Minor":3,"Build":3}'
assert_contains "$OUT" '"SDKVersion":{"Major":0,"Minor":2,"Build":0}}'
[ "$(tail -c1 "$TMP/out" | od -An -c | tr -d ' ')" == "}" ] || fail "metadata ends in a line feed"

# list: the refreshed token is written back to the host configuration.
before=$(token_of)
ok "$VORNIX" vx list
assert_eq $'Retrieving keys...\n\nSUCCESS\n\nKey ID   Key Name   ' "$OUT" "list of an empty instance"
assert_eq "" "$ERR"
[ "$(token_of)" != "$before" ] || fail "the token refresh stored no new token"

ok "$VORNIX" vx create process-root --output json
root=$(sed -nE 's/^[[:space:]]*"id": "([^"]*)",?$/\1/p' <<<"$OUT" | head -n1)
ok "$VORNIX" vx list
assert_contains "$OUT" "$root   process-root"

# A key name with terminal controls: the table and the messages show them as
# escapes, the JSON form keeps them exactly.
hostile=$'evil\e]0;owned\a\r\e[2J\xc2\x9b'
ok "$VORNIX" vx create "$hostile"
assert_contains "$OUT" "Creating key: 'evil\\x1b]0;owned\\x07\\x0d\\x1b[2J\\u009b', in instance:"
ok "$VORNIX" vx list
assert_contains "$OUT" '   evil\x1b]0;owned\x07\x0d\x1b[2J\u009b   '
assert_not_contains "$OUT" $'\e' "list output"
assert_not_contains "$OUT" $'\r' "list output"
ok "$VORNIX" vx list --output json
assert_contains "$OUT" '"name": "evil\u001b]0;owned\u0007\r\u001b[2J'

# wrap and unwrap, table form and JSON form.
dek=$(openssl rand -base64 32)
ok "$VORNIX" vx wrap "$root" -p "$dek" -a "one, two"
ciphertext=$(awk 'found { print $1; exit } /^Ciphertext/ { found = 1 }' <<<"$OUT")
assert_contains "$OUT" $'Wrapping key...\n\nSUCCESS\n\nCiphertext'
ok "$VORNIX" vx unwrap "$root" "$ciphertext" -a "one, two" --output json
assert_contains "$OUT" $'{\n\t"Plaintext": "'"$dek"$'",\n\t"Rewrapped Plaintext": "'
run "$VORNIX" vx unwrap "$root" "$ciphertext" -a "one"
assert_eq 1 "$STATUS" "status of unwrap with other AAD"
assert_contains "$OUT" $'Unwrapping key...\n\nFAILED\n\n'
assert_contains "$OUT" "The ciphertext could not be unwrapped with this key and additional authentication data."

# locker get: two one-column tables, the transport key a PEM public key.
ok "$VORNIX" vx locker create --max-retrievals=2
locker=$(awk 'NR == 2 { print $1 }' <<<"$OUT")
assert_contains "$OUT" "Locker ID"
ok "$VORNIX" vx locker get "$locker"
assert_eq "Transport Key" "$(sed -n 1p <<<"$OUT" | sed 's/ *$//')"
assert_eq "Import Token" "$(sed -n 3p <<<"$OUT" | sed 's/ *$//')"
assert_eq 4 "$(wc -l <<<"$OUT")" "lines of locker get"
awk 'NR == 2 { print $1 }' <<<"$OUT" | base64 -d | openssl pkey -pubin -noout 2>/dev/null ||
  fail "the transport key is no PEM public key: [$OUT]"
run "$VORNIX" vx locker get
assert_eq 1 "$STATUS" "status of locker get without a locker ID"
assert_contains "$ERR" "Error: accepts 1 arg(s), received 0"
# Framework errors end with status 1, their texts unchanged; the bare
# command and --help still succeed.
run "$VORNIX" vx list --bogus
assert_eq 1 "$STATUS" "status of an unknown flag"
assert_contains "$ERR" "Error: unknown flag: --bogus"
run "$VORNIX" vx lisst
assert_eq 1 "$STATUS" "status of an unknown command"
assert_contains "$ERR" 'Error: unknown command "lisst" for "vx"'
run "$VORNIX" vx
assert_eq 0 "$STATUS" "status of vx alone"
run "$VORNIX" vx --help
assert_eq 0 "$STATUS" "status of vx --help"
run "$VORNIX" vx list --help
assert_eq 0 "$STATUS" "status of vx list --help"

# region-set: the menu on standard input stores the choice in the plug-in's settings.
STATUS=0
OUT=$(printf '2\n' | "$VORNIX" vx region-set) || STATUS=$?
assert_eq 0 "$STATUS" "status of the region menu"
assert_eq $'Select a Region:\n1. au-syd\n2. jp-tok\n3. eu-de\n4. eu-gb\n5. us-south\n6. us-east\n7. staging(us-south)\nEnter a number: \nOK' "$OUT"
assert_contains "$(cat "$settings")" '"TARGET_REGION": "jp-tok"'
# VX_PRIVATE_ADDR still wins over the stored region.
ok "$VORNIX" vx list
assert_contains "$OUT" "process-root"
ok "$VORNIX" vx region-set --unset
assert_eq "OK" "$OUT"

# Output that cannot be written fails the run and says so.
for words in "vx list" "vx list --output json" "vx --help" "SendMetadata"; do
  STATUS=0
  # shellcheck disable=SC2086
  "$VORNIX" $words >/dev/full 2>"$TMP/err" || STATUS=$?
  assert_eq 1 "$STATUS" "status of '$words' into a full device"
  assert_contains "$(cat "$TMP/err")" "write /dev/stdout: " "'$words' into a full device"
done
# A reader that is gone (`| head`): a failure with its cause, not a signal.
for words in "vx list" "vx --help"; do
  # shellcheck disable=SC2086
  STATUS=$(python3 - "$VORNIX" $words 2>"$TMP/err" <<'PY'
import os, subprocess, sys
r, w = os.pipe()
os.close(r)
print(subprocess.run(sys.argv[1:], stdout=w).returncode)
PY
)
  assert_eq 1 "$STATUS" "status of '$words' into a closed pipe"
  assert_contains "$(cat "$TMP/err")" "write /dev/stdout: broken pipe" "'$words' into a closed pipe"
done
echo PASS
