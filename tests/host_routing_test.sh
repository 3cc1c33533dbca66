#!/usr/bin/env bash
# How the host finds plug-ins and runs them, with a stand-in plug-in written
# in shell installed in the plug-ins directory: metadata request, routing by
# name or alias, arguments, environment, standard streams and exit status.
source "$(dirname "$0")/lib.sh"

plugins="$VIDUDIZIZIR_HOME/.meridex/plugins"
mkdir -p "$plugins/echoer"
cat >"$plugins/echoer/echoer" <<'PLUGIN'
#!/bin/sh
if [ "$#" -eq 1 ] && [ "$1" = SendMetadata ]; then
  printf '%s' '{"Name":"echoer","Aliases":null,"Version":{"Major":1,"Minor":0,"Build":0},'
  printf '%s' '"Namespaces":[{"ParentName":"","Name":"ns","Aliases":["n"],"Description":"A namespace"}],'
  printf '%s' '"Commands":[{"Namespace":"","Name":"echo","Alias":"","Aliases":["e"],"Description":"Echoes"},'
  printf '%s' '{"Namespace":"","Name":"secret","Hidden":true,"Description":"Hidden"}]}'
  exit 0
fi
printf 'args:'; for a in "$@"; do printf ' [%s]' "$a"; done; echo
echo "cli=$VIDUDIZIZIR_CLI namespace=$VIDUDIZIZIR_PLUGIN_NAMESPACE"
read -r line && echo "stdin=$line"
echo "to stderr" >&2
exit 3
PLUGIN
chmod 700 "$plugins/echoer/echoer"
# Something in the plug-ins directory that is no plug-in is passed over.
printf '#!/bin/sh\necho not json\n' >"$plugins/broken"
chmod 700 "$plugins/broken"

ok "$VIDUDIZIZIR" help
assert_contains "$OUT" "  echo    Echoes  (echoer)"
assert_contains "$OUT" "  ns      A namespace  (echoer)"
assert_not_contains "$OUT" "secret"

# An alias reaches the plug-in as the command's own word.
STATUS=0
echo "typed line" | "$VIDUDIZIZIR" e "two words" --flag=x >"$TMP/out" 2>"$TMP/err" || STATUS=$?
assert_eq 3 "$STATUS" "the plug-in's exit status"
assert_eq $'args: [echo] [two words] [--flag=x]\ncli=vidudizizir namespace=echo\nstdin=typed line' \
  "$(cat "$TMP/out")"
assert_eq "to stderr" "$(cat "$TMP/err")"

run "$VIDUDIZIZIR" n sub
assert_eq 3 "$STATUS"
assert_contains "$OUT" $'args: [ns] [sub]\ncli=vidudizizir namespace=ns'
run "$VIDUDIZIZIR" secret
assert_eq 3 "$STATUS"

run "$VIDUDIZIZIR" echoer
assert_eq 1 "$STATUS" "status of the plug-in's name used as a command"
assert_eq "'echoer' is not a registered command. See 'vidudizizir help'." "$ERR"
echo PASS
