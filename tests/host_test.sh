#!/usr/bin/env bash
# The local host CLI as a process: login, logout, target, config and the
# routing of plug-in commands, against the emulator's identity service.
source "$(dirname "$0")/lib.sh"

# The emulator takes its API key from its credential variable.
export VORNIX_EMULATOR_API_KEY="e2e-$RANDOM$RANDOM-key"
start_emulator emu --cert-out "$TMP/emu.pem" --instance "$TEST_INSTANCE"
assert_eq "(given)" "$API_KEY" "printed API key"
export SSL_CERT_FILE="$TMP/emu.pem"
config="$VIDUDIZIZIR_HOME/.meridex/config.json"

# Help lists the plug-in's command found beside the host.
ok "$VIDUDIZIZIR" help
assert_contains "$OUT" "vx      Plug-in for the Zephra Vornix service  (vornix)"

# Not logged in: the plug-in names the host it was started by.
run "$VIDUDIZIZIR" vx list
assert_eq 1 "$STATUS" "status of vx list before login"
assert_eq "Not logged in to the Zephra Divov CLI. Use 'vidudizizir login' to log in." "$OUT"

# A wrong key: the identity service's refusal, nothing stored.
run "$VIDUDIZIZIR" login --apikey wrong-key -a "$URL"
assert_eq 1 "$STATUS" "status of a refused login"
assert_contains "$ERR" "FAILED"
assert_contains "$ERR" "Remote server error. Status code: 400"
if [ -f "$config" ]; then assert_not_contains "$(cat "$config")" "Bearer"; fi

# No identity endpoint anywhere.
run "$VIDUDIZIZIR" login --apikey "$VORNIX_EMULATOR_API_KEY"
assert_eq 1 "$STATUS"
assert_contains "$ERR" "No identity endpoint: give -a IDENTITY_ENDPOINT or set IAM_ENDPOINT."

# The key from the host's credential variable.
VIDUDIZIZIR_API_KEY="$VORNIX_EMULATOR_API_KEY" ok "$VIDUDIZIZIR" login -a "$URL" -r us-south
assert_contains "$OUT" "Authenticating..."
assert_contains "$OUT" "Region: us-south"
stored=$(cat "$config")
assert_contains "$stored" "\"IAMEndpoint\": \"$URL\""
assert_contains "$stored" '"IAMToken": "Bearer '
assert_contains "$stored" '"Region": "us-south"'
assert_contains "$stored" '"RegionID": "zephra:yp:us-south"'
assert_not_contains "$stored" "$VORNIX_EMULATOR_API_KEY" "the configuration file"
assert_eq 600 "$(stat -c %a "$config")" "mode of the configuration file"

# The key from a file; the endpoint from the last login.
(umask 077 && echo "$VORNIX_EMULATOR_API_KEY" >"$TMP/key")
ok "$VIDUDIZIZIR" login --apikey "@$TMP/key"
assert_contains "$OUT" "Identity endpoint: $URL"
assert_contains "$OUT" "Region: us-south"

ok "$VIDUDIZIZIR" target -r eu-de
assert_contains "$OUT" "Region: eu-de"
ok "$VIDUDIZIZIR" target
assert_contains "$OUT" "Region: eu-de"
assert_contains "$OUT" "Logged in: yes"

ok "$VIDUDIZIZIR" config --locale fr_FR
assert_contains "$(cat "$config")" '"Locale": "fr_FR"'

# Plug-in commands: arguments pass unchanged, the exit status comes back.
export VX_PRIVATE_ADDR="$URL" VX_INSTANCE_ID="$TEST_INSTANCE"
ok "$VIDUDIZIZIR" vx list --output json
assert_eq "[]" "$OUT"
run "$VIDUDIZIZIR" vx get
assert_eq 1 "$STATUS" "status of vx get without a key ID"
assert_eq "Incorrect usage. To get a key, provide KEY_ID as an argument." "$OUT"
assert_contains "$ERR" "get KEY_ID [command options]"
run "$VIDUDIZIZIR" vx locker get 00112233-4455-6677-8899-aabbccddeeff
assert_eq 5 "$STATUS" "status of locker get of an unknown locker"

run "$VIDUDIZIZIR" nope list
assert_eq 1 "$STATUS"
assert_eq "'nope' is not a registered command. See 'vidudizizir help'." "$ERR"
run "$VIDUDIZIZIR" login --password x
assert_eq 1 "$STATUS"
assert_contains "$ERR" "Incorrect usage: unknown flag '--password' for 'login'"

ok "$VIDUDIZIZIR" logout
run "$VIDUDIZIZIR" vx list
assert_eq 1 "$STATUS" "status of vx list after logout"
assert_contains "$OUT" "Not logged in"
stored=$(cat "$config")
assert_contains "$stored" '"IAMToken": ""'
assert_contains "$stored" '"Region": "eu-de"'

# Output that cannot be written fails the run and says so.
STATUS=0
"$VIDUDIZIZIR" help >/dev/full 2>"$TMP/err" || STATUS=$?
assert_eq 1 "$STATUS" "status of help into a full device"
assert_contains "$(cat "$TMP/err")" "write /dev/stdout: " "help into a full device"
echo PASS
