#!/usr/bin/env bash
# The host configuration files written where and as they live, by the
# built plug-in run as a process over a real configuration directory:
# linked and dangling config files, another user's files under root, a
# directory that takes no new file, files mounted one by one, a directory
# shared by a group, unreadable files kept aside (or left alone when they
# cannot be), a wrong-typed member, stale temporary files, and a logout
# made while a command refreshes its token.
source "$(dirname "$0")/lib.sh"

start_emulator emu --cert-out "$TMP/emu.pem" --instance "$TEST_INSTANCE"
export SSL_CERT_FILE="$TMP/emu.pem" IAM_ENDPOINT="$URL" VX_PRIVATE_ADDR="$URL"
export VX_INSTANCE_ID="$TEST_INSTANCE"
confdir="$VIDUDIZIZIR_HOME/.meridex"
config="$confdir/config.json"
settings="$confdir/plugins/vornix/config.json"
not_logged_in="Not logged in to the Zephra Divov CLI. Use ' login' to log in."

member() { # member FILE KEY: a top-level string or number member, "?" when absent
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get(sys.argv[2], "?"))' "$1" "$2"
}
mode_of() { stat -c %a "$1"; }
owner_of() { stat -c %u:%g "$1"; }
# The names in a directory that look like our temporary files.
temps_in() { find "$1" -maxdepth 1 -name '.*.tmp-*' -printf '%f\n' | sort | tr '\n' ' '; }
# region_set CHOICE [RUNNER...]: the region menu answered with CHOICE.
region_set() {
  local choice=$1
  shift
  STATUS=0
  OUT=$(printf '%s\n' "$choice" | "$@" "$VORNIX" vx region-set 2>&1) || STATUS=$?
}
login() {
  rm -rf "$confdir"
  ok "$VIDUDIZIZIR" login --apikey "$API_KEY"
  ok "$VORNIX" vx list                # the Divov Foundry file too
  ok "$VORNIX" vx region-set --unset  # the plug-in settings file
}

# --- A config file that is a link (dotfile managers): the target is replaced,
# the link stays, nothing is left in either directory.
login
mkdir -p "$TMP/dotfiles/vx"
mv "$config" "$TMP/dotfiles/vx/config.json"
ln -s "../../dotfiles/vx/config.json" "$config"
before=$(member "$TMP/dotfiles/vx/config.json" IAMRefreshToken)
ok "$VORNIX" vx list
[ -L "$config" ] || fail "config.json is no longer a link"
assert_eq "../../dotfiles/vx/config.json" "$(readlink "$config")" "link text"
[ "$(member "$TMP/dotfiles/vx/config.json" IAMRefreshToken)" != "$before" ] ||
  fail "the refresh did not reach the linked file"
assert_eq 600 "$(mode_of "$TMP/dotfiles/vx/config.json")" "mode of the linked file"
assert_eq "" "$(temps_in "$confdir")$(temps_in "$TMP/dotfiles/vx")" "temporary files"
echo "ok - linked config file"

# A dangling link: the file is made at the link's target.
rm "$TMP/dotfiles/vx/config.json"
run "$VORNIX" vx list
assert_eq 1 "$STATUS" "status with a dangling link"
assert_eq "$not_logged_in" "$OUT"
[ -L "$config" ] || fail "the dangling link was replaced by a file"
[ -f "$TMP/dotfiles/vx/config.json" ] || fail "the link's target was not created"
assert_eq 600 "$(mode_of "$TMP/dotfiles/vx/config.json")" "mode of the created target"
echo "ok - dangling link"

# --- Unreadable files are kept aside before they are replaced.
login
cp "$config" "$TMP/good.json"
printf '{"IAMToken": "Bearer x",' >"$config" # a stray comma and a cut
run "$VORNIX" vx list
assert_eq 1 "$STATUS" "status with an unreadable config.json"
assert_eq "$not_logged_in" "$OUT"
kept=$(ls "$confdir" | grep -E '^config\.json\.corrupt-[0-9]{8}T[0-9]{6}Z$' || true)
[ -n "$kept" ] || fail "no copy kept aside; directory: $(ls -a "$confdir")"
assert_eq "Could not read $config; kept it as $confdir/$kept before replacing it." "$ERR"
assert_eq '{"IAMToken": "Bearer x",' "$(cat "$confdir/$kept")" "kept bytes"
assert_eq 600 "$(mode_of "$confdir/$kept")" "mode of the kept copy"
echo "ok - unreadable config.json kept aside"

