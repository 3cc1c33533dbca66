#!/usr/bin/env bash
# The HTTP client held against curl: hostile answers, certificate variants
# of a test CA and CONNECT proxies (tests/hostile_http.py), each run end to
# end through the plug-in ("vx list") and with the curl command line. Each
# case states the plug-in's expected outcome and whether curl's outcome
# (success or failure) is the same; both are checked, so the table stays
# true. Without curl only the plug-in's side is checked.
#
#   VX_BUILD_DIR=build bash tests/http_differential_test.sh [CASE...]
#
# With VX_WINDOWS_BUILD_DIR set, the Windows build's plug-in runs under Wine
# instead (it sees the same files through Wine's Z: drive). Cases marked
# posix are then skipped: what WinHTTP itself decides (chunk framing,
# trailers, interim answers) and what Wine's WinHTTP cannot show (it cuts
# header lines at 1452 bytes, takes a chunked body cut short as whole, fails
# on "100 Continue", sends no proxy credentials in a CONNECT, and sends an
# address or a trailing dot as the server name).
source "$(dirname "$0")/lib.sh"
HERE=$(cd "$(dirname "$0")" && pwd)

WINDOWS=${VX_WINDOWS_BUILD_DIR:-}
if [ -n "$WINDOWS" ]; then
  export VX_WINEPREFIX=${VX_WINEPREFIX:-$WINDOWS/wine}
  # Paths as the Windows program sees them, taken when it starts.
  printf '%s\n' '#!/usr/bin/env bash' \
    'VIDUDIZIZIR_HOME="Z:$VIDUDIZIZIR_HOME" SSL_CERT_FILE="Z:$SSL_CERT_FILE" exec "$@"' \
    >"$TMP/plugin.sh"
  PLUGIN=(bash "$TMP/plugin.sh" "$HERE/../cmake/wine-run.sh" "$WINDOWS/vornix.exe")
else
  PLUGIN=("$VORNIX")
fi
HAVE_CURL=1
command -v curl >/dev/null || HAVE_CURL=""

# --- the test CA and its certificates ---------------------------------------
# RSA keys: Wine's checks of ECDSA signatures now and then refuse a valid one,
# which would make a case's outcome depend on the keys drawn.
cert() { # NAME DAYS SUBJECT [EXTENSION LINES...]
  local name=$1 days=$2 subject=$3
  shift 3
  printf '%s\n' "extendedKeyUsage=serverAuth" "$@" >"$TMP/$name.ext"
  openssl req -newkey rsa:2048 -nodes -subj "$subject" \
    -keyout "$TMP/$name.key" -out "$TMP/$name.csr" 2>/dev/null
  openssl x509 -req -in "$TMP/$name.csr" -CA "$TMP/ca.pem" -CAkey "$TMP/ca.key" \
    -CAcreateserial -days "$days" -extfile "$TMP/$name.ext" -out "$TMP/$name.pem" 2>/dev/null
}
openssl req -x509 -newkey rsa:2048 -nodes -days 2 \
  -subj "/CN=differential CA" -keyout "$TMP/ca.key" -out "$TMP/ca.pem" 2>/dev/null
cert ip 2 /CN=127.0.0.1 "subjectAltName=IP:127.0.0.1"
cert ip6 2 /CN=::1 "subjectAltName=IP:::1"
cert name 2 /CN=svc.example "subjectAltName=DNS:svc.example"
cert ipsan 2 /CN=svc.example "subjectAltName=IP:127.0.0.1"
cert nosan 2 /CN=svc.example
cert partial 2 /CN=x "subjectAltName=DNS:f*.w.example"
cert wildcard 2 /CN=x "subjectAltName=DNS:*.w.example"
cert other 2 /CN=x "subjectAltName=DNS:other.example"
cert expired -1 /CN=svc.example "subjectAltName=DNS:svc.example,IP:127.0.0.1"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 \
  -subj /CN=svc.example -addext "subjectAltName=DNS:svc.example" \
  -keyout "$TMP/selfsigned.key" -out "$TMP/selfsigned.pem" 2>/dev/null
