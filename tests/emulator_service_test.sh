#!/usr/bin/env bash
# The emulator as a service: its state survives kill -9 under concurrent
# writers with every answered write kept, and a burst of 1,024 connection
# attempts is taken at once (none waits for its SYN to be sent again).
source "$(dirname "$0")/lib.sh"
LOADGEN="$VX_BUILD_DIR/vornix-loadgen"
[ -x "$LOADGEN" ] || fail "$LOADGEN is not built"

run "$EMULATOR" --version
assert_eq 0 "$STATUS" "--version status"
[[ "$OUT" =~ ^vornix-emulator\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed [$OUT]"

token() {
  curl -sS --max-time 5 -d "grant_type=urn:zephra:params:oauth:grant-type:apikey&apikey=$API_KEY" \
    "$URL/identity/token" | sed -nE 's/.*"access_token":"([^"]+)".*/\1/p'
}

# writer N TOKEN: creates keys until the emulator goes away (at most 300),
# noting each key whose creation was answered.
writer() {
  local n=$1 token=$2 i code id
  for ((i = 0; i < 300; i++)); do
    code=$(curl -sS --max-time 5 -o "$TMP/body.$n" -w '%{http_code}' -X POST \
      -H "Authorization: Bearer $token" -H "meridex-instance: $TEST_INSTANCE" \
      -d '{"metadata":{"collectionType":"application/vnd.zephra.kms.key+json","collectionTotal":1},"resources":[{"type":"application/vnd.zephra.kms.key+json","name":"w'"$n-$i"'"}]}' \
      "$URL/api/v2/keys" 2>/dev/null) || break
    [ "$code" == 201 ] || break
    id=$(grep -oE '"id":"[0-9a-f-]{36}"' "$TMP/body.$n" | head -1 | cut -d'"' -f4)
    [ -n "$id" ] || break
    echo "$id" >>"$TMP/acked"
  done
}

state="$TMP/state.db"
: >"$TMP/acked"
for round in 1 2 3; do
  start_emulator "round$round" --http --state "$state" --instance "$TEST_INSTANCE"
  pid=${EMULATOR_PIDS[-1]}
  access=$(token)
  [ -n "$access" ] || fail "no token in round $round"
  writers=()
  for n in 1 2 3 4; do
    writer "$round$n" "$access" &
    writers+=($!)
  done
  sleep "0.$((RANDOM % 8 + 2))"
  kill -KILL "$pid"
  for w in "${writers[@]}"; do wait "$w" || true; done
  wait "$pid" 2>/dev/null || true
done
acked=$(sort -u "$TMP/acked" | wc -l)
[ "$acked" -gt 0 ] || fail "no write was answered before the kills"

python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("pragma integrity_check").fetchone()[0])' \
  "$state" >"$TMP/integrity"
assert_eq ok "$(cat "$TMP/integrity")" "integrity of the database after kill -9"

start_emulator after --http --state "$state"
assert_eq "$TEST_INSTANCE" "$INSTANCE" "instance after restart"
access=$(token)
curl -sS --max-time 10 -H "Authorization: Bearer $access" -H "meridex-instance: $TEST_INSTANCE" \
  "$URL/api/v2/keys?limit=5000" | grep -oE '"id":"[0-9a-f-]{36}"' | sed -E 's/"id":"(.*)"/\1/' |
  sort -u >"$TMP/kept"
lost=$(sort -u "$TMP/acked" | comm -23 - "$TMP/kept" | wc -l)
assert_eq 0 "$lost" "answered keys lost over three kill -9 ($acked answered)"

# The burst: 1,024 attempts at once, on the TLS listener.
start_emulator burst --cert-out "$TMP/burst.pem"
port=${URL##*:}
run "$LOADGEN" burst --port "$port" --connections 1024
assert_eq 0 "$STATUS" "burst status ($ERR)"
assert_contains "$OUT" "connected 1024 retransmitted 0 " "burst"
slowest=$(sed -E 's/.* slowest-ms ([0-9.]+)/\1/' <<<"$OUT")
# A SYN sent again waits a whole second; the bound is generous below that.
awk -v ms="$slowest" 'BEGIN { exit !(ms < 900) }' || fail "the slowest of the burst took $slowest ms"
# And it still serves afterwards.
code=$(curl -sS --max-time 10 --cacert "$TMP/burst.pem" -o /dev/null -w '%{http_code}' \
  -d "grant_type=urn:zephra:params:oauth:grant-type:apikey&apikey=$API_KEY" "$URL/identity/token" || true)
assert_eq 200 "$code" "a log-in after the burst"
echo "ok: $acked answered writes kept over three kill -9, burst of 1024 in $slowest ms"