# The plug-in settings file, which vx list only reads (for the region, when
# no private address is set; the refresh then fails at once, which is beside
# the point here).
login
printf '\xef\xbb\xbf{"TARGET_REGION": "jp-tok"}' >"$settings" # a byte-order mark
run env -u VX_PRIVATE_ADDR IAM_ENDPOINT=http://127.0.0.1:1 "$VORNIX" vx list
kept=$(ls "$(dirname "$settings")" | grep -E '^config\.json\.corrupt-' || true)
[ -n "$kept" ] || fail "the settings file was not kept aside"
assert_eq "Could not read $settings; kept it as $(dirname "$settings")/$kept before replacing it." \
  "$(head -n1 <<<"$ERR")"
cmp -s "$(dirname "$settings")/$kept" <(printf '\xef\xbb\xbf{"TARGET_REGION": "jp-tok"}') ||
  fail "the kept settings differ"
assert_eq "{}" "$(cat "$settings")" "settings after the rewrite"
echo "ok - unreadable plug-in settings kept aside"

# --- A wrong-typed member costs only that member.
login
python3 - "$config" <<'EOF'
import json, sys
doc = json.load(open(sys.argv[1]))
doc["HTTPTimeout"] = "slow"
doc["Zebra"] = {"keep": True}
json.dump(doc, open(sys.argv[1], "w"))
EOF
before=$(member "$config" IAMRefreshToken)
ok "$VORNIX" vx list
assert_eq "0" "$(member "$config" HTTPTimeout)" "the wrong-typed member"
assert_eq "{'keep': True}" "$(member "$config" Zebra)" "the member the record does not know"
[ "$(member "$config" IAMRefreshToken)" != "$before" ] || fail "no refresh stored"
echo "ok - wrong-typed member"

# --- Stale temporary files of our pattern go at the next write; young ones stay.
login
echo '{"IAMToken":"Bearer leaked"}' >"$confdir/.config.json.tmp-Ab3xYz"
touch -d '2 minutes ago' "$confdir/.config.json.tmp-Ab3xYz"
echo '{}' >"$confdir/.config.json.tmp-Young1"
ok "$VORNIX" vx list
assert_eq ".config.json.tmp-Young1 " "$(temps_in "$confdir")" "temporary files left"
echo "ok - stale temporary files"

# --- Concurrent runs over one home: every run works, the file stays whole
# with every member, and no temporary file is left.
login
python3 - "$config" <<'EOF'
import json, sys
doc = json.load(open(sys.argv[1])); doc["Zebra"] = "stays"
json.dump(doc, open(sys.argv[1], "w"))
EOF
pids=()
for ((i = 0; i < 8; i++)); do
  "$VORNIX" vx list >"$TMP/par$i.out" 2>&1 &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || fail "concurrent run $i failed: $(cat "$TMP/par$i.out")"
done
assert_eq "stays" "$(member "$config" Zebra)" "member beside concurrent refreshes"
[ -n "$(member "$config" IAMRefreshToken)" ] || fail "no refresh token after concurrent runs"
assert_eq "" "$(temps_in "$confdir")" "temporary files after concurrent runs"
ok "$VORNIX" vx list
echo "ok - concurrent runs"

