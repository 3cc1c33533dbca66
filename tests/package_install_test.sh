#!/usr/bin/env bash
# The Debian package the way a user gets it: installed with apt-get as root,
# the demo's whole session run with the installed programs only, the manual
# page read with man, then removed again, leaving nothing of it under /usr.
# It changes the machine's /usr, so it runs only as root and only where no
# vornix package is installed already.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || { echo "SKIP: installing the package needs root"; exit 0; }
if dpkg-query -W -f='${Status}' vornix 2>/dev/null | grep -q "ok installed"; then
  fail "a vornix package is installed already; remove it first (apt-get remove vornix)"
fi
deb=$("$root/scripts/package" --deb)
TMP=$(mktemp -d "${TMPDIR:-/tmp}/vx-install.XXXXXX")
installed=0
remove() {
  apt-get -o DPkg::Lock::Timeout=600 purge -y -qq vornix >"$TMP/remove.log" 2>&1 ||
    { cat "$TMP/remove.log" >&2; return 1; }
}
cleanup() {
  local status=$?
  if [ "$installed" -eq 1 ]; then remove || status=1; fi
  rm -rf "$TMP"
  exit "$status"
}
trap cleanup EXIT

dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | grep -v '^$' >"$TMP/files"
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "$deb" >"$TMP/install.log" 2>&1 ||
  { cat "$TMP/install.log" >&2; fail "apt-get install $deb failed"; }
installed=1
dpkg-query -W -f='${Status}' vornix | grep -q "ok installed" || fail "vornix is not installed"

# The whole session with the installed programs; nothing of the build is
# reachable from where it runs.
mkdir "$TMP/cwd"
(cd "$TMP/cwd" && env -u VX_BUILD_DIR TMPDIR="$TMP" "$root/scripts/demo" --installed) >"$TMP/demo.log" 2>&1 ||
  { tail -n 40 "$TMP/demo.log" >&2; fail "the demo failed with the installed programs"; }
grep -q "Demo complete: every step succeeded." "$TMP/demo.log" || fail "the demo did not complete"
# The installed host names the installed plug-in's command in its help.
VIDUDIZIZIR_HOME="$TMP/home" /usr/lib/vornix/vidudizizir-local help >"$TMP/help"
grep -q "^  vx  " "$TMP/help" || fail "the installed host does not find the plug-in: $(cat "$TMP/help")"

man -w vornix >"$TMP/man-path" || fail "man finds no page for vornix"
MANWIDTH=80 man vornix 2>/dev/null >"$TMP/man" || fail "man vornix failed"
grep -q "SECRETS OFF THE COMMAND LINE" "$TMP/man" || fail "man vornix: $(head -n 20 "$TMP/man")"
man -w vornix-emulator >/dev/null || fail "man finds no page for vornix-emulator"

remove || fail "apt-get purge vornix failed"
installed=0
if dpkg-query -W -f='${Status}' vornix 2>/dev/null | grep -q "ok installed"; then
  fail "vornix is still installed"
fi
left=()
while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  # Directories shared with other packages stay theirs.
  if [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
  left+=("$path")
done <"$TMP/files"
[ ${#left[@]} -eq 0 ] || fail "left under /usr after removal: ${left[*]}"
stray=$(find /usr/bin /usr/lib /usr/share/doc /usr/share/man -maxdepth 3 \
  \( -name 'vornix*' -o -name 'vidudizizir-local*' \) 2>/dev/null || true)
[ -z "$stray" ] || fail "left under /usr after removal: $stray"
echo "package install test passed"
