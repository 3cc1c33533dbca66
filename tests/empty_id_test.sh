#!/usr/bin/env bash
# The shipped plug-in given an empty key or locker ID, as a script with an
# unset variable passes it: every command refuses it with its "Incorrect
# usage." text and status 1 before anything is exchanged. Both the identity
# and the service address point at a loopback listener that notes every
# connection; it must see none.
source "$(dirname "$0")/lib.sh"

python3 - "$TMP/connections" >"$TMP/listener.port" <<'PY' &
import socket, sys, time
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(16)
listener.settimeout(0.5)
print(listener.getsockname()[1], flush=True)
end = time.time() + 120
with open(sys.argv[1], "a") as log:
    while time.time() < end:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        log.write("connection\n")
        log.flush()
        conn.close()
PY
EMULATOR_PIDS+=($!)
for ((i = 0; i < 100; i++)); do
  [ -s "$TMP/listener.port" ] && break
  sleep 0.1
done
[ -s "$TMP/listener.port" ] || fail "the listener did not start"
addr="https://127.0.0.1:$(cat "$TMP/listener.port")"
export IAM_ENDPOINT="$addr" VX_PRIVATE_ADDR="$addr" VX_INSTANCE_ID="$TEST_INSTANCE"
: >"$TMP/connections"

# A logged-in host configuration whose tokens a refresh would replace.
meta="$VIDUDIZIZIR_HOME/.meridex"
mkdir -p "$meta"
chmod 700 "$meta"
printf '{"IAMEndpoint": "%s", "IAMToken": "Bearer AT0", "IAMRefreshToken": "RT0", "Region": "us-south"}' \
  "$addr" >"$meta/config.json"
before=$(cat "$meta/config.json")

key="Incorrect usage. KEY_ID is empty; provide a non-empty KEY_ID as an argument."
root="Incorrect usage. ROOT_KEY_ID is empty; provide a non-empty ROOT_KEY_ID as an argument."
locker="Incorrect usage. LOCKER_ID is empty; provide a non-empty LOCKER_ID as an argument."
check() {
  local want=$1
  shift
  run "$VORNIX" vx "$@"
  assert_eq 1 "$STATUS" "status of vx $*"
  assert_eq "$want" "$OUT" "output of vx $*"
  assert_contains "$ERR" "USAGE:" "usage after vx $*"
}
check "$key" get ""
check "$key" delete ""
check "$key" policy get ""
check "$key" policy set "" -p 3
check "$root" wrap ""
check "$root" unwrap "" QUJD
check "$root" rotate ""
check "$locker" locker get ""
check "$locker" locker metadata ""
assert_eq "" "$(cat "$TMP/connections")" "connections to the identity or service address"
assert_eq "$before" "$(cat "$meta/config.json")" "host configuration (no token refresh)"

# The listener does see an exchange: a non-empty ID reaches it.
run "$VORNIX" vx get k
assert_eq 1 "$STATUS" "status of get with an unreachable service"
[ -s "$TMP/connections" ] || fail "the listener saw no connection from get k"
echo "empty identifiers: all passed"
