#!/usr/bin/env bash
# The shipped plug-in in homes that once crashed it: repeated "PluginRepos"
# members in the host's files; a plug-in settings file that cannot be loaded
# (its path a directory; its directory root's with mode 0700 while another
# user runs), which ends every command that reads the target region with
# status 1 and the cause, never a signal.
source "$(dirname "$0")/lib.sh"

start_emulator emu --cert-out "$TMP/emu.pem" --instance "$TEST_INSTANCE"
export SSL_CERT_FILE="$TMP/emu.pem" IAM_ENDPOINT="$URL" VX_INSTANCE_ID="$TEST_INSTANCE"
ok "$VIDUDIZIZIR" login --apikey "$API_KEY"
plugins="$VIDUDIZIZIR_HOME/.meridex/plugins"
settings="$plugins/vornix/config.json"
id=6a1e2c4b-8d3f-4e5a-9b7c-1d2e3f4a5b6c

# Repeated "PluginRepos" members, case variants included, in either file:
# the last one counts and the run goes on.
mx="$VIDUDIZIZIR_HOME/.meridex/config.json"
cf="$VIDUDIZIZIR_HOME/.meridex/.cf/config.json"
cp "$mx" "$TMP/mx.json"
cp "$cf" "$TMP/cf.json"
repo='[{"Name": "a", "URL": "u"}]'
for members in "\"PluginRepos\": $repo, \"PluginRepos\": null" \
  "\"PluginRepos\": null, \"PluginRepos\": $repo" \
  "\"pluginrepos\": $repo, \"PLUGINREPOS\": null, \"PluginRepos\": 7"; do
  sed "s/\"PluginRepos\": null/$members/" "$TMP/mx.json" >"$mx"
  sed "s/\"PluginRepos\": \[/$members, \"PluginRepos\": [/" "$TMP/cf.json" >"$cf"
  grep -qF "$members" "$mx" && grep -qF "$members" "$cf" || fail "no repeated members written"
  VX_PRIVATE_ADDR="$URL" ok "$VORNIX" vx list
  assert_contains "$OUT" "SUCCESS" "list with $members"
done
cp "$TMP/mx.json" "$mx"
cp "$TMP/cf.json" "$cf"

# Every command that reads the target region, and region-set, which stores it.
commands=(
  "list" "get $id" "delete $id" "create name" "wrap $id" "unwrap $id AAAA" "rotate $id"
  "policy get $id" "policy set $id -p 3" "locker create" "locker get $id" "locker metadata $id"
)

# expect_load_failure WHAT PREFIX...: each command run with PREFIX before the
# plug-in ends with status 1 and a message naming the settings file.
expect_load_failure() {
  local what=$1 words
  shift
  for words in "${commands[@]}"; do
    # shellcheck disable=SC2086
    run "$@" "$VORNIX" vx $words
    assert_eq 1 "$STATUS" "status of 'vx $words' with $what (stderr: $ERR)"
    assert_contains "$ERR" "$settings" "stderr of 'vx $words' with $what"
  done
  STATUS=0
  "$@" "$VORNIX" vx region-set <<<"1" >"$TMP/out" 2>"$TMP/err" || STATUS=$?
  assert_eq 1 "$STATUS" "status of region-set with $what"
  assert_contains "$(cat "$TMP/err")" "$settings" "stderr of region-set with $what"
}

# The settings path is a directory.
mkdir -p "$settings"
expect_load_failure "the settings path a directory" env
assert_contains "$ERR" "is a directory"
rmdir "$settings"

# The plug-in directory left root's with mode 0700 by a run under sudo, and
# an ordinary user runs the plug-in in that home.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  shared=$(mktemp -d /tmp/vx-e2e-shared.XXXXXX)
  trap 'rm -rf "$shared"; cleanup' EXIT
  chmod 0755 "$shared"
  cp -a "$VIDUDIZIZIR_HOME" "$shared/home"
  chown -R nobody "$shared/home"
  mkdir -p "$shared/home/.meridex/plugins/vornix"
  chown root:root "$shared/home/.meridex/plugins/vornix"
  chmod 0700 "$shared/home/.meridex/plugins/vornix"
  settings="$shared/home/.meridex/plugins/vornix/config.json"
  expect_load_failure "a root-owned plug-in directory" \
    env VIDUDIZIZIR_HOME="$shared/home" setpriv --reuid=nobody --regid=nogroup --clear-groups
  assert_contains "$ERR" "permission denied"
else
  echo "skipped: the root-owned plug-in directory case needs root and setpriv"
fi
echo "hostile home: all passed"
