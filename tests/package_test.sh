#!/usr/bin/env bash
# The packages as they are shipped. The Debian package: its files, manual
# pages, documentation and dependencies, clean for lintian, and its programs
# run from the unpacked tree. The Windows zip: unpacked, vornix.exe runs the
# core of a session (login by the host stand-in, create, list, wrap and
# unwrap with the secrets read from files and standard input, delete) under
# Wine against the emulator.
root=$(cd "$(dirname "$0")/.." && pwd)
export VX_BUILD_DIR=${VX_BUILD_DIR:-$root/build}
mapfile -t packages < <("$root/scripts/package") || true
source "$root/tests/lib.sh"
[ ${#packages[@]} -eq 2 ] || fail "scripts/package made [${packages[*]}]"
deb=${packages[0]}
zip=${packages[1]}

# --- The Debian package --------------------------------------------------
[ "$(dpkg-deb --field "$deb" Package)" == vornix ] || fail "$deb is no vornix package"
depends=$(dpkg-deb --field "$deb" Depends)
for want in "libc6 (>= 2.36)" "libssl3 (>= 3.0.0)" "zlib1g (>= 1:1.1.4)" "libstdc++6 (>= " \
  "libcpp-httplib0.11 (>= "; do
  assert_contains "$depends" "$want" "Depends"
done
assert_not_contains "$depends" "libcurl" "Depends"
[ -n "$(dpkg-deb --field "$deb" Description | sed 1d)" ] || fail "no extended description"
lintian_out=$(lintian "$deb" 2>&1 | grep -v '^running with root privileges' || true)
assert_eq "" "$lintian_out" "lintian (errors and warnings)"
# Hardened, stripped programs: none of the pedantic notes about them.
pedantic=$(lintian --pedantic -I "$deb" 2>&1 | grep -E 'hardening-|unstripped|unneeded-section|debug' || true)
assert_eq "" "$pedantic" "lintian --pedantic on the programs"

dpkg -x "$deb" "$TMP/root"
for path in usr/bin/vornix usr/bin/vornix-emulator usr/lib/vornix/vidudizizir-local; do
  [ -x "$TMP/root/$path" ] || fail "$path is not installed"
  # The system's zlib is opened when needed, never linked in.
  if readelf --dyn-syms -d "$TMP/root/$path" | grep -qE 'libz\.so|[[:space:]](inflate|deflate)$'; then
    fail "$path carries zlib"
  fi
done
assert_eq "../../bin/vornix" "$(readlink "$TMP/root/usr/lib/vornix/vornix")" "plug-in link beside the host"
[ ! -e "$TMP/root/usr/bin/vidudizizir" ] || fail "the host stand-in would clash with the real host"
for page in vornix vornix-emulator vidudizizir-local; do
  gzip -t "$TMP/root/usr/share/man/man1/$page.1.gz" || fail "manual page $page is not gzip"
  text=$(MANWIDTH=80 man -l "$TMP/root/usr/share/man/man1/$page.1.gz" 2>&1)
  assert_contains "$text" "NAME" "man $page"
done
assert_contains "$(zcat "$TMP/root/usr/share/man/man1/vornix.1.gz")" "@" "the secret forms in man vornix"
doc=$TMP/root/usr/share/doc/vornix
assert_eq "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
  "$(head -n1 "$doc/copyright")" "copyright format"
assert_eq "vornix ($(dpkg-deb --field "$deb" Version)) unstable; urgency=medium" \
  "$(zcat "$doc/changelog.gz" | head -n1)" "changelog entry"
guide=$(cat "$doc/user-guide.md")
assert_not_contains "$guide" "build/" "user's guide"
assert_contains "$guide" "/usr/lib/vornix/vidudizizir-local" "user's guide"

"$TMP/root/usr/bin/vornix" SendMetadata >"$TMP/linux-metadata"
grep -q '^{"Name":"vornix",' "$TMP/linux-metadata" || fail "metadata: $(cat "$TMP/linux-metadata")"
ok "$TMP/root/usr/bin/vornix-emulator" --help
assert_contains "$OUT$ERR" "--port"
# The unpacked host finds the unpacked plug-in through the link beside it.
ok "$TMP/root/usr/lib/vornix/vidudizizir-local" help
assert_contains "$OUT" "vx      "

# cmake --install lays out the same files.
cmake --install "$VX_BUILD_DIR" --prefix "$TMP/install" >/dev/null
for path in bin/vornix bin/vornix-emulator lib/vornix/vidudizizir-local lib/vornix/vornix \
  share/man/man1/vornix.1.gz share/doc/vornix/copyright; do
  [ -e "$TMP/install/$path" ] || fail "cmake --install lacks $path"
done

# --- The Windows zip ------------------------------------------------------
mkdir "$TMP/zip"
(cd "$TMP/zip" && cmake -E tar xf "$zip")
assert_eq $'README.txt\nvornix.exe' "$(ls "$TMP/zip/vornix-windows")" "the zip's files"
readme=$(cat "$TMP/zip/vornix-windows/README.txt")
assert_not_contains "$readme" "plugin install" "README.txt"
assert_contains "$readme" "@PATH" "README.txt"
exe="$TMP/zip/vornix-windows/vornix.exe"
export VX_WINEPREFIX=${VX_WINEPREFIX:-$root/build-windows/wine}
wine_run="$root/cmake/wine-run.sh"
"$wine_run" "$exe" SendMetadata >"$TMP/windows-metadata"
cmp -s "$TMP/linux-metadata" "$TMP/windows-metadata" ||
  fail "Windows metadata differs: $(cat "$TMP/windows-metadata")"

rsa_certificate emu
start_emulator emu --cert "$TMP/emu.pem" --key "$TMP/emu.key" --instance "$TEST_INSTANCE"
export SSL_CERT_FILE="$TMP/emu.pem" IAM_ENDPOINT="$URL" VX_PRIVATE_ADDR="$URL" VX_INSTANCE_ID="$TEST_INSTANCE"
ok "$VIDUDIZIZIR" login --apikey "$API_KEY"
winvx() {
  VIDUDIZIZIR_HOME="Z:$VIDUDIZIZIR_HOME" SSL_CERT_FILE="Z:$SSL_CERT_FILE" "$wine_run" "$exe" "$@"
}
json_member() { sed -nE "s/^[[:space:]]*\"$1\": \"([^\"]*)\",?\$/\\1/p" <<<"$OUT" | head -n1; }
ok winvx vx create zip-root-key --output json
key=$(json_member id)
[ -n "$key" ] || fail "no key ID in [$OUT]"
ok winvx vx list
assert_contains "$OUT" "$key   zip-root-key"
openssl rand -base64 32 >"$TMP/dek.b64"
ok winvx vx wrap "$key" -p "@Z:$TMP/dek.b64" -a "zip" --output json
json_member Ciphertext >"$TMP/ciphertext.b64"
ok winvx vx unwrap "$key" "@Z:$TMP/ciphertext.b64" -a "zip" --output json
assert_eq "$(cat "$TMP/dek.b64")" "$(json_member Plaintext)" "unwrapped under Wine"
STATUS=0
OUT=$(winvx vx wrap "$key" -p - --output json <"$TMP/dek.b64" 2>"$TMP/err") || STATUS=$?
assert_eq 0 "$STATUS" "wrap from standard input under Wine: $(cat "$TMP/err")"
[ -n "$(json_member Ciphertext)" ] || fail "no ciphertext in [$OUT]"
ok winvx vx delete "$key"
echo "package test passed"
