#!/usr/bin/env bash
# What the plug-in puts on the wire, and when, against two servers that log
# every event (tests/wire_server.py): the service connection is made while
# the token refresh is on its way, the service request goes out on it only
# after the refresh has been answered and holds exactly the bytes it always
# held; when the refresh fails, the connection made ahead is closed without
# a byte of a request.
source "$(dirname "$0")/lib.sh"
HERE=$(cd "$(dirname "$0")" && pwd)

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1" -keyout "$TMP/server.key" -out "$TMP/server.pem" \
  >/dev/null 2>&1 || fail "cannot make a certificate"
export SSL_CERT_FILE="$TMP/server.pem" VX_INSTANCE_ID=0f5c3c52-7a3c-4d6e-9f41-3b2a1c0d9e87
META="$VIDUDIZIZIR_HOME/.meridex"
mkdir -p "$META"
chmod 700 "$META"

# serve NAME [wire_server.py options...]: starts the servers with the event
# log $TMP/NAME.events, a host configuration logged in to their identity
# endpoint, and the plug-in's service address pointed at their service.
serve() {
  local name=$1
  shift
  EVENTS="$TMP/$name.events"
  python3 "$HERE/wire_server.py" --cert "$TMP/server.pem" --key "$TMP/server.key" \
    --log "$EVENTS" --lifetime 60 "$@" >"$TMP/$name.ports" 2>"$TMP/$name.err" &
  EMULATOR_PIDS+=($!)
  local i
  for ((i = 0; i < 100; i++)); do
    [ -s "$TMP/$name.ports" ] && break
    sleep 0.1
  done
  [ -s "$TMP/$name.ports" ] || fail "wire server did not start: $(cat "$TMP/$name.err")"
  local ports
  ports=$(cat "$TMP/$name.ports")
  ID_PORT=$(sed -E 's/identity=([0-9]+).*/\1/' <<<"$ports")
  SVC_PORT=$(sed -E 's/.*service=([0-9]+)/\1/' <<<"$ports")
  export VX_PRIVATE_ADDR="https://127.0.0.1:$SVC_PORT"
  printf '{\n  "IAMEndpoint": "https://127.0.0.1:%s",\n  "IAMToken": "Bearer AT0",\n  "IAMRefreshToken": "RT0",\n  "Region": "us-south"\n}' \
    "$ID_PORT" >"$META/config.json"
  chmod 600 "$META/config.json"
}

# events ROLE-AND-KIND: the event lines that begin so, in order.
events() { grep -n "^$1" "$EVENTS" || true; }
# line_of EVENT: the position of the first such event in the log.
line_of() {
  local n
  n=$(grep -n -m1 "^$1" "$EVENTS" | cut -d: -f1)
  [ -n "$n" ] || fail "no '$1' event; the log: [$(cat "$EVENTS")]"
  echo "$n"
}
# wait_for EVENT: waits (at most 10 s) until the log has it.
wait_for() {
  local i
  for ((i = 0; i < 100; i++)); do
    grep -q "^$1" "$EVENTS" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no '$1' event within 10 s; the log: [$(cat "$EVENTS" 2>/dev/null)]"
}

# A refresh that takes its time: the service connection is made and through
# its handshake meanwhile, but its request waits for the new token.
serve slow --identity-delay 0.5
ok "$VORNIX" vx list
assert_contains "$OUT" "SUCCESS"
wait_for "service closed"
[ "$(line_of "service handshake")" -lt "$(line_of "identity answered")" ] ||
  fail "the service connection was not made during the refresh: [$(cat "$EVENTS")]"
[ "$(line_of "identity answered")" -lt "$(line_of "service first-byte")" ] ||
  fail "the service request went out before the refresh was answered: [$(cat "$EVENTS")]"
assert_eq 1 "$(events "service accept" | wc -l)" "service connections"
assert_eq 1 "$(events "identity accept" | wc -l)" "identity connections"

# The bytes of both requests, exactly.
request_hex() { events "$1 request" | head -1 | sed -E 's/^[0-9]+:[a-z]+ request //'; }
hex() { od -An -tx1 -v | tr -d ' \n'; }
want_service=$(printf 'GET /api/v2/keys?limit=200&offset=0 HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nAuthorization: Bearer AT1\r\naccept: application/vnd.zephra.collection+json\r\nmeridex-instance: %s\r\nConnection: close\r\n\r\n' \
  "$SVC_PORT" "$VX_INSTANCE_ID" | hex)
assert_eq "$want_service" "$(request_hex service)" "service request bytes"
identity_request=$(python3 -c 'import sys; print(bytes.fromhex(sys.argv[1]).decode("latin-1"))' \
  "$(request_hex identity)")
assert_contains "$identity_request" $'POST /identity/token HTTP/1.1\r\n' "identity request"
assert_contains "$identity_request" "refresh_token=RT0" "identity request"
assert_eq "service closed $((${#want_service} / 2))" "$(events "service closed" | sed -E 's/^[0-9]+://')" \
  "bytes the service received"

# A refused refresh: the connection made ahead carries no byte and is closed.
serve refused --identity-status 400
run "$VORNIX" vx list
assert_eq 1 "$STATUS" "exit status of a refused refresh"
assert_contains "$ERR" "Token refresh failed: "
wait_for "service closed"
assert_eq "service closed 0" "$(events "service closed" | sed -E 's/^[0-9]+://')" "the unused connection"
assert_eq "" "$(events "service first-byte")" "service bytes after a refused refresh"
assert_eq 1 "$(events "service accept" | wc -l)" "service connections after a refused refresh"

# A command that stops before its service call makes no connection at all.
serve no_call
run "$VORNIX" vx get
assert_eq 1 "$STATUS" "exit status of a usage error"
sleep 0.3
assert_eq "" "$(cat "$EVENTS" 2>/dev/null)" "events of a command without an exchange"
echo PASS
