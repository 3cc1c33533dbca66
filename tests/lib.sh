# Shared helpers of the end-to-end tests. Each test script sources this file
# with VX_BUILD_DIR naming the build directory; everything a test creates
# lives in one temporary directory, and the emulator it starts is stopped
# when the script exits, whatever the outcome.
set -euo pipefail

: "${VX_BUILD_DIR:?VX_BUILD_DIR must name the build directory}"
VIDUDIZIZIR="$VX_BUILD_DIR/vidudizizir"
VORNIX="$VX_BUILD_DIR/vornix"
EMULATOR="$VX_BUILD_DIR/vornix-emulator"
for program in "$VIDUDIZIZIR" "$VORNIX" "$EMULATOR"; do
  [ -x "$program" ] || { echo "FAIL: $program is not built" >&2; exit 1; }
done

# Nothing of the caller's environment may steer these runs elsewhere.
unset VX_INSTANCE_ID VX_PRIVATE_ADDR VX_SKIP_VERIFY IAM_ENDPOINT SSL_CERT_DIR \
  VIDUDIZIZIR_COLOR MERIDEX_COLOR MERIDEX_HOME VIDUDIZIZIR_API_KEY MERIDEX_API_KEY \
  http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY || true
export NO_PROXY=127.0.0.1,localhost no_proxy=127.0.0.1,localhost

TMP=$(mktemp -d "${TMPDIR:-/tmp}/vx-e2e.XXXXXX")
export VIDUDIZIZIR_HOME="$TMP/home"
mkdir -p "$VIDUDIZIZIR_HOME"
EMULATOR_PIDS=()

cleanup() {
  local pid
  for pid in "${EMULATOR_PIDS[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$TMP"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# assert_eq WANT GOT [WHAT]
assert_eq() {
  [ "$1" == "$2" ] || fail "${3:-value}: want [$1], got [$2]"
}

# assert_contains TEXT PART [WHAT]
assert_contains() {
  [[ "$1" == *"$2"* ]] || fail "${3:-output} lacks [$2]; it is: [$1]"
}

assert_not_contains() {
  [[ "$1" != *"$2"* ]] || fail "${3:-output} holds [$2]; it is: [$1]"
}

# run CMD...: runs the command, keeping its standard output in OUT, its
# standard error in ERR and its exit status in STATUS; never fails itself.
run() {
  STATUS=0
  "$@" >"$TMP/out" 2>"$TMP/err" </dev/null || STATUS=$?
  OUT=$(cat "$TMP/out")
  ERR=$(cat "$TMP/err")
}

# ok CMD...: like run, and the command must succeed.
ok() {
  run "$@"
  [ "$STATUS" -eq 0 ] || fail "'$*' exited with $STATUS; stdout: [$OUT] stderr: [$ERR]"
}

# start_emulator NAME [OPTIONS...]: starts an emulator on a free loopback
# port with a fresh certificate in $TMP/NAME.pem and waits (at most a
# minute) for its start-up line. Sets URL, API_KEY and INSTANCE.
start_emulator() {
  local name=$1
  shift
  local log="$TMP/$name.log"
  "$EMULATOR" --port 0 "$@" >"$log" 2>"$TMP/$name.err" &
  EMULATOR_PIDS+=($!)
  local pid=$! line="" i
  for ((i = 0; i < 600; i++)); do
    line=$(grep -m1 '^vornix-emulator listening on ' "$log" || true)
    [ -n "$line" ] && break
    kill -0 "$pid" 2>/dev/null || fail "emulator exited: $(cat "$TMP/$name.err")"
    sleep 0.1
  done
  [ -n "$line" ] || fail "emulator did not start within a minute"
  URL=$(sed -E 's/^vornix-emulator listening on ([^ ]+) .*/\1/' <<<"$line")
  API_KEY=$(sed -E 's/.* api-key=([^ ]+) .*/\1/' <<<"$line")
  INSTANCE=$(sed -E 's/.* instance=([^ ]+).*/\1/' <<<"$line")
}

# rsa_certificate NAME: a self-signed RSA certificate for 127.0.0.1 and
# localhost in $TMP/NAME.pem, its key in $TMP/NAME.key, for an emulator
# started with --cert and --key. The runs under Wine use it: Wine now and
# then refuses a valid ECDSA signature, such as the emulator's own P-256 one.
rsa_certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,digitalSignature,keyCertSign" \
    -addext "extendedKeyUsage=serverAuth" \
    -keyout "$TMP/$1.key" -out "$TMP/$1.pem" 2>/dev/null || fail "openssl could not make a certificate"
}

# A fixed instance keeps the tests' expectations plain.
TEST_INSTANCE=0f5c3c52-7a3c-4d6e-9f41-3b2a1c0d9e87
