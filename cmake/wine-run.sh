#!/usr/bin/env bash
# Runs a Windows executable under Wine for the cross build's tests and build
# steps: quiet, in the build's own prefix, with one persistent wine server so
# that helper processes never hold a caller's pipes open.
set -euo pipefail
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${VX_WINEPREFIX:-${WINEPREFIX:-$HOME/.wine-vornix}}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=/usr/lib/wine/wine64
# The server lingers a minute after its last client. A fresh one is started
# here with Wine's own helper processes (services, devices), all on
# /dev/null: started by a test instead, they would keep its pipes open for
# that minute. The lock keeps concurrent runs from racing past the start.
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"${WINEPREFIX%/}.lock"
flock 9
if /usr/lib/wine/wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
  "$wine" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 9>&- || true
fi
exec 9>&-
exec "$wine" "$@"