# A certificate of another CA, which the client has never seen.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 \
  -subj "/CN=foreign CA" -keyout "$TMP/foreignca.key" -out "$TMP/foreignca.pem" 2>/dev/null
printf 'extendedKeyUsage=serverAuth\nsubjectAltName=DNS:svc.example\n' >"$TMP/foreign.ext"
openssl req -newkey rsa:2048 -nodes -subj /CN=svc.example \
  -keyout "$TMP/foreign.key" -out "$TMP/foreign.csr" 2>/dev/null
openssl x509 -req -in "$TMP/foreign.csr" -CA "$TMP/foreignca.pem" -CAkey "$TMP/foreignca.key" \
  -CAcreateserial -days 2 -extfile "$TMP/foreign.ext" -out "$TMP/foreign.pem" 2>/dev/null
export SSL_CERT_FILE="$TMP/ca.pem"

# --- answers ----------------------------------------------------------------
KEYS='{"metadata":{"collectionType":"application/vnd.zephra.vornix.key+json","collectionTotal":1},"resources":[{"id":"00000000-0000-4000-8000-000000000001","name":"k1","type":"application/vnd.zephra.vornix.key+json","crn":"crn:v1:test:key:1","extractable":false}]}'
LEN=${#KEYS}
HEX=$(printf '%x' "$LEN")
answer() { # NAME FORMAT (printf format; %s is the key collection)
  # shellcheck disable=SC2059
  printf "$2" "$KEYS" >"$TMP/$1.answer"
}
answer plain "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: $LEN\r\n\r\n%s"
answer lf "HTTP/1.1 200 OK\nContent-Type: application/json\nContent-Length: $LEN\n\n%s"
answer lf_chunked "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n$HEX\n%s\n0\n\n"
answer chunked_ext "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-T\r\n\r\n$HEX;a=b\r\n%s\r\n0\r\nX-T: 1\r\n\r\n"
answer until_close "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n%s"
answer same_lengths "HTTP/1.1 200 OK\r\nContent-Length: $LEN\r\nContent-Length: $LEN\r\n\r\n%s"
answer two_lengths "HTTP/1.1 200 OK\r\nContent-Length: $LEN\r\nContent-Length: $((LEN + 5))\r\n\r\n%s"
answer plus_length "HTTP/1.1 200 OK\r\nContent-Length: +$LEN\r\n\r\n%s"
answer te_gzip_chunked "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n$HEX\r\n%s\r\n0\r\n\r\n"
answer te_xchunked "HTTP/1.1 200 OK\r\nTransfer-Encoding: xchunked\r\n\r\n$HEX\r\n%s\r\n0\r\n\r\n"
answer te_and_length "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n$HEX\r\n%s\r\n0\r\n\r\n"
answer truncated "HTTP/1.1 200 OK\r\nContent-Length: $((LEN + 100))\r\n\r\n%s"
answer truncated_chunk "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n$HEX\r\n%s"
answer continue "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: $LEN\r\n\r\n%s"
for code in 0 000 1 20 099 1000; do
  answer "status_$code" "HTTP/1.1 $code OK\r\nContent-Length: $LEN\r\n\r\n%s"
done
answer long_header "HTTP/1.1 200 OK\r\nX-Filler: $(head -c 140000 /dev/zero | tr '\0' f)\r\nContent-Length: $LEN\r\n\r\n%s"
filler=$(head -c 1000 /dev/zero | tr '\0' f)
lines=""
for ((i = 0; i < 150; i++)); do lines+="X-Filler-$i: $filler\r\n"; done
answer many_header_lines "HTTP/1.1 200 OK\r\n${lines}Content-Length: $LEN\r\n\r\n%s"
TOKEN="{\"access_token\":\"AT9\",\"refresh_token\":\"RT9\",\"token_type\":\"Bearer\",\"expires_in\":3600,\"expiration\":$(($(date +%s) + 3600)),\"scope\":\"vx\"}"
printf 'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n%s' \
  "${#TOKEN}" "$TOKEN" >"$TMP/token.answer"
printf 'HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n' >"$TMP/p407.answer"
printf 'HTTP/1.1 20 OK\r\n\r\n' >"$TMP/p20.answer"

# --- the identity service: proper tokens ------------------------------------
start_identity() { # [fault_server.py identity mode]
  python3 "$HERE/fault_server.py" --cert "$TMP/ip.pem" --key "$TMP/ip.key" \
    --identity "${1:-ok}" --log "$TMP/identity.log" --lifetime 170 >"$TMP/identity.ports" \
    2>"$TMP/identity.err" &
  EMULATOR_PIDS+=($!)
  local i
  for ((i = 0; i < 100; i++)); do
    [ -s "$TMP/identity.ports" ] && break
    sleep 0.1
  done
  [ -s "$TMP/identity.ports" ] || fail "identity server did not start: $(cat "$TMP/identity.err")"
  ID_URL="https://127.0.0.1:$(sed -E 's/identity=([0-9]+).*/\1/' "$TMP/identity.ports")"
  SVC_URL="https://127.0.0.1:$(sed -E 's/.*service=([0-9]+)/\1/' "$TMP/identity.ports")"
}
write_config() { # [REFRESH TOKEN]
  local meta="$VIDUDIZIZIR_HOME/.meridex"
  mkdir -p "$meta"
  chmod 700 "$meta"
  printf '{\n  "IAMEndpoint": "%s",\n  "IAMToken": "Bearer AT0",\n  "IAMRefreshToken": "%s",\n  "Region": "us-south"\n}' \
    "$ID_URL" "${1:-RT0}" >"$meta/config.json"
  chmod 600 "$meta/config.json"
}
start_identity
export VX_INSTANCE_ID="$TEST_INSTANCE"

# --- one case ---------------------------------------------------------------
# Where WinHTTP refuses an answer itself, only the start of the text is
# expected (it does not say which line it could not read; the socket
# transport's exact texts are pinned by its unit tests).
# The table: name | role (svc: the server is the service, reached with the
# bearer token; iam: it is the identity service, reached through the proxy
# when one is named) | certificate | answer | proxy mode | the role's URL |
# proxy URL | expected outcome (ok, or fail:<text in the output>) | curl
# (same, differs) | extra check | where (all, posix). {S} stands for the
# server's port, {P} for the proxy's. The service client never uses a
# proxy; the token refresh does.
CASES=$(cat <<'EOF'
plain_answer|svc|ip|file:plain|tunnel|https://127.0.0.1:{S}|-|ok|same|sni_none|all
lf_line_ends|svc|ip|file:lf|tunnel|https://127.0.0.1:{S}|-|ok|same|-|all
lf_chunked|svc|ip|file:lf_chunked|tunnel|https://127.0.0.1:{S}|-|ok|same|-|all
chunk_extensions_and_trailers|svc|ip|file:chunked_ext|tunnel|https://127.0.0.1:{S}|-|ok|same|-|all
body_until_close|svc|ip|file:until_close|tunnel|https://127.0.0.1:{S}|-|ok|same|-|all
repeated_equal_lengths|svc|ip|file:same_lengths|tunnel|https://127.0.0.1:{S}|-|ok|same|-|all
differing_lengths|svc|ip|file:two_lengths|tunnel|https://127.0.0.1:{S}|-|fail:multiple Content-Length headers|same|-|all
signed_length|svc|ip|file:plus_length|tunnel|https://127.0.0.1:{S}|-|fail:bad Content-Length "+|differs|-|all
gzip_then_chunked|svc|ip|file:te_gzip_chunked|tunnel|https://127.0.0.1:{S}|-|fail:unsupported transfer encoding: "gzip, chunked"|same|-|all
xchunked|svc|ip|file:te_xchunked|tunnel|https://127.0.0.1:{S}|-|fail:unsupported transfer encoding: "xchunked"|same|-|all
chunked_beats_length|svc|ip|file:te_and_length|tunnel|https://127.0.0.1:{S}|-|ok|same|-|all
truncated_body|svc|ip|file:truncated|tunnel|https://127.0.0.1:{S}|-|fail:unexpected EOF|same|-|all
truncated_chunk|svc|ip|file:truncated_chunk|tunnel|https://127.0.0.1:{S}|-|fail:unexpected EOF|same|-|posix
one_continue|svc|ip|file:continue|tunnel|https://127.0.0.1:{S}|-|ok|same|-|posix
endless_continues|svc|ip|interim:50|tunnel|https://127.0.0.1:{S}|-|fail:too many 1xx informational responses|differs|rss|posix
status_0|svc|ip|file:status_0|tunnel|https://127.0.0.1:{S}|-|fail:malformed HTTP|same|-|all
status_000|svc|ip|file:status_000|tunnel|https://127.0.0.1:{S}|-|fail:malformed HTTP status code "000"|same|-|all
status_1|svc|ip|file:status_1|tunnel|https://127.0.0.1:{S}|-|fail:malformed HTTP|same|-|all
status_20|svc|ip|file:status_20|tunnel|https://127.0.0.1:{S}|-|fail:malformed HTTP|same|-|all
status_099|svc|ip|file:status_099|tunnel|https://127.0.0.1:{S}|-|fail:malformed HTTP status code "099"|same|-|all
status_1000|svc|ip|file:status_1000|tunnel|https://127.0.0.1:{S}|-|fail:malformed HTTP|same|-|all
long_header|svc|ip|file:long_header|tunnel|https://127.0.0.1:{S}|-|fail:response header too large|same|-|posix
many_header_lines|svc|ip|file:many_header_lines|tunnel|https://127.0.0.1:{S}|-|fail:response header too large|differs|-|all
huge_trailers|svc|ip|trailers:200|tunnel|https://127.0.0.1:{S}|-|fail:response trailer too large|differs|rss|posix
tiny_chunks|svc|ip|tiny-chunks:24|tunnel|https://127.0.0.1:{S}|-|fail:response too large|differs|rss|posix
body_over_8mib|svc|ip|big-body:9|tunnel|https://127.0.0.1:{S}|-|fail:response body too large (over 8 MiB)|differs|rss|all
port_wraps|svc|ip|file:plain|tunnel|https://127.0.0.1:{S+65536}|-|fail:dial tcp: address {S+65536}: invalid port|same|no_request|all
port_zero|svc|ip|file:plain|tunnel|https://127.0.0.1:0|-|fail:dial tcp: address 0: invalid port|same|no_request|all
ipv6_zone|svc|ip6|file:plain|tunnel|https://[::1%25lo]:{S}|-|ok|same|sni_none|posix
short_ipv4|iam|ip|file:token|file:p407|https://127.1:{S}|http://127.0.0.1:{P}|ok|same|sni_none|all
name_in_san|iam|name|file:token|tunnel|https://svc.example:{S}|http://127.0.0.1:{P}|ok|same|sni_svc|all
trailing_dot|iam|name|file:token|tunnel|https://svc.example.:{S}|http://127.0.0.1:{P}|ok|same|sni_svc|all
name_only_in_cn_ip_san|iam|ipsan|file:token|tunnel|https://svc.example:{S}|http://127.0.0.1:{P}|fail:tls: failed to verify certificate: SSL certificate problem: hostname mismatch|same|-|all
no_san_cn_only|iam|nosan|file:token|tunnel|https://svc.example:{S}|http://127.0.0.1:{P}|fail:tls: failed to verify certificate: SSL certificate problem: hostname mismatch|differs|-|all
partial_wildcard|iam|partial|file:token|tunnel|https://foo.w.example:{S}|http://127.0.0.1:{P}|fail:tls: failed to verify certificate: SSL certificate problem: hostname mismatch|same|-|all
whole_label_wildcard|iam|wildcard|file:token|tunnel|https://foo.w.example:{S}|http://127.0.0.1:{P}|ok|same|-|all
wildcard_one_label_only|iam|wildcard|file:token|tunnel|https://a.foo.w.example:{S}|http://127.0.0.1:{P}|fail:tls: failed to verify certificate: SSL certificate problem: hostname mismatch|same|-|all
other_name|iam|other|file:token|tunnel|https://svc.example:{S}|http://127.0.0.1:{P}|fail:tls: failed to verify certificate: SSL certificate problem: hostname mismatch|same|-|all
expired|iam|expired|file:token|tunnel|https://127.0.0.1:{S}|-|fail:tls: failed to verify certificate: SSL certificate problem: certificate has expired|same|-|all
ip_not_in_san|svc|name|file:plain|tunnel|https://127.0.0.1:{S}|-|fail:tls: failed to verify certificate: SSL certificate problem: IP address mismatch|same|-|all
refused|svc|ip|file:plain|tunnel|https://127.0.0.1:1|-|fail:dial tcp 127.0.0.1:1: connect: connection refused|same|-|all
untrusted_root|iam|selfsigned|file:token|tunnel|https://svc.example:{S}|http://127.0.0.1:{P}|fail:tls: failed to verify certificate: SSL certificate problem: self-signed certificate|same|-|all
unknown_issuer|iam|foreign|file:token|tunnel|https://svc.example:{S}|http://127.0.0.1:{P}|fail:tls: failed to verify certificate: SSL certificate problem: unable to get local issuer certificate|same|-|all
proxy_credentials_decoded|iam|name|file:token|auth:dXNlcjpwQHNz|https://svc.example:{S}|http://user:p%40ss@127.0.0.1:{P}|ok|same|proxy_head|posix
proxy_user_without_password|iam|name|file:token|auth:dXNlcjo=|https://svc.example:{S}|http://user@127.0.0.1:{P}|ok|same|-|posix
proxy_lf_answer|iam|name|file:token|lf|https://svc.example:{S}|http://127.0.0.1:{P}|ok|same|-|all
proxy_refuses|iam|name|file:token|file:p407|https://svc.example:{S}|http://user:s3cr%2Bt@127.0.0.1:{P}|fail:CONNECT tunnel failed, response 407|same|no_password|posix
proxy_bad_status|iam|name|file:token|file:p20|https://svc.example:{S}|http://127.0.0.1:{P}|fail:malformed HTTP status code "20"|same|-|posix
proxy_down|iam|name|file:token|tunnel|https://svc.example:{S}|http://127.0.0.1:1|fail:proxyconnect tcp: dial tcp 127.0.0.1:1: connect: connection refused|same|-|all
proxy_https_scheme|iam|name|file:token|tunnel|https://svc.example:{S}|https://127.0.0.1:{P}|fail:unsupported proxy scheme "https"|same|no_connect|all
proxy_socks_scheme|iam|name|file:token|tunnel|https://svc.example:{S}|socks5://127.0.0.1:{P}|fail:unsupported proxy scheme "socks5"|same|no_connect|all
proxy_url_password_masked|iam|name|file:token|tunnel|https://svc.example:{S}|http://user:pa ss@127.0.0.1:{P}|fail:invalid proxy URL "http://user:***@127.0.0.1:|same|no_password|all
EOF
)

# Extra checks, run after a case with LOG holding the server's log.
check_sni_none() {
  # Wine's WinHTTP sends the address as a name; Windows itself does not.
  [ -z "$WINDOWS" ] || return 0
  grep -q '^request [A-Z]* .* sni=-$' "$LOG" || fail "$NAME: SNI was sent: $(cat "$LOG")"
}
check_sni_svc() {
  [ -z "$WINDOWS" ] || return 0
  grep -q '^request [A-Z]* .* sni=svc.example$' "$LOG" || fail "$NAME: SNI: $(cat "$LOG")"
}
check_no_request() { ! grep -q '^request' "$LOG" || fail "$NAME: a request was sent: $(cat "$LOG")"; }
check_no_connect() { ! grep -q '^connect' "$LOG" || fail "$NAME: a CONNECT was sent: $(cat "$LOG")"; }
check_no_password() {
  local secret
  for secret in s3cr 'pa ss' 'pa%20ss'; do
    assert_not_contains "$OUT$ERR" "$secret" "$NAME output"
  done
}
# The run's peak memory stays under 64 MiB whatever the answer holds.
check_rss() {
  [ -z "$WINDOWS" ] || return 0
  ! LC_ALL=C grep -qa __asan_init "$VORNIX" || return 0
  local kib
  kib=$(env "${proxy_env[@]}" "${role_env[@]}" python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=40)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "${PLUGIN[@]}" vx list)
  [ "$kib" -lt 65536 ] || fail "$NAME: peak RSS $kib KiB"
}
check_proxy_head() {
  # Credentials for the server go only through the tunnel, never to the proxy.
  ! grep -qi '\\r\\nauthorization:' "$LOG" || fail "$NAME: the proxy saw credentials"
  grep -q '^connect CONNECT svc.example:[0-9]* HTTP/1.1' "$LOG" || fail "$NAME: $(cat "$LOG")"
}

