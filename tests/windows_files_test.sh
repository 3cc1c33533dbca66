#!/usr/bin/env bash
# The Windows plug-in (vornix.exe under Wine) and its configuration files:
# homes on a share (UNC) and in the long form (\\?\), a home deeper than
# MAX_PATH, a file another process holds open during a token refresh and
# during region-set, concurrent runs over one home, a linked config.json, a
# directory that may not be written, and what the created files admit.
# VX_BUILD_DIR names the Linux build, VX_WINDOWS_BUILD_DIR the Windows one.
source "$(dirname "$0")/lib.sh"
: "${VX_WINDOWS_BUILD_DIR:?VX_WINDOWS_BUILD_DIR must name the Windows build directory}"
EXE="$VX_WINDOWS_BUILD_DIR/vornix.exe"
HOLD="$VX_WINDOWS_BUILD_DIR/vx_hold_file.exe"
WINE_RUN="$(cd "$(dirname "$0")/.." && pwd)/cmake/wine-run.sh"
[ -f "$EXE" ] || fail "$EXE is not built"
[ -f "$HOLD" ] || fail "$HOLD is not built"
export VX_WINEPREFIX=${VX_WINEPREFIX:-$VX_WINDOWS_BUILD_DIR/wine}

# Wine maps \\SERVER\SHARE to dosdevices/unc/SERVER/SHARE: a server of this
# run's own, removed at the end with anything the test locked.
SERVER="vxtest-$$"
UNC_DIR="$VX_WINEPREFIX/dosdevices/unc/$SERVER"
LOCKED=()
HOLDERS=()
files_cleanup() {
  local dir pid
  for pid in "${HOLDERS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  for dir in "${LOCKED[@]}"; do chattr -i "$dir" 2>/dev/null || true; chmod u+w "$dir" 2>/dev/null || true; done
  rm -rf "$UNC_DIR"
  cleanup
}
trap files_cleanup EXIT

rsa_certificate emu
start_emulator emu --cert "$TMP/emu.pem" --key "$TMP/emu.key" --instance "$TEST_INSTANCE"
export SSL_CERT_FILE="$TMP/emu.pem" IAM_ENDPOINT="$URL" VX_PRIVATE_ADDR="$URL"
export VX_INSTANCE_ID="$TEST_INSTANCE"
ok "$VIDUDIZIZIR" login --apikey "$API_KEY"
LOGIN="$TMP/login"
cp -r "$VIDUDIZIZIR_HOME/.meridex" "$LOGIN"

# winvx HOME ARGS...: vornix.exe with HOME (a Windows path) as its home.
winvx() {
  local home=$1
  shift
  VIDUDIZIZIR_HOME="$home" SSL_CERT_FILE="Z:$SSL_CERT_FILE" "$WINE_RUN" "$EXE" "$@"
}
# A Unix path as Wine's Z: drive shows it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
token_of() { sed -nE 's/^[[:space:]]*"IAMToken": "([^"]*)",?$/\1/p' "$1"; }
# region N HOME: picks region N from the menu.
region() {
  STATUS=0
  OUT=$(printf '%s\r\n' "$1" | winvx "$2" vx region-set 2>"$TMP/err") || STATUS=$?
  ERR=$(cat "$TMP/err")
}
# A home holding the login.
new_home() {
  mkdir -p "$1"
  cp -r "$LOGIN" "$1/.meridex"
}
# Every file and directory under $TMP changed since the marker.
changed_since() {
  find "$TMP" -newer "$TMP/marker" -not -path "$TMP/marker" -not -path "$TMP/out" -not -path "$TMP/err" | sort
}

# hold FILE SHARE MS: another process holds FILE open, sharing only what
# SHARE lists (r, w, d or -), for MS milliseconds.
hold() {
  "$WINE_RUN" "$HOLD" "$(winpath "$1")" "$2" "$3" >"$TMP/hold.out" 2>&1 &
  HOLDER=$!
  HOLDERS+=("$HOLDER")
  local tries
  for tries in $(seq 200); do
    grep -q '^held' "$TMP/hold.out" && return 0
    kill -0 "$HOLDER" 2>/dev/null || break
    sleep 0.05
  done
  fail "the holder did not open $1: $(cat "$TMP/hold.out")"
}

