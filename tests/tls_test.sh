#!/usr/bin/env bash
# Certificate verification. The emulator serves a certificate of a test CA
# valid for 127.0.0.1 only; SSL_CERT_FILE trusts that CA. The identity
# endpoint is always reached as 127.0.0.1 (the token refresh uses the
# default client, which VX_SKIP_VERIFY does not touch); the service is
# reached as 127.0.0.1 (trusted) or as localhost, a name the certificate
# does not vouch for.
source "$(dirname "$0")/lib.sh"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=e2e test CA" \
  -keyout "$TMP/ca.key" -out "$TMP/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
  -keyout "$TMP/server.key" -out "$TMP/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >"$TMP/ext"
openssl x509 -req -in "$TMP/server.csr" -CA "$TMP/ca.pem" -CAkey "$TMP/ca.key" \
  -CAcreateserial -days 2 -extfile "$TMP/ext" -out "$TMP/server.pem" 2>/dev/null

start_emulator emu --cert "$TMP/server.pem" --key "$TMP/server.key" --instance "$TEST_INSTANCE"
port=${URL##*:}
export VX_INSTANCE_ID="$TEST_INSTANCE"

# Without the CA the login itself is refused.
run "$VIDUDIZIZIR" login --apikey "$API_KEY" -a "$URL"
assert_eq 1 "$STATUS" "status of login without trusting the CA"
assert_contains "$ERR" "tls: failed to verify certificate"

export SSL_CERT_FILE="$TMP/ca.pem"
ok "$VIDUDIZIZIR" login --apikey "$API_KEY" -a "$URL"

# Trusted certificate, verification on.
VX_PRIVATE_ADDR="https://127.0.0.1:$port" ok "$VIDUDIZIZIR" vx list
assert_contains "$OUT" "SUCCESS"

# A certificate the service's name is not covered by: refused...
run env VX_PRIVATE_ADDR="https://localhost:$port" "$VIDUDIZIZIR" vx list
assert_eq 1 "$STATUS" "status of list against an untrusted certificate"
assert_contains "$OUT" "Retrieving keys..."
assert_contains "$OUT" "FAILED"
assert_not_contains "$OUT" "SUCCESS"
assert_contains "$OUT" "tls: failed to verify certificate"

# ...unless VX_SKIP_VERIFY switches the service's verification off.
run env VX_PRIVATE_ADDR="https://localhost:$port" VX_SKIP_VERIFY=1 "$VIDUDIZIZIR" vx list
assert_eq 0 "$STATUS" "status of list with VX_SKIP_VERIFY; stdout [$OUT]"
assert_contains "$OUT" "SUCCESS"

# VX_SKIP_VERIFY leaves the token refresh verified: without the CA it fails.
run env -u SSL_CERT_FILE VX_PRIVATE_ADDR="https://localhost:$port" VX_SKIP_VERIFY=1 \
  "$VIDUDIZIZIR" vx list
assert_eq 1 "$STATUS" "status of list when the refresh cannot verify"
assert_eq $'FAILED\n\nInternal Error, try again.' "$OUT"
# The cause is on standard error, in one line.
assert_contains "$ERR" "Token refresh failed: Post \"$URL/identity/token\": tls: failed to verify certificate"
assert_eq 1 "$(wc -l <<<"$ERR")" "lines on standard error"

# The protocol floor is the system's OpenSSL configuration: one that asks
# for TLS 1.3 keeps the plug-in away from servers offering only TLS 1.2,
# which the default configuration reaches.
cat >"$TMP/floor.cnf" <<'CNF'
openssl_conf = init
[init]
ssl_conf = ssl
[ssl]
system_default = floor
[floor]
MinProtocol = TLSv1.3
CNF
python3 "$(dirname "$0")/wire_server.py" --cert "$TMP/server.pem" --key "$TMP/server.key" \
  --log "$TMP/wire.events" --lifetime 60 --tls12-only >"$TMP/wire.ports" 2>"$TMP/wire.err" &
EMULATOR_PIDS+=($!)
for ((i = 0; i < 100; i++)); do
  [ -s "$TMP/wire.ports" ] && break
  sleep 0.1
done
[ -s "$TMP/wire.ports" ] || fail "wire server did not start: $(cat "$TMP/wire.err")"
ports=$(cat "$TMP/wire.ports")
old_identity="https://127.0.0.1:$(sed -E 's/identity=([0-9]+).*/\1/' <<<"$ports")"
old_service="https://127.0.0.1:$(sed -E 's/.*service=([0-9]+)/\1/' <<<"$ports")"
run env OPENSSL_CONF="$TMP/floor.cnf" IAM_ENDPOINT="$old_identity" VX_PRIVATE_ADDR="$old_service" \
  "$VORNIX" vx list
assert_eq 1 "$STATUS" "status of a refresh below the system's floor"
assert_contains "$ERR" "Token refresh failed: Post \"$old_identity/identity/token\": tls: "
run env IAM_ENDPOINT="$old_identity" VX_PRIVATE_ADDR="$old_service" "$VORNIX" vx list
assert_eq 0 "$STATUS" "status of list over TLS 1.2; stdout [$OUT] stderr [$ERR]"
echo PASS