# --- Root over another user's files (sudo keeping HOME), and a directory
# that takes no new file: both need root to set up.
if [ "$(id -u)" -eq 0 ]; then
  login
  chown -R 65534:65534 "$confdir"
  before=$(member "$config" IAMRefreshToken)
  ok "$VORNIX" vx list
  [ "$(member "$config" IAMRefreshToken)" != "$before" ] || fail "no refresh stored as root"
  for file in "$config" "$settings" "$confdir/.cf/config.json"; do
    assert_eq 65534:65534 "$(owner_of "$file")" "owner of $file"
  done
  echo "ok - root keeps the owner"

  # The user may write the files but not the directories (when that user can
  # reach the built plug-in at all: a checkout under /root it cannot).
  if setpriv --reuid=65534 --regid=65534 --clear-groups "$VORNIX" SendMetadata >/dev/null 2>&1; then
    chown -R root:root "$confdir"
    chmod -R go+rX "$confdir"
    chown 65534:65534 "$config" "$settings" "$confdir/.cf/config.json"
    chmod 0755 "$TMP" "$VIDUDIZIZIR_HOME"
    chmod 0644 "$TMP/emu.pem"
    before=$(member "$config" IAMRefreshToken)
    ok setpriv --reuid=65534 --regid=65534 --clear-groups "$VORNIX" vx list
    [ "$(member "$config" IAMRefreshToken)" != "$before" ] ||
      fail "no refresh stored in a directory that takes no new file"
    python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$config" || fail "config.json not whole"
    assert_eq "" "$(temps_in "$confdir")" "temporary files"
    echo "ok - writable file in a locked directory"

    # An unreadable file no copy can be made of is left as it is, and the
    # run stops naming it; one whose only fault is a wrong-typed member is
    # written all the same, with one line on standard error.
    cp "$config" "$TMP/good.json"
    printf '{"IAMToken": "Bearer x",' >"$config"
    cp "$config" "$TMP/broken.json"
    run setpriv --reuid=65534 --regid=65534 --clear-groups "$VORNIX" vx list
    assert_eq 1 "$STATUS" "status with an unreadable file that cannot be kept"
    [[ "$ERR" == "configuration error: read $config: "*"; left as it is, since no copy of it could be kept (permission denied)" ]] ||
      fail "stderr with an unreadable file that cannot be kept: [$ERR]"
    cmp -s "$config" "$TMP/broken.json" || fail "the unreadable file changed: [$(cat "$config")]"
    assert_eq "" "$(ls "$confdir" | grep corrupt || true)" "copies kept"
    cat "$TMP/good.json" >"$config"
    python3 - "$config" <<'EOF'
import json, sys
doc = json.load(open(sys.argv[1])); doc["HTTPTimeout"] = "slow"
json.dump(doc, open(sys.argv[1], "w"))
EOF
    ok setpriv --reuid=65534 --regid=65534 --clear-groups "$VORNIX" vx list
    assert_eq "0" "$(member "$config" HTTPTimeout)" "the wrong-typed member, reset in place"
    [[ "$ERR" == "Could not read $config: json: cannot unmarshal string into Go struct field "*"; no copy of it could be kept (permission denied), so only its members of the wrong type were replaced." ]] ||
      fail "stderr with a wrong-typed member that cannot be kept: [$ERR]"
    echo "ok - unreadable files that cannot be kept aside"
    chown -R root:root "$confdir"

    # A directory shared by a group (owner 1, group 100, 0770, files 0660),
    # written by another member: the files keep their owner, group and mode.
    login
    chown -R 1:100 "$confdir"
    find "$confdir" -type d -exec chmod 0770 {} +
    find "$confdir" -type f -exec chmod 0660 {} +
    before=$(member "$config" IAMRefreshToken)
    member_run=(setpriv --reuid=65534 --regid=65534 --groups=100)
    ok "${member_run[@]}" "$VORNIX" vx list
    region_set 2 "${member_run[@]}"
    assert_eq 0 "$STATUS" "region-set by a member of the group: [$OUT]"
    [ "$(member "$config" IAMRefreshToken)" != "$before" ] || fail "no refresh stored by the member"
    assert_eq jp-tok "$(member "$settings" TARGET_REGION)" "region stored by the member"
    for file in "$config" "$settings" "$confdir/.cf/config.json"; do
      assert_eq "1:100 660" "$(owner_of "$file") $(mode_of "$file")" "owner and mode of $file"
    done
    assert_eq "" "$(temps_in "$confdir")$(temps_in "$(dirname "$settings")")" "temporary files"
    echo "ok - group-shared files keep owner, group and mode"
    chown -R root:root "$confdir"
    chmod 0700 "$TMP"
  else
    echo "skip - locked directory: user 65534 cannot run $VORNIX"
  fi
else
  echo "skip - root keeps the owner: needs root to hand files to another user"
  login
  dirs=("$confdir" "$confdir/.cf" "$(dirname "$settings")")
  chmod 0555 "${dirs[@]}"
  before=$(member "$config" IAMRefreshToken)
  run "$VORNIX" vx list
  chmod 0700 "${dirs[@]}"
  [ "$STATUS" -eq 0 ] || fail "vx list in locked directories: $STATUS [$OUT] [$ERR]"
  [ "$(member "$config" IAMRefreshToken)" != "$before" ] ||
    fail "no refresh stored in a directory that takes no new file"
  echo "ok - writable file in a locked directory"
