#!/usr/bin/env bash
# The packages as a user gets them: the Debian package unpacked into a
# temporary root runs its plug-in and emulator; the Windows zip unpacked
# runs vornix.exe under Wine. Both plug-ins print the same metadata.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
mapfile -t packages < <("$root/scripts/package")
deb=${packages[0]}
zip=${packages[1]}
TMP=$(mktemp -d "${TMPDIR:-/tmp}/vx-package.XXXXXX")
trap 'rm -rf "$TMP"' EXIT

info=$(dpkg-deb --field "$deb" Package Depends)
[[ "$info" == *"Package: vornix"* ]] || fail "$deb is no vornix package: $info"
dpkg -x "$deb" "$TMP/root"
for path in usr/bin/vornix usr/bin/vornix-emulator usr/lib/vornix/vidudizizir-local; do
  [ -x "$TMP/root/$path" ] || fail "$path is not installed"
done
[ ! -e "$TMP/root/usr/bin/vidudizizir" ] || fail "the host stand-in would clash with the real host"
"$TMP/root/usr/bin/vornix" SendMetadata >"$TMP/linux-metadata"
grep -q '^{"Name":"vornix",' "$TMP/linux-metadata" || fail "metadata: $(cat "$TMP/linux-metadata")"
"$TMP/root/usr/bin/vornix-emulator" --help >"$TMP/help" 2>&1 || fail "emulator --help failed"
grep -q "port" "$TMP/help" || fail "emulator help: $(cat "$TMP/help")"

# cmake --install lays out the same files.
cmake --install "$root/build" --prefix "$TMP/install" >/dev/null
for path in bin/vornix bin/vornix-emulator lib/vornix/vidudizizir-local; do
  [ -x "$TMP/install/$path" ] || fail "cmake --install lacks $path"
done

mkdir "$TMP/zip"
(cd "$TMP/zip" && cmake -E tar xf "$zip")
[ -f "$TMP/zip/vornix-windows/README.txt" ] || fail "the zip has no README"
[ "$(ls "$TMP/zip/vornix-windows")" == $'README.txt\nvornix.exe' ] || fail "zip: $(ls "$TMP/zip/vornix-windows")"
export VX_WINEPREFIX=${VX_WINEPREFIX:-$root/build-windows/wine}
"$root/cmake/wine-run.sh" "$TMP/zip/vornix-windows/vornix.exe" SendMetadata >"$TMP/windows-metadata"
cmp -s "$TMP/linux-metadata" "$TMP/windows-metadata" ||
  fail "Windows metadata differs: $(cat "$TMP/windows-metadata")"
echo "package test passed"
