#!/usr/bin/env bash
# Colours on a real pseudo-terminal (script(1) from util-linux), none through
# a pipe, and the region-set menu read from standard input.
source "$(dirname "$0")/lib.sh"

start_emulator emu --cert-out "$TMP/emu.pem" --instance "$TEST_INSTANCE"
export SSL_CERT_FILE="$TMP/emu.pem" IAM_ENDPOINT="$URL" VX_PRIVATE_ADDR="$URL"
export VX_INSTANCE_ID="$TEST_INSTANCE"
ok "$VIDUDIZIZIR" login --apikey "$API_KEY"
settings="$VIDUDIZIZIR_HOME/.meridex/plugins/vornix/config.json"
esc=$'\e'
# The common colour switches are the caller's; these runs set them themselves.
unset NO_COLOR
export TERM=xterm

# on_terminal INPUT COMMAND: runs COMMAND (one shell word list) on a
# pseudo-terminal with INPUT typed; OUT holds what the terminal showed.
on_terminal() {
  STATUS=0
  printf '%s' "$1" | script -qec "$2" /dev/null >"$TMP/tty" 2>&1 || STATUS=$?
  OUT=$(tr -d '\r' <"$TMP/tty")
}

on_terminal "" "'$VIDUDIZIZIR' vx list"
assert_eq 0 "$STATUS" "status of list on a terminal"
assert_contains "$OUT" "${esc}[1;32mSUCCESS${esc}[0m" "terminal output"

on_terminal "" "VIDUDIZIZIR_COLOR=false '$VIDUDIZIZIR' vx list"
assert_contains "$OUT" "SUCCESS"
assert_not_contains "$OUT" "$esc" "terminal output with colours switched off"

# NO_COLOR (non-empty) and a dumb terminal switch colours off; the host's
# own switch still turns them on.
for switch in "NO_COLOR=1" "TERM=dumb"; do
  on_terminal "" "$switch '$VIDUDIZIZIR' vx list"
  assert_contains "$OUT" "SUCCESS"
  assert_not_contains "$OUT" "$esc" "terminal output with $switch"
done
on_terminal "" "NO_COLOR= '$VIDUDIZIZIR' vx list"
assert_contains "$OUT" "${esc}[1;32mSUCCESS${esc}[0m" "terminal output with NO_COLOR empty"
on_terminal "" "NO_COLOR=1 TERM=dumb VIDUDIZIZIR_COLOR=true '$VIDUDIZIZIR' vx list"
assert_contains "$OUT" "${esc}[1;32mSUCCESS${esc}[0m" "terminal output with colours asked for"

ok "$VIDUDIZIZIR" vx list
assert_contains "$OUT" "SUCCESS"
assert_not_contains "$OUT" "$esc" "piped output"

on_terminal "" "'$VIDUDIZIZIR' vx get 00112233-4455-6677-8899-aabbccddeeff"
assert_eq 1 "$STATUS" "status of a failing get on a terminal"
assert_contains "$OUT" "${esc}[1;31mFAILED${esc}[0m"

# The menu on a terminal: the typed answer, then OK in colour.
on_terminal $'3\n' "'$VIDUDIZIZIR' vx region-set"
assert_eq 0 "$STATUS" "status of the menu on a terminal"
assert_contains "$OUT" $'Select a Region:\n1. au-syd\n2. jp-tok\n3. eu-de'
assert_contains "$OUT" "${esc}[1;32mOK${esc}[0m"
assert_contains "$(cat "$settings")" '"TARGET_REGION": "eu-de"'

# The menu through a pipe: exact output, CRLF and a missing line feed accepted.
menu=$'Select a Region:\n1. au-syd\n2. jp-tok\n3. eu-de\n4. eu-gb\n5. us-south\n6. us-east\n7. staging(us-south)\nEnter a number: '
for answer in $'5\n' $'5\r\n' "5"; do
  STATUS=0
  OUT=$(printf '%s' "$answer" | "$VIDUDIZIZIR" vx region-set) || STATUS=$?
  assert_eq 0 "$STATUS" "status of menu answer [$answer]"
  assert_eq "$menu"$'\nOK' "$OUT" "menu output"
  assert_contains "$(cat "$settings")" '"TARGET_REGION": "us-south"'
done
for answer in $'8\n' $'05\n' $' 5\n' $'us-south\n' ""; do
  STATUS=0
  OUT=$(printf '%s' "$answer" | "$VIDUDIZIZIR" vx region-set) || STATUS=$?
  assert_eq 1 "$STATUS" "status of menu answer [$answer]"
  assert_eq "$menu"$'\nInvalid Selection, Vornix is only available in the above regions.' "$OUT"
done
assert_contains "$(cat "$settings")" '"TARGET_REGION": "us-south"'

ok "$VIDUDIZIZIR" vx region-set --unset
assert_not_contains "$(cat "$settings")" "TARGET_REGION"
echo PASS