fi

# --- Files a container mounts one by one: a rename cannot replace them
# (busy), so they are written where they are.
mounts=()
unmount_all() {
  local m
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || true; done
  mounts=()
}
trap 'unmount_all; cleanup' EXIT
login
mkdir -p "$TMP/outside"
cp "$config" "$TMP/outside/config.json"
cp "$settings" "$TMP/outside/settings.json"
if [ "$(id -u)" -eq 0 ] && mount --bind "$TMP/outside/config.json" "$config" 2>/dev/null; then
  mounts+=("$config")
  mount --bind "$TMP/outside/settings.json" "$settings" || fail "cannot mount the settings file"
  mounts+=("$settings")
  before=$(member "$config" IAMRefreshToken)
  ok "$VORNIX" vx list
  region_set 2
  assert_eq 0 "$STATUS" "region-set over a mounted settings file: [$OUT]"
  [ "$(member "$TMP/outside/config.json" IAMRefreshToken)" != "$before" ] ||
    fail "the refresh did not reach the mounted file"
  assert_eq jp-tok "$(member "$TMP/outside/settings.json" TARGET_REGION)" "region in the mounted file"
  assert_eq "" "$(temps_in "$confdir")$(temps_in "$(dirname "$settings")")" "temporary files"
  unmount_all
  echo "ok - mounted files written in place"
else
  echo "skip - mounted files: cannot bind-mount a file here"
fi

# --- A logout made while a command refreshes is not undone. The identity
# endpoint is a stand-in that holds its answer until the test lets it go.
cat >"$TMP/slow_iam.py" <<'EOF'
import http.server, os, sys, time
gate, seen = sys.argv[1], sys.argv[2]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        open(seen, "w").close()
        for _ in range(200):  # at most 20 s
            if os.path.exists(gate):
                break
            time.sleep(0.1)
        body = b'{"access_token":"slow-access","refresh_token":"slow-refresh","token_type":"Bearer"}'
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.timeout = 30
for _ in range(4):
    server.handle_request()
EOF
python3 "$TMP/slow_iam.py" "$TMP/gate" "$TMP/seen" >"$TMP/slow_iam.port" &
EMULATOR_PIDS+=($!)
for ((i = 0; i < 100; i++)); do [ -s "$TMP/slow_iam.port" ] && break; sleep 0.1; done
slow="http://127.0.0.1:$(cat "$TMP/slow_iam.port")"

# refresh_while ACTION: runs vx list against the slow identity stand-in and
# does ACTION while the refresh waits for its answer.
refresh_while() {
  rm -f "$TMP/gate" "$TMP/seen"
  IAM_ENDPOINT="$slow" "$VORNIX" vx list >"$TMP/slow.out" 2>"$TMP/slow.err" &
  local pid=$! i
  for ((i = 0; i < 200; i++)); do [ -e "$TMP/seen" ] && break; sleep 0.05; done
  [ -e "$TMP/seen" ] || fail "the refresh never reached the identity stand-in"
  "$@" >/dev/null
  touch "$TMP/gate"
  STATUS=0
  wait "$pid" || STATUS=$?
}

login
refresh_while true
assert_eq "slow-refresh" "$(member "$config" IAMRefreshToken)" "refresh token stored"
assert_eq "Bearer slow-access" "$(member "$config" IAMToken)" "access token stored"
echo "ok - refresh stores both tokens"

login
refresh_while "$VIDUDIZIZIR" logout
assert_eq 1 "$STATUS" "status of a command whose user logged out meanwhile"
assert_eq "" "$(member "$config" IAMToken)" "access token after the logout"
assert_eq "" "$(member "$config" IAMRefreshToken)" "refresh token after the logout"
run "$VORNIX" vx list
assert_eq "$not_logged_in" "$OUT" "the next command"
echo "ok - logout during a refresh stays"

login
refresh_while python3 -c '
import json, sys
doc = json.load(open(sys.argv[1])); doc["Region"] = "jp-tok"
json.dump(doc, open(sys.argv[1], "w"))' "$config"
assert_eq "jp-tok" "$(member "$config" Region)" "region changed meanwhile"
assert_eq "slow-refresh" "$(member "$config" IAMRefreshToken)" "refresh token beside the change"
echo "ok - target change during a refresh stays"
echo PASS
