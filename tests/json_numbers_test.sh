#!/usr/bin/env bash
# Numbers in the configuration files as the platform decodes them: a member
# the record does not know may hold any number, an integer member takes a
# 64-bit integer exactly, and the token refresh of every command writes all
# of them back byte for byte while the user stays logged in. A case variant
# of a token member never shadows the token itself.
source "$(dirname "$0")/lib.sh"

start_emulator emu --cert-out "$TMP/emu.pem" --instance "$TEST_INSTANCE"
export SSL_CERT_FILE="$TMP/emu.pem" IAM_ENDPOINT="$URL" VX_PRIVATE_ADDR="$URL"
export VX_INSTANCE_ID="$TEST_INSTANCE"
config="$VIDUDIZIZIR_HOME/.meridex/config.json"
settings="$VIDUDIZIZIR_HOME/.meridex/plugins/vornix/config.json"
empty_list=$'Retrieving keys...\n\nSUCCESS\n\nKey ID   Key Name   '
ok "$VIDUDIZIZIR" login --apikey "$API_KEY"
# One refresh leaves the file in the sorted form every later refresh writes.
ok "$VORNIX" vx list

# The file without its two token members, which each refresh replaces.
without_tokens() { grep -vE '^  "IAM(Refresh)?Toke[nN]": ' "$config"; }
token_of() { sed -nE 's/^  "IAMToken": "([^"]*)",?$/\1/p' "$config"; }

# Members sorting first and last, and an integer field at its maximum.
sed -i -e '1a\  "AAHuge": 1e400,\n  "AANested": [\n    18446744073709551615,\n    -1.5E+999,\n    123456789012345678901234567890\n  ],\n  "AANever": 9223372036854775807,' \
  -e 's/^  "UpdateCheckInterval": [0-9]*,$/  "UpdateCheckInterval": 9223372036854775807,/' "$config"
assert_contains "$(cat "$config")" '"UpdateCheckInterval": 9223372036854775807,'
numbers=$(without_tokens)

for round in 1 2; do
  before=$(token_of)
  ok "$VORNIX" vx list
  assert_eq "$empty_list" "$OUT" "list, round $round"
  [ "$(token_of)" != "$before" ] || fail "round $round: the refresh stored no new token"
  assert_eq "$numbers" "$(without_tokens)" "config.json after round $round"
done
ok "$VIDUDIZIZIR" target
assert_contains "$OUT" "Logged in: yes"

# The plug-in's settings keep such numbers through a change of another key.
mkdir -p "$(dirname "$settings")"
printf '{"TARGET_REGION":"jp-tok","big":1e400,"u":18446744073709551615}' >"$settings"
ok "$VORNIX" vx region-set --unset
assert_eq "OK" "$OUT"
assert_eq $'{\n  "big": 1e400,\n  "u": 18446744073709551615\n}' "$(cat "$settings")" \
  "settings after region-set --unset"

# A stale case variant of the refresh token beside the real one: the refresh
# uses the real one, and the write leaves no variant behind.
sed -i -e 's/^  "IAMRefreshToken": /  "IAMRefreshTokeN": "STALE",\n&/' \
  -e 's/^  "IAMToken": /  "IAMTokEn": "",\n&/' "$config"
assert_contains "$(cat "$config")" '"IAMRefreshTokeN": "STALE",'
ok "$VORNIX" vx list
assert_eq "$empty_list" "$OUT" "list beside case variants"
assert_not_contains "$(cat "$config")" "IAMRefreshTokeN" "config.json"
assert_not_contains "$(cat "$config")" "IAMTokEn" "config.json"
assert_eq "$numbers" "$(without_tokens)" "config.json after the variants"

# Integer flags take the 64-bit range and send it unchanged: the service,
# not the flag parser, judges the value; beyond it the parser's text.
run "$VORNIX" vx locker create --max-retrievals=4294967297 -e 9223372036854775807
assert_eq 4 "$STATUS" "status of locker create beyond 32 bits"
assert_contains "$OUT" "the number of retrievals 0 to 1000000."
run "$VORNIX" vx locker create -m 9223372036854775808
assert_contains "$ERR" 'Error: invalid argument "9223372036854775808" for "-m, --max-retrievals" flag: strconv.ParseInt: parsing "9223372036854775808": value out of range'
echo "PASS"
