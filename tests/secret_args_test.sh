#!/usr/bin/env bash
# Secrets given as @FILE or - never stand on a command line: while the
# command runs (held at the point where it reads the secret, from a FIFO or
# from a pipe that is not yet written), the command lines of the host and of
# the plug-in process it started hold no secret; then the command finishes
# its work against the emulator with the secret it read.
source "$(dirname "$0")/lib.sh"
# A failed check leaves the held command waiting for its secret: end it.
HELD=()
trap '[ ${#HELD[@]} -eq 0 ] || kill -KILL "${HELD[@]}" 2>/dev/null || true; cleanup' EXIT

start_emulator emu --cert-out "$TMP/emu.pem" --instance "$TEST_INSTANCE"
export SSL_CERT_FILE="$TMP/emu.pem" IAM_ENDPOINT="$URL" VX_PRIVATE_ADDR="$URL"
export VX_INSTANCE_ID="$TEST_INSTANCE"
ok "$VIDUDIZIZIR" login --apikey "$API_KEY"
member() { sed -nE "s/^[[:space:]]*\"$1\": \"([^\"]*)\",?\$/\\1/p" <"$TMP/out" | head -n1; }

# The children of process $1.
children() {
  local stat rest
  for stat in /proc/[0-9]*/stat; do
    read -r rest 2>/dev/null <"$stat" || continue
    rest=${rest##*) }
    read -r _ ppid _ <<<"$rest"
    if [ "$ppid" == "$1" ]; then
      stat=${stat#/proc/}
      echo "${stat%/stat}"
    fi
  done
}
plugin_exe=$(readlink -f "$VORNIX")
cmdline() { tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null || true; }

# held SECRET FEED -- COMMAND...: runs COMMAND in the background; its input
# for the secret (a FIFO named in COMMAND, or standard input when FEED is
# "-") is written only after the command lines of the host and its plug-in
# child were read and found clean. The output lands in $TMP/out.
held() {
  local secret=$1 feed=$2
  shift 3
  rm -f "$TMP/go"
  if [ "$feed" == "-" ]; then
    (while [ ! -e "$TMP/go" ]; do sleep 0.05; done; printf '%s\n' "$secret") |
      "$@" >"$TMP/out" 2>"$TMP/err" &
  else
    "$@" >"$TMP/out" 2>"$TMP/err" </dev/null &
  fi
  local host=$! plugin="" deadline=$((SECONDS + 20))
  HELD=("$host")
  while [ "$SECONDS" -lt "$deadline" ]; do
    plugin=$(children "$host" | head -n1)
    # Once it runs the plug-in's program (not a fork of the host still).
    [[ -n "$plugin" && "$(readlink "/proc/$plugin/exe" 2>/dev/null)" == "$plugin_exe" ]] && break
    plugin=""
    sleep 0.05
  done
  [ -n "$plugin" ] || fail "no plug-in process under the host for: $*"
  HELD+=("$plugin")
  local line
  for pid in "$host" "$plugin"; do
    line=$(cmdline "$pid")
    [ -n "$line" ] || fail "no command line for process $pid"
    assert_not_contains "$line" "$secret" "the command line of process $pid"
  done
  touch "$TMP/go"
  if [ "$feed" != "-" ]; then printf '%s\n' "$secret" >"$feed"; fi
  STATUS=0
  wait "$host" || STATUS=$?
  HELD=()
  [ "$STATUS" -eq 0 ] || fail "'$*' exited with $STATUS: $(cat "$TMP/out" "$TMP/err")"
}

ok "$VIDUDIZIZIR" vx create secret-args-root --output json
root=$(member id)
[ -n "$root" ] || fail "no key ID in [$OUT]"

dek=$(openssl rand -base64 32)
mkfifo "$TMP/dek"
held "$dek" "$TMP/dek" -- "$VIDUDIZIZIR" vx wrap "$root" -p "@$TMP/dek" --output json
ciphertext=$(member Ciphertext)
[ -n "$ciphertext" ] || fail "no ciphertext: $(cat "$TMP/out")"

held "$ciphertext" - -- "$VIDUDIZIZIR" vx unwrap "$root" - --output json
assert_eq "$dek" "$(member Plaintext)" "data key unwrapped from standard input"

held "$dek" - -- "$VIDUDIZIZIR" vx wrap "$root" -p - --output json
ciphertext2=$(member Ciphertext)
mkfifo "$TMP/ciphertext"
held "$ciphertext2" "$TMP/ciphertext" -- "$VIDUDIZIZIR" vx unwrap "$root" "@$TMP/ciphertext" --output json
assert_eq "$dek" "$(member Plaintext)" "data key unwrapped from a file"

material=$(openssl rand -base64 32)
mkfifo "$TMP/material"
held "$material" "$TMP/material" -- "$VIDUDIZIZIR" vx create secret-args-standard -s -k "@$TMP/material" --output json
[ -n "$(member id)" ] || fail "no key created: $(cat "$TMP/out")"

rotated=$(openssl rand -base64 32)
ok "$VIDUDIZIZIR" vx create secret-args-imported -k "$material" --output json
imported=$(member id)
held "$rotated" - -- "$VIDUDIZIZIR" vx rotate "$imported" -k -
grep -q "SUCCESS" "$TMP/out" || fail "rotate: $(cat "$TMP/out")"
echo PASS