run_case() { # the table's fields
  NAME=$1
  local role=$2 cert=$3 answer=$4 mode=$5 url=$6 proxy=$7 expect=$8 curl_same=$9 check=${10}
  local where=${11}
  if [ -n "$WINDOWS" ] && [ "$where" == posix ]; then
    echo "SKIP $NAME (POSIX transport only)"
    return
  fi
  LOG="$TMP/$NAME.log"
  local ports_file="$TMP/$NAME.ports"
  [[ "$answer" == file:* ]] && answer="file:$TMP/${answer#file:}.answer"
  local host=127.0.0.1
  if [ "$cert" == ip6 ]; then
    host=::1
    python3 -c 'import socket; socket.socket(socket.AF_INET6).bind(("::1", 0))' 2>/dev/null ||
      { echo "SKIP $NAME (no IPv6 loopback)"; return; }
  fi
  [[ "$mode" == file:* ]] && mode="file:$TMP/${mode#file:}.answer"
  python3 "$HERE/hostile_http.py" --cert "$TMP/$cert.pem" --key "$TMP/$cert.key" \
    --host "$host" --answer "$answer" --proxy "$mode" --log "$LOG" --lifetime 60 >"$ports_file" 2>"$TMP/$NAME.err" &
  SERVER_PID=$!
  # Each case runs in a subshell of its own: its server goes with it.
  trap 'kill "$SERVER_PID" 2>/dev/null || true' EXIT
  local i
  for ((i = 0; i < 100; i++)); do
    [ -s "$ports_file" ] && break
    sleep 0.05
  done
  [ -s "$ports_file" ] || fail "$NAME: server did not start: $(cat "$TMP/$NAME.err")"
  local s p
  s=$(sed -E 's/server=([0-9]+).*/\1/' "$ports_file")
  p=$(sed -E 's/.*proxy=([0-9]+)/\1/' "$ports_file")
  local wrapped=$((s + 65536))
  url=${url//\{S+65536\}/$wrapped}
  url=${url//\{S\}/$s}
  proxy=${proxy//\{P\}/$p}
  expect=${expect//\{S+65536\}/$wrapped}

  local -a proxy_env=(-u HTTPS_PROXY -u https_proxy)
  [ "$proxy" != "-" ] && proxy_env=(HTTPS_PROXY="$proxy" https_proxy="$proxy")
  local -a role_env=(VX_PRIVATE_ADDR="$url")
  local curl_url="$url/api/v2/keys?limit=200&offset=0" curl_data=()
  if [ "$role" == iam ]; then
    role_env=(IAM_ENDPOINT="$url" VX_PRIVATE_ADDR="$SVC_URL")
    curl_url="$url/identity/token"
    curl_data=(-d grant_type=refresh_token)
  fi
  run env "${proxy_env[@]}" "${role_env[@]}" timeout -k 5 40 "${PLUGIN[@]}" vx list
  local got=fail
  [ "$STATUS" -eq 0 ] && { [ "$role" == iam ] || [[ "$OUT" == *k1* ]]; } && got=ok
  [ "$STATUS" -ne 124 ] && [ "$STATUS" -ne 137 ] || fail "$NAME: the plug-in did not end within 40 s"
  if [ "$expect" == ok ]; then
    [ "$got" == ok ] || fail "$NAME: want success; status $STATUS, stdout [$OUT] stderr [$ERR]"
  else
    [ "$got" == fail ] || fail "$NAME: want failure; stdout [$OUT]"
    assert_eq 1 "$STATUS" "$NAME: exit status"
    assert_contains "$OUT$ERR" "${expect#fail:}" "$NAME output"
  fi
  [ "$check" == "-" ] || "check_$check"

  local verdict=""
  if [ -n "$HAVE_CURL" ]; then
    local curl_got=fail
    env "${proxy_env[@]}" curl -sS -o /dev/null --fail --max-time 15 --cacert "$TMP/ca.pem" \
      "${curl_data[@]}" "$curl_url" 2>"$TMP/$NAME.curl" && curl_got=ok
    if [ "$curl_same" == same ]; then
      [ "$curl_got" == "$got" ] || fail "$NAME: curl should agree but gave $curl_got: $(cat "$TMP/$NAME.curl")"
      verdict=" (as curl)"
    else
      [ "$curl_got" != "$got" ] || fail "$NAME: marked as differing from curl, which now agrees"
      verdict=" (curl: $curl_got)"
    fi
  fi
  echo "PASS $NAME: $expect$verdict"
}

write_config
selected=" $* "
failed=0
while IFS='|' read -r -a row; do
  [ "${#row[@]}" -eq 11 ] || fail "malformed table row: ${row[*]}"
  [ "$#" -eq 0 ] || [[ "$selected" == *" ${row[0]} "* ]] || continue
  (run_case "${row[@]}") || failed=$((failed + 1))
done <<<"$CASES"

# A trust bundle that is not there is named in the failure.
if [ "$#" -eq 0 ] || [[ "$selected" == *" missing_cert_file "* ]]; then
  run env SSL_CERT_FILE="$TMP/no-such-bundle.pem" VX_PRIVATE_ADDR=https://127.0.0.1:9 \
    timeout -k 5 40 "${PLUGIN[@]}" vx list
  assert_eq 1 "$STATUS" "missing_cert_file: exit status"
  assert_contains "$ERR" "no-such-bundle.pem\": no such file or directory)" "missing_cert_file stderr"
  echo "PASS missing_cert_file"
fi

# A refused refresh whose error quotes the posted form: the refresh token
# appears in no encoding on either stream.
if [ "$#" -eq 0 ] || [[ "$selected" == *" redaction "* ]]; then
  kill "${EMULATOR_PIDS[0]}" 2>/dev/null || true
  : >"$TMP/identity.ports"
  start_identity form-error:400
  write_config 'RT+sec/ret=tok'
  run env VX_PRIVATE_ADDR=https://127.0.0.1:9 "${PLUGIN[@]}" vx list
  assert_eq 1 "$STATUS" "redaction: exit status"
  assert_contains "$ERR" "Token refresh failed:" "redaction stderr"
  for form in 'RT+sec/ret=tok' 'RT%2Bsec%2Fret%3Dtok' 'RT+sec%2Fret=tok' 'sec/ret' 'sec%2Fret'; do
    assert_not_contains "$OUT$ERR" "$form" "redaction output"
  done
  echo "PASS redaction"
fi
[ "$failed" -eq 0 ] || fail "$failed cases failed"
echo PASS
