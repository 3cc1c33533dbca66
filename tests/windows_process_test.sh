#!/usr/bin/env bash
# The Windows plug-in (vornix.exe under Wine) run directly as a process, the
# way the host runs it, against the Linux emulator on loopback over HTTPS
# with verification on (trust through SSL_CERT_FILE), with a login file the
# Linux host stand-in wrote under VIDUDIZIZIR_HOME: metadata, create, list,
# wrap/unwrap with AAD, region-set with the menu on standard input.
# VX_BUILD_DIR names the Linux build, VX_WINDOWS_BUILD_DIR the Windows one.
source "$(dirname "$0")/lib.sh"
: "${VX_WINDOWS_BUILD_DIR:?VX_WINDOWS_BUILD_DIR must name the Windows build directory}"
EXE="$VX_WINDOWS_BUILD_DIR/vornix.exe"
WINE_RUN="$(cd "$(dirname "$0")/.." && pwd)/cmake/wine-run.sh"
[ -f "$EXE" ] || fail "$EXE is not built"
export VX_WINEPREFIX=${VX_WINEPREFIX:-$VX_WINDOWS_BUILD_DIR/wine}

rsa_certificate emu
start_emulator emu --cert "$TMP/emu.pem" --key "$TMP/emu.key" --instance "$TEST_INSTANCE"
export SSL_CERT_FILE="$TMP/emu.pem" IAM_ENDPOINT="$URL" VX_PRIVATE_ADDR="$URL"
export VX_INSTANCE_ID="$TEST_INSTANCE"
ok "$VIDUDIZIZIR" login --apikey "$API_KEY"
config="$VIDUDIZIZIR_HOME/.meridex/config.json"
settings="$VIDUDIZIZIR_HOME/.meridex/plugins/vornix/config.json"
token_of() { sed -nE 's/^[[:space:]]*"IAMToken": "([^"]*)",?$/\1/p' "$config"; }

# The Windows program sees the same files through Wine's Z: drive.
winvx() {
  VIDUDIZIZIR_HOME="Z:$VIDUDIZIZIR_HOME" SSL_CERT_FILE="Z:$SSL_CERT_FILE" "$WINE_RUN" "$EXE" "$@"
}
export VIDUDIZIZIR_HOME

# The metadata answer: the same bytes as the Linux build's.
ok "$VORNIX" SendMetadata
cp "$TMP/out" "$TMP/linux-metadata"
ok winvx SendMetadata
cmp -s "$TMP/linux-metadata" "$TMP/out" || fail "metadata differs from the Linux build's: [$OUT]"

# list: the refreshed token is written back to the host configuration.
before=$(token_of)
ok winvx vx list
assert_eq $'Retrieving keys...\n\nSUCCESS\n\nKey ID   Key Name   ' "$OUT" "list of an empty instance"
assert_eq "" "$ERR"
[ "$(token_of)" != "$before" ] || fail "the token refresh stored no new token"

# A non-ASCII key name goes through the wide command line unchanged.
ok winvx vx create "schlüssel-日本" --output json
root=$(sed -nE 's/^[[:space:]]*"id": "([^"]*)",?$/\1/p' <<<"$OUT" | head -n1)
[ -n "$root" ] || fail "no key ID in [$OUT]"
ok winvx vx list
assert_contains "$OUT" "$root   schlüssel-日本"
ok "$VORNIX" vx list
assert_contains "$OUT" "$root   schlüssel-日本"

# wrap and unwrap with AAD; the Linux build unwraps what the Windows one wrapped.
dek=$(openssl rand -base64 32)
ok winvx vx wrap "$root" -p "$dek" -a "one, zwei-ü"
ciphertext=$(awk 'found { print $1; exit } /^Ciphertext/ { found = 1 }' <<<"$OUT")
assert_contains "$OUT" $'Wrapping key...\n\nSUCCESS\n\nCiphertext'
ok winvx vx unwrap "$root" "$ciphertext" -a "one, zwei-ü" --output json
assert_contains "$OUT" $'{\n\t"Plaintext": "'"$dek"$'",\n\t"Rewrapped Plaintext": "'
ok "$VORNIX" vx unwrap "$root" "$ciphertext" -a "one, zwei-ü" --output json
assert_contains "$OUT" "\"Plaintext\": \"$dek\""
run winvx vx unwrap "$root" "$ciphertext" -a "one, zwei-u"
assert_eq 1 "$STATUS" "status of unwrap with other AAD"
assert_contains "$OUT" $'Unwrapping key...\n\nFAILED\n\n'
assert_contains "$OUT" "The ciphertext could not be unwrapped with this key and additional authentication data."

# region-set: the menu on standard input stores the choice in the plug-in's settings.
STATUS=0
OUT=$(printf '2\r\n' | winvx vx region-set 2>"$TMP/err") || STATUS=$?
assert_eq 0 "$STATUS" "status of the region menu: $(cat "$TMP/err")"
assert_eq $'Select a Region:\n1. au-syd\n2. jp-tok\n3. eu-de\n4. eu-gb\n5. us-south\n6. us-east\n7. staging(us-south)\nEnter a number: \nOK' "$OUT"
assert_contains "$(cat "$settings")" '"TARGET_REGION": "jp-tok"'
ok winvx vx region-set --unset
assert_eq "OK" "$OUT"

# Verification stays on: a server the trusted roots did not sign is refused.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$TMP/other.key" -out "$TMP/other.pem" \
  -days 1 -subj "/CN=other" >/dev/null 2>&1
SSL_CERT_FILE="$TMP/other.pem"
run winvx vx list
assert_eq 1 "$STATUS" "status with an untrusted server"
assert_contains "$OUT" $'FAILED\n\nInternal Error, try again.'
# ... and no other roots are consulted: the Windows store does not know it either.
unset SSL_CERT_FILE
VIDUDIZIZIR_HOME="Z:$VIDUDIZIZIR_HOME" run "$WINE_RUN" "$EXE" vx list
assert_eq 1 "$STATUS" "status with the Windows store only"
echo "windows process test passed"
