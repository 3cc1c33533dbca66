#!/usr/bin/env bash
# Runs a Windows executable under Wine for the cross build's tests and build
# steps: quiet, in the build's own prefix, with one persistent wine server so
# that helper processes never hold a caller's pipes open.
set -euo pipefail
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${VX_WINEPREFIX:-${WINEPREFIX:-$HOME/.wine-vornix}}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wineserver=/usr/lib/wine/wineserver
# The server lingers a minute after its last client; starting it again while
# it runs is a no-op.
"$wineserver" -p60 </dev/null >/dev/null 2>&1 || true
exec /usr/lib/wine/wine64 "$@"