# --- A share as the home: \\SERVER\SHARE\ann, given directly and as
# HOMEDRIVE + HOMEPATH. The files land on the share and nowhere else.
mkdir -p "$UNC_DIR" "$TMP/share"
ln -s "$TMP/share" "$UNC_DIR/share"
new_home "$TMP/share/ann"
touch "$TMP/marker"
before=$(token_of "$TMP/share/ann/.meridex/config.json")
ok winvx "\\\\$SERVER\\share\\ann" vx list
[ "$(token_of "$TMP/share/ann/.meridex/config.json")" != "$before" ] ||
  fail "no refreshed token on the share"
assert_eq "$TMP/share/ann/.meridex
$TMP/share/ann/.meridex/.config.json.lock
$TMP/share/ann/.meridex/config.json" "$(changed_since)" "what the run on the share changed"
[ ! -e "/$SERVER" ] && [ ! -e "$VX_WINEPREFIX/drive_c/$SERVER" ] && [ ! -e "$PWD/$SERVER" ] ||
  fail "a run on the share wrote outside it"
assert_eq "share" "$(ls "$UNC_DIR")" "the server's shares"
# Wine sets HOMEDRIVE and HOMEPATH itself: cmd.exe hands the program others.
STATUS=0
OUT=$(printf '2\r\n' | VIDUDIZIZIR_HOME= SSL_CERT_FILE="Z:$SSL_CERT_FILE" "$WINE_RUN" cmd /c \
  "set HOMEDRIVE=\\\\$SERVER\\share&& set HOMEPATH=\\ann&& $(winpath "$EXE") vx region-set" \
  2>"$TMP/err") || STATUS=$?
assert_eq 0 "$STATUS" "region-set with the home drive on a share: $(cat "$TMP/err")"
assert_contains "$(cat "$TMP/share/ann/.meridex/plugins/vornix/config.json")" '"TARGET_REGION": "jp-tok"'
[ ! -e "/$SERVER" ] && [ ! -e "$VX_WINEPREFIX/drive_c/$SERVER" ] ||
  fail "a run with the home drive on a share wrote outside it"

