#!/usr/bin/env bash
# Keys and envelope encryption through the host and the plug-in, over HTTPS
# with the emulator's certificate trusted through SSL_CERT_FILE.
source "$(dirname "$0")/lib.sh"

start_emulator emu --cert-out "$TMP/emu.pem" --instance "$TEST_INSTANCE"
export SSL_CERT_FILE="$TMP/emu.pem" IAM_ENDPOINT="$URL" VX_PRIVATE_ADDR="$URL"
export VX_INSTANCE_ID="$TEST_INSTANCE"
ok "$VIDUDIZIZIR" login --apikey "$API_KEY"

vx() { ok "$VIDUDIZIZIR" vx "$@"; }
# The string member $1 of the JSON in OUT.
member() { sed -nE "s/^[[:space:]]*\"$1\": \"([^\"]*)\",?\$/\\1/p" <<<"$OUT" | head -n1; }
unwrap_error="The ciphertext could not be unwrapped with this key and additional authentication data."

vx create e2e-root --output json
root=$(member id)
[ -n "$root" ] || fail "no key ID in [$OUT]"
vx list
assert_contains "$OUT" "$root"
assert_contains "$OUT" "e2e-root"

# Wrap then unwrap returns the original data key.
dek=$(openssl rand -base64 32)
vx wrap "$root" -p "$dek" -a "tenant-7, orders" --output json
ciphertext=$(member Ciphertext)
vx unwrap "$root" "$ciphertext" -a "tenant-7, orders" --output json
assert_eq "$dek" "$(member Plaintext)" "unwrapped data key"

# Another AAD is refused with the service's text.
for aad in "tenant-7, order" "tenant-7,orders" "orders, tenant-7" ""; do
  run "$VIDUDIZIZIR" vx unwrap "$root" "$ciphertext" -a "$aad"
  assert_eq 1 "$STATUS" "status of unwrap with AAD [$aad]"
  assert_contains "$OUT" "FAILED"
  assert_contains "$OUT" "$unwrap_error"
done
# Entries are bound one by one: ["ab","c"] never opens ["a","bc"].
vx wrap "$root" -p "$dek" -a "ab, c" --output json
run "$VIDUDIZIZIR" vx unwrap "$root" "$(member Ciphertext)" -a "a, bc"
assert_eq 1 "$STATUS"
assert_contains "$OUT" "$unwrap_error"

# A generated data key: only its ciphertext is shown; it unwraps to 32 bytes.
vx wrap "$root" --output json
assert_not_contains "$OUT" "Plaintext"
vx unwrap "$root" "$(member Ciphertext)" --output json
assert_eq 32 "$(member Plaintext | base64 -d | wc -c)" "length of a generated data key"

# After rotation the older ciphertext still unwraps, rewrapped under the new version.
vx rotate "$root"
assert_contains "$OUT" "Rotating root key..."
vx unwrap "$root" "$ciphertext" -a "tenant-7, orders" --output json
assert_eq "$dek" "$(member Plaintext)" "data key unwrapped after rotation"
rewrapped=$(member "Rewrapped Plaintext")
[ -n "$rewrapped" ] && [ "$rewrapped" != "$ciphertext" ] || fail "no new ciphertext in [$OUT]"
vx unwrap "$root" "$rewrapped" -a "tenant-7, orders" --output json
assert_eq "$dek" "$(member Plaintext)" "data key unwrapped from the rewrapped ciphertext"

# Import under a locker's transport key, encrypted with the openssl command line.
vx locker create
locker=$(awk 'NR == 2 { print $1 }' <<<"$OUT")
vx locker get "$locker"
awk 'found { print $1; exit } /^Transport Key/ { found = 1 }' <<<"$OUT" | base64 -d >"$TMP/transport.pem"
token=$(awk 'found { print $1; exit } /^Import Token/ { found = 1 }' <<<"$OUT")
openssl rand 32 >"$TMP/material"
encrypted=$(openssl pkeyutl -encrypt -pubin -inkey "$TMP/transport.pem" \
  -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256 -pkeyopt rsa_mgf1_md:sha256 \
  -in "$TMP/material" | base64 -w0)
vx create e2e-imported -k "$encrypted" -c "$locker" -t "$token" --output json
imported=$(member id)
vx wrap "$imported" -p "$dek" --output json
vx unwrap "$imported" "$(member Ciphertext)" --output json
assert_eq "$dek" "$(member Plaintext)" "data key under the imported root key"
# The locker's second retrieval is refused (one by default): exit status 5.
run "$VIDUDIZIZIR" vx locker get "$locker"
assert_eq 5 "$STATUS" "status of a locker get beyond its retrievals"

vx delete "$root"
run "$VIDUDIZIZIR" vx get "$root"
assert_eq 1 "$STATUS" "status of get after delete"
assert_contains "$OUT" "The key could not be found in this instance."
echo PASS
