#!/usr/bin/env bash
# The demo's session against the current build: it must finish with status
# 0 and leave no process and no file behind.
source "$(dirname "$0")/lib.sh"

mkdir -p "$TMP/demo-tmp"
run env TMPDIR="$TMP/demo-tmp" "$(dirname "$0")/../scripts/demo" --no-setup
[ "$STATUS" -eq 0 ] || fail "the demo exited with $STATUS: $OUT $ERR"
assert_contains "$OUT" "$ vidudizizir vx unwrap"
assert_contains "$OUT" "the unwrapped data key is the one that was wrapped"
assert_contains "$OUT" "Demo complete: every step succeeded."
# Any process still holding the demo's directory on its command line is a leftover.
for proc in /proc/[0-9]*; do
  if tr '\0' ' ' 2>/dev/null <"$proc/cmdline" | grep -qF "$TMP/demo-tmp"; then
    fail "the demo left a process running: $(tr '\0' ' ' <"$proc/cmdline")"
  fi
done
assert_eq "" "$(ls -A "$TMP/demo-tmp")" "files the demo left"
echo PASS