# --- The long form (\\?\Z:\...) and a home deeper than MAX_PATH.
new_home "$TMP/long"
touch "$TMP/marker"
ok winvx "\\\\?\\$(winpath "$TMP/long")" vx list
assert_contains "$OUT" "SUCCESS"
assert_eq "" "$(changed_since | grep -v "^$TMP/long/.meridex" || true)" "what the run in the long form changed outside its home"
ok winvx "\\\\.\\$(winpath "$TMP/long")" vx list
assert_contains "$OUT" "SUCCESS"
region 3 "\\\\?\\$(winpath "$TMP/long")\\x\\..\\."
assert_eq 0 "$STATUS" "region-set in the long form: $ERR"
assert_contains "$(cat "$TMP/long/.meridex/plugins/vornix/config.json")" '"TARGET_REGION": "eu-de"'
deep="$TMP/deep"
for part in a b c d e f; do deep="$deep/$(printf "$part%.0s" $(seq 50))"; done
[ ${#deep} -gt 300 ] || fail "the deep home is only ${#deep} characters long"
new_home "$deep"
before=$(token_of "$deep/.meridex/config.json")
ok winvx "$(winpath "$deep")" vx list
[ "$(token_of "$deep/.meridex/config.json")" != "$before" ] || fail "no refreshed token in the deep home"
region 4 "$(winpath "$deep")"
assert_eq 0 "$STATUS" "region-set in the deep home: $ERR"
assert_contains "$(cat "$deep/.meridex/plugins/vornix/config.json")" '"TARGET_REGION": "eu-gb"'

# --- Another process holds the file: the write waits until it is free.
HOME_DIR="$TMP/held"
new_home "$HOME_DIR"
WHOME=$(winpath "$HOME_DIR")
config="$HOME_DIR/.meridex/config.json"
settings="$HOME_DIR/.meridex/plugins/vornix/config.json"
before=$(token_of "$config")
hold "$config" r 1500
ok winvx "$WHOME" vx list
wait "$HOLDER"
[ "$(token_of "$config")" != "$before" ] || fail "the refresh behind a reader stored no token"
region 5 "$WHOME"
assert_eq 0 "$STATUS" "first region-set: $ERR"
hold "$settings" rwd 1500
region 6 "$WHOME"
wait "$HOLDER"
assert_eq 0 "$STATUS" "region-set behind a reader: $ERR"
assert_contains "$(cat "$settings")" '"TARGET_REGION": "us-east"'
# Held for longer than the wait: the run fails naming the file, which keeps
# the login.
cp "$config" "$TMP/config.before"
hold "$config" - 10000
run winvx "$WHOME" vx list
kill "$HOLDER" 2>/dev/null || true
wait "$HOLDER" || true
assert_eq 1 "$STATUS" "status with the configuration held"
assert_contains "$OUT$ERR" "$(winpath "$config"): the process cannot access the file because it is being used by another process"
cmp -s "$TMP/config.before" "$config" || fail "the held configuration was changed"
assert_eq "" "$(ls -A "$HOME_DIR/.meridex" | grep -e '\.tmp-' -e '\.corrupt-' || true)" \
  "files beside the held configuration"

# --- 20 runs at once over one home: refreshes and region choices mixed.
pids=()
for i in $(seq 20); do
  if ((i % 2)); then
    winvx "$WHOME" vx list >"$TMP/run$i.out" 2>&1 </dev/null &
  else
    printf '%s\r\n' $((i % 7 + 1)) | winvx "$WHOME" vx region-set >"$TMP/run$i.out" 2>&1 &
  fi
  pids+=($!)
done
for i in $(seq 20); do
  wait "${pids[$((i - 1))]}" || fail "concurrent run $i failed: $(cat "$TMP/run$i.out")"
done
python3 - "$TMP/config.before" "$config" "$settings" <<'EOF' || fail "a file lost content in the concurrent runs"
import json, sys
before, config = json.load(open(sys.argv[1])), json.load(open(sys.argv[2]))
assert config.get("IAMToken") and config.get("IAMRefreshToken"), "login lost"
assert sorted(before) == sorted(config), "keys changed"
region = json.load(open(sys.argv[3])).get("TARGET_REGION")
assert region in ("au-syd", "jp-tok", "eu-de", "eu-gb", "us-south", "us-east", "staging"), region
EOF
assert_eq "" "$(ls -A "$HOME_DIR/.meridex" "$HOME_DIR/.meridex/plugins/vornix" | grep -e '\.tmp-' || true)" \
  "temporary files left by the concurrent runs"
ok winvx "$WHOME" vx list

# --- A linked config.json stays a link; the file it names is replaced.
mv "$config" "$HOME_DIR/real.json"
ln -s ../real.json "$config"
before=$(token_of "$HOME_DIR/real.json")
ok winvx "$WHOME" vx list
[ -L "$config" ] || fail "config.json is no longer a link"
[ "$(token_of "$HOME_DIR/real.json")" != "$before" ] || fail "the link's target kept the old token"

# --- A directory that may not be written, over a file that may: the file
# is written in place.
vornix_dir="$HOME_DIR/.meridex/plugins/vornix"
locked=false
if [ "$(id -u)" -eq 0 ]; then
  chattr +i "$vornix_dir" 2>/dev/null && locked=true
else
  chmod a-w "$vornix_dir" && locked=true
fi
if $locked; then
  LOCKED+=("$vornix_dir")
  ! touch "$vornix_dir/probe" 2>/dev/null || fail "the directory is not locked"
  region 1 "$WHOME"
  assert_eq 0 "$STATUS" "region-set in a locked directory: $ERR"
  assert_contains "$(cat "$settings")" '"TARGET_REGION": "au-syd"'
else
  echo "skip - locked directory: cannot make a directory unwritable here (chattr)"
fi

# --- What is created and replaced admits no one but the user, SYSTEM and
# the Administrators. Wine keeps access lists as modes (the Administrators
# as the group), so only "others" can be seen here; the unit tests read the
# lists back.
new_home "$TMP/fresh"
rm -rf "$TMP/fresh/.meridex/plugins"
chmod 0644 "$TMP/fresh/.meridex/config.json"
ok winvx "$(winpath "$TMP/fresh")" vx list
region 2 "$(winpath "$TMP/fresh")"
assert_eq 0 "$STATUS" "region-set in a new home: $OUT $ERR"
for made in "$TMP/fresh/.meridex/plugins" "$TMP/fresh/.meridex/plugins/vornix" \
  "$TMP/fresh/.meridex/config.json" "$TMP/fresh/.meridex/plugins/vornix/config.json"; do
  assert_eq 0 $((0$(stat -c %a "$made") & 07)) "what others may do with $made ($(stat -c %a "$made"))"
done

echo "windows files test passed"
