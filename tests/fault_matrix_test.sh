#!/usr/bin/env bash
# The fault matrix: the plug-in run as a process against hostile servers
# (tests/fault_server.py), broken and foreign configuration files, read-only
# and full directories, signals and concurrent runs. Each case checks the
# output, the exit status and the files left afterwards.
#
#   VX_BUILD_DIR=build bash tests/fault_matrix_test.sh [CASE...]
#
# Prints "PASS name", "FAIL name: reason" or "SKIP name: reason" per case and
# "N passed, M failed"; exits 1 when a case failed. Cases run in parallel
# (VX_MATRIX_JOBS, default 8), each in its own process and directory and
# bounded in time. VX_MATRIX_XFAIL may list case names expected to fail, for
# checking a branch that lacks some fixes; keep it out of the test setup.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
SELF="$HERE/$(basename "$0")"

# The cases, in the order they are reported. Those that must wait for a
# 30-second time-out come first so that they overlap the rest.
CASES=(
  identity_silent identity_stall_tls identity_trickle identity_connect_stall
  service_silent service_stall_tls service_trickle
  identity_reset identity_eof identity_bad_body identity_empty_200 identity_401_empty
  identity_500_empty identity_redirect identity_untrusted_cert identity_huge_body
  identity_long_header identity_deep_json
  token_answer_empty_object token_answer_null token_answer_only_refresh
  token_answer_only_access token_answer_control_bytes
  refresh_cause_refused refresh_cause_untrusted refresh_cause_no_cert_file
  refresh_cause_refusal
  service_reset service_eof service_truncated service_redirect service_bad_body
  service_200_empty service_204_list service_401_empty service_404_empty service_500_empty
  service_untrusted_cert service_wrong_name_cert service_expired_cert
  service_body_7mib service_huge_body service_out_of_memory service_deep_json
  service_long_header service_error_quotes_token
  hostile_key_names hostile_key_names_json hostile_error_message hostile_command_line
  framework_unknown_flag framework_unknown_command framework_missing_argument
  framework_root_and_help
  config_stray_comma config_utf8_bom config_nul_bytes config_not_object
  config_foreign_object config_huge config_wrong_type_member config_deep_json
  config_case_variant_refresh_token config_case_variant_token settings_corrupt
  dir_read_only dir_file_read_only dir_file_unreadable disk_full disk_file_size_limit
  concurrent_list logout_during_refresh target_during_refresh locale_during_refresh
  one_replace_per_refresh signal_during_replace random_signals stale_temp_files
  lock_held_region_set lock_held_refresh config_error_path_escaped
)

# ---------------------------------------------------------------------------
# One case, in a process of its own: VX_MATRIX_SHARED holds the certificates.
# ---------------------------------------------------------------------------
if [ "${1:-}" == "--one" ]; then
  CASE=$2
  source "$HERE/lib.sh"
  set -euo pipefail
  trap 'exit 143' TERM
  SHARED=${VX_MATRIX_SHARED:?}
  META="$VIDUDIZIZIR_HOME/.meridex"
  CONFIG="$META/config.json"
  SETTINGS_DIR="$META/plugins/vornix"
  SETTINGS="$SETTINGS_DIR/config.json"
  REQLOG="$TMP/requests.log"
  REFRESH_FAILED=$'FAILED\n\nInternal Error, try again.'
  export VX_INSTANCE_ID="$TEST_INSTANCE" SSL_CERT_FILE="$SHARED/ca.pem"
  unset VIDUDIZIZIR_CLI MERIDEX_CLI VIDUDIZIZIR_PLUGIN_NAMESPACE MERIDEX_PLUGIN_NAMESPACE || true

  skip() {
    echo "SKIP: $*" >&2
    exit 77
  }

  # start_faults [fault_server.py options...]: serves both roles with the
  # trusted certificate unless told otherwise; sets ID_URL and SVC_URL and
  # points the plug-in's service address at the service role.
  start_faults() {
    python3 "$HERE/fault_server.py" --cert "$SHARED/server.pem" --key "$SHARED/server.key" \
      --log "$REQLOG" --lifetime 150 "$@" >"$TMP/fault.ports" 2>"$TMP/fault.err" &
    EMULATOR_PIDS+=($!)
    local i
    for ((i = 0; i < 100; i++)); do
      [ -s "$TMP/fault.ports" ] && break
      sleep 0.1
    done
    [ -s "$TMP/fault.ports" ] || fail "fault server did not start: $(cat "$TMP/fault.err")"
    local ports
    ports=$(cat "$TMP/fault.ports")
    ID_URL="https://127.0.0.1:$(sed -E 's/identity=([0-9]+).*/\1/' <<<"$ports")"
    SVC_URL="https://127.0.0.1:$(sed -E 's/.*service=([0-9]+)/\1/' <<<"$ports")"
    export VX_PRIVATE_ADDR="$SVC_URL"
    # How a failed exchange of list is introduced.
    GET_KEYS="Get \"$SVC_URL/api/v2/keys?limit=200&offset=0\": "
  }

  # write_config [MEMBERS]: a logged-in host configuration whose identity
  # endpoint is the fault server's, with one member no record knows
  # ("Custom") and MEMBERS (JSON members with a trailing comma) in front.
  write_config() {
    mkdir -p "$META"
    chmod 700 "$META"
    printf '{\n  %s"IAMEndpoint": "%s",\n  "IAMToken": "Bearer AT0",\n  "IAMRefreshToken": "RT0",\n  "Region": "us-south",\n  "RegionID": "zephra:yp:us-south",\n  "Custom": "keep-me"\n}' \
      "${1:-}" "${ID_URL:-https://127.0.0.1:9}" >"$CONFIG"
    chmod 600 "$CONFIG"
  }

  # vx ARGS...: the plug-in, bounded in time; ELAPSED holds the seconds taken.
  vx() {
    local start=$SECONDS
    run timeout -k 5 "${VX_LIMIT:-60}" "$VORNIX" vx "$@"
    ELAPSED=$((SECONDS - start))
    [ "$STATUS" -ne 124 ] && [ "$STATUS" -ne 137 ] || fail "vx $* did not end within ${VX_LIMIT:-60} s"
  }

  # py EXPRESSION FILE: a Python check over the JSON document in FILE (d).
  py_check() {
    local what=$1 expr=$2 file=$3
    python3 - "$file" "$expr" <<'EOF' || fail "$what: [$(head -c 600 "$3")]"
import json, sys
with open(sys.argv[1], "rb") as f:
    d = json.loads(f.read().decode("utf-8"))
sys.exit(0 if eval(sys.argv[2]) else 1)
EOF
  }

  # The tokens on disk come from one answer: "Bearer AT<n>" with "RT<n>".
  tokens_paired() {
    py_check "tokens of one answer" \
      'd["IAMToken"][len("Bearer AT"):] == d["IAMRefreshToken"][2:] and d["IAMRefreshToken"].startswith("RT")' \
      "$CONFIG"
  }

  keep_copy() { cp -p "$1" "$TMP/before.$(basename "$1")"; }
  assert_unchanged() {
    cmp -s "$1" "$TMP/before.$(basename "$1")" || fail "$1 changed: [$(head -c 400 "$1")]"
  }
  assert_no_temp_files() {
    local dir left
    for dir in "$@"; do
      [ -d "$dir" ] || continue
      left=$(find "$dir" -maxdepth 1 -name '.*.tmp-*' -printf '%f ')
      [ -z "$left" ] || fail "temporary files left in $dir: $left"
    done
  }
  no_service_request() {
    ! grep -q '^service ' "$REQLOG" || fail "the service was called: $(cat "$REQLOG")"
  }
  # The line the runtime adds on standard error when a refresh fails.
  assert_refresh_cause() {
    local line
    line=$(grep -m1 '^Token refresh failed: ' <<<"$ERR" || true)
    [ -n "$line" ] || fail "no 'Token refresh failed: <cause>' line on stderr: [$ERR]"
    [ "${#line}" -gt 22 ] || fail "empty refresh cause"
    [ -z "${1:-}" ] || assert_contains "$line" "$1" "refresh cause"
  }

  # A refresh that must fail: the runtime's text, status 1, nothing stored,
  # no service call; within BOUND seconds when given.
  expect_refresh_failure() {
    local bound=${1:-}
    keep_copy "$CONFIG"
    vx list
    assert_eq "$REFRESH_FAILED" "$OUT" "stdout"
    assert_eq 1 "$STATUS" "exit status"
    assert_unchanged "$CONFIG"
    no_service_request
    assert_no_temp_files "$META"
    if [ -n "$bound" ]; then
      [ "$ELAPSED" -le "$bound" ] || fail "took $ELAPSED s, more than $bound s"
    fi
  }

  # A service call that must fail after a good refresh, with a failure
  # block whose text is TEXT; HOW tells how it must match: exact (the
  # default), prefix, suffix, or any (a non-empty text).
  expect_list_failure() {
    local text=$1 bound=${2:-} how=${3:-exact} block=$'Retrieving keys...\n\nFAILED\n\n'
    vx list
    assert_eq 1 "$STATUS" "exit status; stdout [$OUT] stderr [$ERR]"
    # OUT lost its final line feeds; with them back, an empty text ends the block.
    local full="$OUT"$'\n\n'
    local got=${full#"$block"}
    [ "$got" != "$full" ] || fail "stdout lacks the failure block: [$OUT]"
    got=${got%$'\n\n'}
    case $how in
      exact) assert_eq "$text" "$got" "failure text" ;;
      prefix) [[ "$got" == "$text"* ]] || fail "failure text [$got] does not start with [$text]" ;;
      suffix) [[ "$got" == *"$text" ]] || fail "failure text [$got] does not end with [$text]" ;;
      any) [ -n "$got" ] || fail "empty failure text" ;;
    esac
    assert_not_contains "$OUT" "SUCCESS"
    tokens_paired
    py_check "token stored" 'd["IAMRefreshToken"] == "RT1" and d["Custom"] == "keep-me"' "$CONFIG"
    assert_no_temp_files "$META"
    if [ -n "$bound" ]; then
      [ "$ELAPSED" -le "$bound" ] || fail "took $ELAPSED s, more than $bound s"
    fi
  }

  expect_list_success() {
    vx list "$@"
    assert_eq 0 "$STATUS" "exit status; stdout [$OUT] stderr [$ERR]"
    [ "${1:-}" == "--output" ] || assert_contains "$OUT" $'Retrieving keys...\n\nSUCCESS\n\n'
  }

  # The one line that tells where an unreadable file F was kept, and the
  # kept copy: F's former bytes, mode 0600.
  assert_kept_aside() {
    local file=$1 original=$2 copies copy
    copies=("$file".corrupt-*)
    [ -e "${copies[0]}" ] || fail "no copy of the unreadable $file was kept; stderr [$ERR]"
    [ "${#copies[@]}" -eq 1 ] || fail "more than one copy kept: ${copies[*]}"
    copy=${copies[0]}
    [[ "$copy" =~ \.corrupt-[0-9]{8}T[0-9]{6}Z$ ]] || fail "kept copy named $copy"
    cmp -s "$copy" "$original" || fail "the kept copy differs from the unreadable file"
    assert_eq 600 "$(stat -c %a "$copy")" "mode of the kept copy"
    assert_contains "$ERR" "Could not read $file; kept it as $copy before replacing it." "stderr"
    assert_eq 1 "$(grep -c 'Could not read' <<<"$ERR")" "lines about the kept copy"
  }

  # An unparsable host configuration: kept aside, replaced, login gone.
  expect_corrupt_config_kept() {
    cp "$CONFIG" "$TMP/original"
    vx list
    assert_eq 1 "$STATUS" "exit status; stdout [$OUT]"
    assert_contains "$OUT" "Not logged in"
    assert_kept_aside "$CONFIG" "$TMP/original"
    py_check "replaced configuration" 'isinstance(d, dict)' "$CONFIG"
    assert_no_temp_files "$META"
  }

  # as_user CMD...: runs CMD as an unprivileged user (nobody) when run as
  # root, whom permissions would not stop; HOME_OWNER owns what it may use.
  as_user() {
    if [ "$(id -u)" -eq 0 ]; then
      setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
    else
      "$@"
    fi
  }
  prepare_user_home() {
    if [ "$(id -u)" -eq 0 ]; then
      command -v setpriv >/dev/null || skip "setpriv is missing: root would bypass permissions"
      setpriv --reuid=65534 --regid=65534 --clear-groups -- true 2>/dev/null ||
        skip "cannot switch to an unprivileged user"
      chmod 711 "$TMP"
      mkdir -p "$TMP/bin"
      cp "$VORNIX" "$TMP/bin/vornix"
      chmod 755 "$TMP/bin" "$TMP/bin/vornix"
      VORNIX="$TMP/bin/vornix"
      chown -R 65534:65534 "$VIDUDIZIZIR_HOME"
    fi
  }
  vx_as_user() {
    local start=$SECONDS
    run timeout -k 5 60 bash -c "$(declare -f as_user); as_user \"\$@\"" _ "$VORNIX" vx "$@"
    ELAPSED=$((SECONDS - start))
  }
  expect_config_error() {
    [ "$STATUS" -ne 0 ] && [ "$STATUS" -lt 128 ] || fail "exit status $STATUS; stderr [$ERR]"
    assert_contains "$ERR" "configuration error: " "stderr"
    assert_not_contains "$OUT" "SUCCESS"
  }

  # ---- identity endpoint that never finishes (#1): bounded like the service.
  case_identity_silent() { start_faults --identity silent; write_config; expect_refresh_failure 45; }
  case_identity_stall_tls() { start_faults --identity stall-tls; write_config; expect_refresh_failure 45; }
  case_identity_trickle() { start_faults --identity trickle:200; write_config; expect_refresh_failure 45; }
  case_identity_connect_stall() {
    start_faults --identity no-accept
    write_config
    expect_refresh_failure 45
  }
  # ---- the service's own bound holds today.
  case_service_silent() {
    start_faults --service silent
    write_config
    expect_list_failure "${GET_KEYS}context deadline exceeded (Client.Timeout exceeded while awaiting headers)" 45
  }
  case_service_stall_tls() { start_faults --service stall-tls; write_config; expect_list_failure "$GET_KEYS" 45 prefix; }
  case_service_trickle() { start_faults --service trickle:200; write_config; expect_list_failure "" 45 any; }

  # ---- identity answers that fail the refresh; nothing may be stored.
  case_identity_reset() { start_faults --identity reset; write_config; expect_refresh_failure; }
  case_identity_eof() { start_faults --identity eof; write_config; expect_refresh_failure; }
  case_identity_bad_body() {
    printf '<html>busy</html>' >"$TMP/body"
    start_faults --identity "answer:200:$TMP/body"
    write_config
    expect_refresh_failure
  }
  case_identity_empty_200() { start_faults --identity answer:200:-; write_config; expect_refresh_failure; }
  case_identity_401_empty() { start_faults --identity answer:401:-; write_config; expect_refresh_failure; }
  case_identity_500_empty() { start_faults --identity answer:500:-; write_config; expect_refresh_failure; }
  case_identity_redirect() {
    start_faults --identity redirect
    write_config
    expect_refresh_failure
    ! grep -q '/moved' "$REQLOG" || fail "the redirect was followed"
  }
  case_identity_untrusted_cert() {
    start_faults --identity-cert "$SHARED/other.pem" --identity-key "$SHARED/other.key"
    write_config
    expect_refresh_failure
  }
  # An answer over the body limit (#6) is refused, not stored.
  case_identity_huge_body() {
    start_faults --identity huge:20
    write_config
    expect_refresh_failure
    assert_refresh_cause "response body too large (over 8 MiB)"
  }
  case_identity_long_header() {
    start_faults --identity long-header:200
    write_config
    expect_refresh_failure
    assert_refresh_cause "response header too large"
  }
  # Deep nesting is refused or read, never a crash (#13), also with a
  # small stack.
  case_identity_deep_json() {
    start_faults --identity deep:20000
    write_config
    keep_copy "$CONFIG"
    ulimit -s 1024
    vx list
    assert_eq "$REFRESH_FAILED" "$OUT" "stdout"
    assert_eq 1 "$STATUS" "exit status"
    assert_unchanged "$CONFIG"
  }

  # ---- token answers without both tokens (#2).
  token_answer_case() {
    printf '%s' "$1" >"$TMP/body"
    start_faults --identity "answer:200:$TMP/body"
    write_config
    expect_refresh_failure
    py_check "the old login" 'd["IAMRefreshToken"] == "RT0"' "$CONFIG"
  }
  case_token_answer_empty_object() { token_answer_case '{}'; }
  case_token_answer_null() { token_answer_case 'null'; }
  case_token_answer_only_refresh() { token_answer_case '{"refresh_token":"RT9","token_type":"Bearer"}'; }
  case_token_answer_only_access() { token_answer_case '{"access_token":"AT9","token_type":"Bearer"}'; }
  case_token_answer_control_bytes() {
    token_answer_case '{"access_token":"AT9\r\nX-Evil: 1","refresh_token":"RT9","token_type":"Bearer"}'
  }

  # ---- the cause of a failed refresh on standard error (#11).
  case_refresh_cause_refused() {
    local port
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    ID_URL="https://127.0.0.1:$port"
    start_faults
    ID_URL="https://127.0.0.1:$port"
    write_config
    expect_refresh_failure
    assert_refresh_cause "dial tcp 127.0.0.1:$port: connect: connection refused"
  }
  case_refresh_cause_untrusted() {
    start_faults --identity-cert "$SHARED/other.pem" --identity-key "$SHARED/other.key"
    write_config
    expect_refresh_failure
    assert_refresh_cause "tls: failed to verify certificate"
  }
  case_refresh_cause_no_cert_file() {
    start_faults
    write_config
    export SSL_CERT_FILE="$TMP/no-such-bundle.pem"
    expect_refresh_failure
    assert_refresh_cause
  }
  case_refresh_cause_refusal() {
    printf '{"errorCode":"MXNIM0407E","errorMessage":"Refresh token not valid"}' >"$TMP/body"
    start_faults --identity "answer:400:$TMP/body"
    write_config
    expect_refresh_failure
    assert_refresh_cause "Invalid token: Refresh token not valid"
  }

  # ---- service answers after a good refresh.
  case_service_reset() { start_faults --service reset; write_config; expect_list_failure "$GET_KEYS" "" prefix; }
  case_service_eof() { start_faults --service eof; write_config; expect_list_failure "${GET_KEYS}EOF"; }
  case_service_truncated() { start_faults --service truncated; write_config; expect_list_failure "unexpected EOF" "" suffix; }
  case_service_redirect() {
    start_faults --service redirect
    write_config
    expect_list_failure "moved"
    ! grep -q '/moved' "$REQLOG" || fail "the redirect was followed"
  }
  case_service_bad_body() {
    printf '<html>busy</html>' >"$TMP/body"
    start_faults --service "answer:200:$TMP/body"
    write_config
    expect_list_failure "invalid character '<' looking for beginning of value"
  }
  case_service_200_empty() {
    start_faults --service answer:200:-
    write_config
    expect_list_failure "unexpected end of JSON input"
  }
  case_service_204_list() {
    start_faults --service answer:204:-
    write_config
    expect_list_success
    assert_eq $'Retrieving keys...\n\nSUCCESS\n\nKey ID   Key Name   ' "$OUT" "stdout"
    vx list --output json
    assert_eq 0 "$STATUS"
    assert_eq "null" "$OUT" "JSON of no answer"
  }
  case_service_401_empty() { start_faults --service answer:401:-; write_config; expect_list_failure ""; }
  case_service_404_empty() { start_faults --service answer:404:-; write_config; expect_list_failure ""; }
  case_service_500_empty() { start_faults --service answer:500:-; write_config; expect_list_failure ""; }
  case_service_untrusted_cert() {
    start_faults --service-cert "$SHARED/other.pem" --service-key "$SHARED/other.key"
    write_config
    expect_list_failure "${GET_KEYS}tls: failed to verify certificate" "" prefix
  }
  case_service_wrong_name_cert() {
    start_faults --service-cert "$SHARED/wrongname.pem" --service-key "$SHARED/wrongname.key"
    write_config
    expect_list_failure "${GET_KEYS}tls: failed to verify certificate" "" prefix
  }
  case_service_expired_cert() {
    start_faults --service-cert "$SHARED/expired.pem" --service-key "$SHARED/expired.key"
    write_config
    expect_list_failure "${GET_KEYS}tls: failed to verify certificate" "" prefix
  }
  # A big answer under the limit still works; one over it is refused (#6).
  case_service_body_7mib() {
    start_faults --service huge:7
    write_config
    expect_list_success
    assert_contains "$OUT" "00000000-0000-4000-8000-000000000001   big"
  }
  case_service_huge_body() {
    start_faults --service huge:20
    write_config
    expect_list_failure "response body too large (over 8 MiB)" "" suffix
  }
  # Memory running out: the failure block and status 1, not an abort (#6).
  case_service_out_of_memory() {
    # AddressSanitizer reserves more address space than any such limit.
    ! LC_ALL=C grep -qa __asan_init "$VORNIX" || skip "an address-sanitized build cannot run under ulimit -v"
    start_faults --service many-keys:7.5
    write_config
    # Decoding this answer needs gigabytes today; 400 MB is ample for a run.
    ulimit -v 400000
    vx list
    assert_eq 1 "$STATUS" "exit status; stdout [$OUT] stderr [$ERR]"
    # Caught where it arose or at the top: either way the block ends the same.
    [[ "$OUT" == $'Retrieving keys...\n\nFAILED\n\n'*"out of memory" ]] ||
      fail "stdout: want the failure block ending in [out of memory], got [$OUT]"
  }
  case_service_deep_json() {
    start_faults --service deep:20000
    write_config
    ulimit -s 1024
    expect_list_failure "" "" any
  }
  case_service_long_header() {
    start_faults --service long-header:200
    write_config
    expect_list_failure "response header too large" "" suffix
  }
  # The bearer token quoted by a service error is redacted (#9).
  case_service_error_quotes_token() {
    start_faults --service auth-error:401
    write_config
    vx list
    assert_eq 1 "$STATUS" "exit status"
    assert_contains "$OUT" $'Retrieving keys...\n\nFAILED\n\nThe token '
    assert_contains "$OUT" " is not valid"
    assert_not_contains "$OUT" "AT1" "stdout (the access token)"
    assert_not_contains "$ERR" "AT1" "stderr (the access token)"
  }

  # ---- text from outside shown with visible escapes (#8).
  # No control byte but the line feed (and tabs where allowed) may reach the terminal.
  assert_no_raw_controls() {
    local allowed=${2:-'\x0a'}
    if LC_ALL=C grep -qaP "[\\x00-\\x1f\\x7f]" <(tr -d "$(printf "$allowed")" <"$1"); then
      fail "raw control bytes in the output: $(od -c "$1" | head -20)"
    fi
    if [ -z "${3:-}" ] && LC_ALL=C grep -qaP '\xc2[\x80-\x9f]' "$1"; then
      fail "raw C1 controls in the output"
    fi
  }
  hostile_names() {
    printf '%s' '["osc\u001b]0;pwned\u0007title", "clear\u001b[2Jscreen", "cr\rhidden", "bs\b\b\bback", "c1\u009b31mred", "del\u007fx", "plain-name"]' >"$TMP/keys.json"
  }
  case_hostile_key_names() {
    hostile_names
    start_faults --keys "$TMP/keys.json"
    write_config
    expect_list_success
    assert_no_raw_controls "$TMP/out"
    local shown
    for shown in 'osc\x1b]0;pwned\x07title' 'clear\x1b[2Jscreen' 'cr\x0dhidden' 'bs\x08\x08\x08back' \
      'c1\u009b31mred' 'del\x7fx' 'plain-name'; do
      assert_contains "$OUT" "$shown"
    done
  }
  case_hostile_key_names_json() {
    hostile_names
    start_faults --keys "$TMP/keys.json"
    write_config
    expect_list_success --output json
    assert_contains "$OUT" '"name": "osc\u001b]0;pwned\u0007title"'
    assert_contains "$OUT" '"name": "cr\rhidden"'
    # The JSON writer escapes C0 controls; DEL and C1 stay as the platform writes them.
    assert_no_raw_controls "$TMP/out" '\x0a\x09\x7f' c1-allowed
  }
  case_hostile_error_message() {
    printf '{"resources":[{"errorMsg":"bad\\u001b[2J\\u001b]0;owned\\u0007 thing\\r"}]}' >"$TMP/body"
    start_faults --service "answer:400:$TMP/body"
    write_config
    expect_list_failure 'bad\x1b[2J\x1b]0;owned\x07 thing\x0d'
    assert_no_raw_controls "$TMP/out"
  }
  case_hostile_command_line() {
    printf '{"resources":[{"errorMsg":"Key not found"}]}' >"$TMP/body"
    start_faults --service "answer:404:$TMP/body"
    write_config
    vx get $'key\e[2J\e]0;x\a'
    assert_eq 1 "$STATUS" "exit status"
    assert_eq $'Grabbing info for key id: key\\x1b[2J\\x1b]0;x\\x07...\n\nFAILED\n\nKey not found' "$OUT" "stdout"
    assert_no_raw_controls "$TMP/out"
  }

  # ---- framework errors end with status 1 (#7); help and the bare root stay 0.
  case_framework_unknown_flag() {
    write_config
    vx list --bogus
    assert_eq "" "$OUT" "stdout"
    assert_contains "$ERR" "Error: unknown flag: --bogus"
    assert_eq 1 "$STATUS" "exit status"
  }
  case_framework_unknown_command() {
    write_config
    vx lisst
    assert_eq $'Error: unknown command "lisst" for "vx"\n\nDid you mean this?\n\tlist\n\nRun \'vx --help\' for usage.' "$ERR" "stderr"
    assert_eq 1 "$STATUS" "exit status"
    # The host hands the status on.
    run timeout -k 5 60 "$VIDUDIZIZIR" vx lisst
    assert_eq 1 "$STATUS" "exit status through the host"
    assert_contains "$ERR" 'Error: unknown command "lisst" for "vx"'
    run timeout -k 5 60 "$VIDUDIZIZIR" vx --help
    assert_eq 0 "$STATUS" "exit status of help through the host"
  }
  case_framework_missing_argument() {
    write_config
    vx locker get
    assert_contains "$ERR" "Error: accepts 1 arg(s), received 0"
    assert_eq 1 "$STATUS" "exit status"
  }
  case_framework_root_and_help() {
    write_config
    vx
    assert_eq 0 "$STATUS" "exit status of the bare root"
    assert_contains "$ERR" "NAME:"
    vx --help
    assert_eq 0 "$STATUS" "exit status of --help"
    assert_contains "$OUT" "NAME:"
    vx list --help
    assert_eq 0 "$STATUS" "exit status of list --help"
  }

  # ---- host configuration files that do not parse are kept aside (#5).
  case_config_stray_comma() {
    start_faults
    write_config
    sed -i 's/"keep-me"/"keep-me",/' "$CONFIG"
    expect_corrupt_config_kept
  }
  case_config_utf8_bom() {
    start_faults
    write_config
    { printf '\xef\xbb\xbf'; cat "$CONFIG"; } >"$TMP/bom" && cat "$TMP/bom" >"$CONFIG"
    expect_corrupt_config_kept
  }
  case_config_nul_bytes() {
    start_faults
    write_config
    head -c 64 /dev/zero >>"$CONFIG"
    expect_corrupt_config_kept
  }
  case_config_not_object() {
    start_faults
    mkdir -p "$META"
    printf '["not", "a", "configuration"]' >"$CONFIG"
    expect_corrupt_config_kept
  }
  # Another program's JSON object: nothing known in it, nothing written.
  case_config_foreign_object() {
    start_faults
    mkdir -p "$META"
    printf '{"tool": {"name": "other", "list": [1, 2, 3]}, "enabled": true}' >"$CONFIG"
    keep_copy "$CONFIG"
    vx list
    assert_eq 1 "$STATUS" "exit status"
    assert_contains "$OUT" "Not logged in"
    assert_unchanged "$CONFIG"
  }
  case_config_huge() {
    start_faults
    write_config "\"Padding\": \"$(head -c 4194304 /dev/zero | tr '\0' 'p')\",
  "
    expect_list_success
    tokens_paired
    py_check "members kept" 'len(d["Padding"]) == 4194304 and d["Custom"] == "keep-me" and d["IAMRefreshToken"] == "RT1"' "$CONFIG"
    assert_no_temp_files "$META"
  }
  # A wrong-typed member costs only that member (#5).
  case_config_wrong_type_member() {
    start_faults
    write_config '"HTTPTimeout": "thirty",
  '
    expect_list_success
    py_check "members kept" 'd["Custom"] == "keep-me" and d["Region"] == "us-south" and d["IAMRefreshToken"] == "RT1" and d["IAMEndpoint"].startswith("https://")' "$CONFIG"
    tokens_paired
  }
  # Deep nesting in the file: read or refused (and then kept aside), never
  # a crash (#13).
  case_config_deep_json() {
    start_faults
    write_config "\"Deep\": $(head -c 20000 /dev/zero | tr '\0' '[')$(head -c 20000 /dev/zero | tr '\0' ']'),
  "
    cp "$CONFIG" "$TMP/original"
    ulimit -s 1024
    vx list
    [ "$STATUS" -eq 0 ] || [ "$STATUS" -eq 1 ] || fail "exit status $STATUS; stderr [$ERR]"
    if [ "$STATUS" -eq 1 ]; then assert_kept_aside "$CONFIG" "$TMP/original"; fi
  }
  # Case-variant duplicate keys: the exact key wins, and stays winning (#14).
  case_config_case_variant_refresh_token() {
    start_faults
    write_config '"IAMRefreshTokeN": "STALE",
  '
    expect_list_success
    expect_list_success
    assert_eq $'identity POST /identity/token RT0\nidentity POST /identity/token RT1' \
      "$(grep '^identity ' "$REQLOG")" "refresh tokens posted"
  }
  case_config_case_variant_token() {
    start_faults
    write_config '"IAMTokEn": "",
  '
    expect_list_success
    assert_contains "$(grep '^identity ' "$REQLOG")" "RT0"
  }
  # The plug-in's own settings file, read by list (#5): kept aside too.
  case_settings_corrupt() {
    start_faults
    write_config
    unset VX_PRIVATE_ADDR
    sed -i 's/"Region": "us-south"/"Region": "mars"/' "$CONFIG"
    mkdir -p "$SETTINGS_DIR"
    printf '{"TARGET_REGION": "jp-tok",}' >"$SETTINGS"
    cp "$SETTINGS" "$TMP/original"
    vx list
    assert_eq "Vornix is not yet available in the region that you are logged in to." "$OUT" "stdout"
    assert_eq 1 "$STATUS" "exit status"
    assert_kept_aside "$SETTINGS" "$TMP/original"
    py_check "replaced settings" 'isinstance(d, dict)' "$SETTINGS"
  }

  # ---- directories and files the user may not write, a full disk.
  case_dir_read_only() {
    start_faults
    write_config
    prepare_user_home
    chmod 500 "$META"
    vx_as_user list
    chmod 700 "$META"
    # No temporary file can be made beside it, so the writable file is
    # rewritten in place: the refresh is kept and nothing else is lost.
    assert_eq 0 "$STATUS" "exit status; stdout [$OUT] stderr [$ERR]"
    py_check "members kept" 'd["Custom"] == "keep-me" and d["IAMRefreshToken"] == "RT1" and d["IAMToken"] == "Bearer AT1"' "$CONFIG"
    assert_no_temp_files "$META"
  }
  case_dir_file_read_only() {
    start_faults
    write_config
    prepare_user_home
    chmod 400 "$CONFIG"
    keep_copy "$CONFIG"
    vx_as_user list
    expect_config_error
    assert_contains "$ERR" "permission denied"
    assert_unchanged "$CONFIG"
    assert_no_temp_files "$META"
  }
  case_dir_file_unreadable() {
    start_faults
    write_config
    prepare_user_home
    chmod 000 "$CONFIG"
    keep_copy "$CONFIG"
    vx_as_user list
    expect_config_error
    assert_contains "$ERR" "permission denied"
    assert_unchanged "$CONFIG"
    assert_eq 0 "$(stat -c %a "$CONFIG")" "mode of the unreadable file"
    ! ls "$CONFIG".corrupt-* >/dev/null 2>&1 || fail "an unreadable file is not a corrupt one"
  }
  case_disk_full() {
    [ "$(id -u)" -eq 0 ] || skip "mounting a small tmpfs needs root"
    start_faults
    mkdir -p "$TMP/small"
    mount -t tmpfs -o size=256k,mode=0700 tmpfs "$TMP/small" 2>/dev/null || skip "cannot mount a tmpfs here"
    trap 'umount "$TMP/small" 2>/dev/null || true; cleanup' EXIT
    export VIDUDIZIZIR_HOME="$TMP/small"
    META="$VIDUDIZIZIR_HOME/.meridex"
    CONFIG="$META/config.json"
    write_config
    keep_copy "$CONFIG"
    dd if=/dev/zero of="$TMP/small/filler" bs=4k 2>/dev/null || true
    vx list
    expect_config_error
    assert_contains "$ERR" "no space left on device"
    assert_unchanged "$CONFIG"
    assert_no_temp_files "$META"
  }
  # A file-size limit makes writes fail (SIGXFSZ ignored), and leaves no
  # partial temporary file (#10).
  case_disk_file_size_limit() {
    start_faults
    write_config "\"Padding\": \"$(head -c 2000 /dev/zero | tr '\0' 'p')\",
  "
    keep_copy "$CONFIG"
    ulimit -f 1
    vx list
    expect_config_error
    assert_unchanged "$CONFIG"
    assert_no_temp_files "$META"
  }

  # ---- concurrency and signals.
  # 50 runs at once over one home: every run succeeds, no member is lost,
  # the stored tokens come from one answer (#3), nothing is left behind.
  case_concurrent_list() {
    start_faults
    write_config
    mkdir -p "$SETTINGS_DIR"
    printf '{\n  "Other": "keep"\n}' >"$SETTINGS"
    local i pids=() bad=0
    for ((i = 0; i < 50; i++)); do
      timeout -k 5 90 "$VORNIX" vx list >"$TMP/out.$i" 2>"$TMP/err.$i" </dev/null &
      pids+=($!)
    done
    for ((i = 0; i < 50; i++)); do
      wait "${pids[$i]}" || { bad=$((bad + 1)); echo "run $i: $(cat "$TMP/out.$i" "$TMP/err.$i")" >>"$TMP/bad"; }
    done
    [ "$bad" -eq 0 ] || fail "$bad of 50 runs failed; first: $(head -c 400 "$TMP/bad")"
    for ((i = 0; i < 50; i++)); do
      grep -q SUCCESS "$TMP/out.$i" || fail "run $i printed [$(cat "$TMP/out.$i")]"
    done
    py_check "members kept" 'd["Custom"] == "keep-me" and d["Region"] == "us-south" and d["IAMEndpoint"].startswith("https://")' "$CONFIG"
    tokens_paired
    assert_eq 600 "$(stat -c %a "$CONFIG")" "mode of the configuration file"
    py_check "settings kept" 'd == {"Other": "keep"}' "$SETTINGS"
    assert_no_temp_files "$META" "$SETTINGS_DIR"
  }

  # A host command run while a slow refresh is in flight is not undone (#4).
  during_slow_refresh() {
    start_faults --identity delay:4
    write_config
    "$VORNIX" vx list >"$TMP/list.out" 2>"$TMP/list.err" </dev/null &
    local list=$! i
    for ((i = 0; i < 100; i++)); do
      grep -q '^identity ' "$REQLOG" && break
      sleep 0.1
    done
    grep -q '^identity ' "$REQLOG" || fail "the refresh did not start"
    run timeout -k 5 30 "$VIDUDIZIZIR" "$@"
    assert_eq 0 "$STATUS" "status of vidudizizir $*; stderr [$ERR]"
    local list_status=0
    wait "$list" || list_status=$?
    [ "$list_status" -le 1 ] || fail "list ended with $list_status: $(cat "$TMP/list.out" "$TMP/list.err")"
    assert_no_temp_files "$META"
  }
  case_logout_during_refresh() {
    during_slow_refresh logout
    py_check "logged out" 'd["IAMToken"] == "" and d["IAMRefreshToken"] == ""' "$CONFIG"
    vx list
    assert_eq 1 "$STATUS" "status of list after the logout"
    assert_contains "$OUT" "Not logged in"
  }
  case_target_during_refresh() {
    during_slow_refresh target -r eu-de
    py_check "new region" 'd["Region"] == "eu-de" and d["RegionID"] == "zephra:yp:eu-de"' "$CONFIG"
    tokens_paired
  }
  case_locale_during_refresh() {
    during_slow_refresh config --locale fr_FR
    py_check "new locale" 'd["Locale"] == "fr_FR"' "$CONFIG"
    tokens_paired
  }

  # Both tokens are stored by one replace of the file (#3).
  case_one_replace_per_refresh() {
    command -v strace >/dev/null || skip "strace is missing"
    # LeakSanitizer cannot run under ptrace; the leak check has other cases.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    start_faults
    write_config
    run timeout -k 5 60 strace -f -qq -o "$TMP/trace" -e trace=rename,renameat,renameat2 "$VORNIX" vx list
    assert_eq 0 "$STATUS" "exit status; stdout [$OUT] stderr [$ERR]"
    assert_contains "$OUT" "SUCCESS"
    assert_eq 1 "$(grep -c "\"$CONFIG\")" "$TMP/trace" || true)" "replaces of config.json in one refresh"
    tokens_paired
  }

  # A signal that arrives while the file is being replaced leaves the file
  # whole and no temporary file (#10): the sync of the replace is held up
  # with strace, and the signal sent while the temporary file exists.
  case_signal_during_replace() {
    command -v strace >/dev/null || skip "strace is missing"
    # LeakSanitizer cannot run under ptrace; the leak check has other cases.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    start_faults
    local signal
    for signal in TERM INT; do
      write_config
      strace -f -qq -o /dev/null -e trace=fsync,fdatasync -e inject=fsync,fdatasync:delay_enter=1500000 \
        "$VORNIX" vx list >"$TMP/sig.out" 2>"$TMP/sig.err" </dev/null &
      local tracer=$! i child=""
      for ((i = 0; i < 200; i++)); do
        compgen -G "$META/.config.json.tmp-*" >/dev/null && break
        sleep 0.05
      done
      compgen -G "$META/.config.json.tmp-*" >/dev/null || fail "no replace was seen"
      child=$(pgrep -P "$tracer" | head -n1)
      [ -n "$child" ] || fail "the plug-in process was not found"
      kill -s "$signal" "$child"
      wait "$tracer" || true
      py_check "whole file after SIG$signal" 'd["Custom"] == "keep-me" and d["Region"] == "us-south"' "$CONFIG"
      tokens_paired
      assert_no_temp_files "$META"
    done
  }
  # Signals at random moments of runs: the file always whole, paired, and
  # nothing left behind.
  case_random_signals() {
    start_faults
    write_config
    local i pid
    for ((i = 0; i < 25; i++)); do
      "$VORNIX" vx list >/dev/null 2>&1 </dev/null &
      pid=$!
      sleep "0.0$((RANDOM % 10))$((RANDOM % 10))"
      kill -s "$( ((i % 2)) && echo INT || echo TERM)" "$pid" 2>/dev/null || true
      wait "$pid" || true
      py_check "whole file after run $i" 'd["Custom"] == "keep-me" and d["Region"] == "us-south"' "$CONFIG"
      tokens_paired
      assert_no_temp_files "$META"
    done
  }
  # Temporary files of an earlier crash are removed by the next write once
  # they are a minute old; a fresh one may be another writer's (#10).
  case_stale_temp_files() {
    start_faults
    write_config
    printf '{"IAMToken": "Bearer secret"' >"$META/.config.json.tmp-Old123"
    touch -d '-5 minutes' "$META/.config.json.tmp-Old123"
    printf 'x' >"$META/.config.json.tmp-New123"
    expect_list_success
    [ ! -e "$META/.config.json.tmp-Old123" ] || fail "the stale temporary file was left"
    [ -e "$META/.config.json.tmp-New123" ] || fail "a fresh temporary file was removed"
  }

  # ---- the directory lock held by another process for longer than a
  # writer waits: the write fails naming the file, and nothing is written.
  # hold_lock DIR: takes the lock of the files in DIR until the case ends.
  hold_lock() {
    python3 -c '
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.flock(fd, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(120)' "$1" "$TMP/lock.held" &
    EMULATOR_PIDS+=($!)
    local i
    for ((i = 0; i < 100; i++)); do
      [ -e "$TMP/lock.held" ] && return
      sleep 0.1
    done
    fail "the lock of $1 was not taken"
  }
  case_lock_held_region_set() {
    start_faults
    write_config
    mkdir -p "$SETTINGS_DIR"
    printf '{\n  "Other": "keep"\n}' >"$SETTINGS"
    keep_copy "$SETTINGS"
    hold_lock "$SETTINGS_DIR"
    STATUS=0
    OUT=$(printf '2\n' | timeout -k 5 60 "$VORNIX" vx region-set 2>"$TMP/err") || STATUS=$?
    ERR=$(cat "$TMP/err")
    assert_eq 1 "$STATUS" "exit status; stdout [$OUT] stderr [$ERR]"
    assert_contains "$OUT" "lock $SETTINGS: another process holds it (waited 5 s)" "stdout"
    assert_not_contains "$OUT" "OK"
    assert_unchanged "$SETTINGS"
    assert_no_temp_files "$SETTINGS_DIR"
  }
  # The token write-back too: the refresh is not stored unlocked.
  case_lock_held_refresh() {
    start_faults
    write_config
    keep_copy "$CONFIG"
    hold_lock "$META"
    vx list
    expect_config_error
    assert_eq "configuration error: lock $CONFIG: another process holds it (waited 5 s)" \
      "$(grep 'configuration error' <<<"$ERR")" "stderr"
    assert_unchanged "$CONFIG"
    no_service_request
    assert_no_temp_files "$META"
  }

  # A home whose path holds control characters: every line that shows it,
  # the configuration error included, escapes them.
  case_config_error_path_escaped() {
    start_faults
    export VIDUDIZIZIR_HOME="$TMP/a"$'\x1b[31m\nb'
    META="$VIDUDIZIZIR_HOME/.meridex"
    CONFIG="$META/config.json"
    mkdir -p "$CONFIG"
    vx list
    expect_config_error
    assert_eq "configuration error: open $TMP/a\\x1b[31m\\x0ab/.meridex/config.json: is a directory" \
      "$ERR" "stderr"
    [[ "$OUT$ERR" != *$'\x1b'* ]] || fail "a raw escape reached the terminal: [$OUT] [$ERR]"
  }

  declare -F "case_$CASE" >/dev/null || fail "no case named $CASE"
  "case_$CASE"
  echo PASS
  exit 0
fi

# ---------------------------------------------------------------------------
# The runner.
# ---------------------------------------------------------------------------
: "${VX_BUILD_DIR:?VX_BUILD_DIR must name the build directory}"
command -v python3 >/dev/null || { echo "FAIL: python3 is needed for the fault server" >&2; exit 1; }
SHARED=$(mktemp -d "${TMPDIR:-/tmp}/vx-matrix.XXXXXX")
# VX_MATRIX_KEEP=1 keeps the certificates and the cases' logs for a look.
if [ -n "${VX_MATRIX_KEEP:-}" ]; then
  echo "keeping $SHARED" >&2
else
  trap 'rm -rf "$SHARED"' EXIT
fi
chmod 755 "$SHARED"

# Certificates: a test CA and its server certificate for 127.0.0.1 (trusted
# through SSL_CERT_FILE), one of another CA, one for another name, an
# expired one.
certs() {
  cd "$SHARED" || return 1
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=matrix CA" -keyout ca.key -out ca.pem
  printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >ip.ext
  printf 'subjectAltName=DNS:wrong.invalid\nextendedKeyUsage=serverAuth\n' >name.ext
  local name ext days
  for spec in server:ip.ext:2 wrongname:name.ext:2 expired:ip.ext:-1; do
    IFS=: read -r name ext days <<<"$spec"
    openssl req -newkey rsa:2048 -nodes -subj "/CN=$name" -keyout "$name.key" -out "$name.csr"
    openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days "$days" \
      -extfile "$ext" -out "$name.pem"
  done
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=IP:127.0.0.1" -keyout other.key -out other.pem
  chmod 644 ./*.pem
}
certs >"$SHARED/certs.log" 2>&1 || { echo "FAIL: cannot make certificates: $(cat "$SHARED/certs.log")" >&2; exit 1; }

selected=("$@")
[ ${#selected[@]} -gt 0 ] || selected=("${CASES[@]}")
mkdir -p "$SHARED/results"

# run_case NAME: one case, bounded, its verdict in results/NAME.
run_case() {
  local name=$1 status=0 reason
  timeout -k 10 "${VX_MATRIX_CASE_LIMIT:-150}" bash "$SELF" --one "$name" \
    >"$SHARED/results/$name.log" 2>&1 </dev/null || status=$?
  case $status in
    0) echo "PASS $name" ;;
    77) echo "SKIP $name: $(grep -m1 '^SKIP: ' "$SHARED/results/$name.log" | cut -c7-)" ;;
    124 | 137) echo "FAIL $name: the case did not end within ${VX_MATRIX_CASE_LIMIT:-150} s" ;;
    *)
      # From the last "FAIL: " line to the end, on one line.
      reason=$(awk '/^FAIL: /{text=substr($0, 7); next} text != "" {text = text "\\n" $0} END {print text}' \
        "$SHARED/results/$name.log")
      [ -n "$reason" ] || reason="exit status $status: $(tail -n3 "$SHARED/results/$name.log" | tr '\n' ' ')"
      echo "FAIL $name: ${reason:0:2000}"
      ;;
  esac >"$SHARED/results/$name"
}
export -f run_case
export SELF SHARED VX_BUILD_DIR
export VX_MATRIX_SHARED="$SHARED"
printf '%s\n' "${selected[@]}" | xargs -P "${VX_MATRIX_JOBS:-8}" -I{} bash -c 'run_case "$1"' _ {}

passed=0 failed=0
xfail=" ${VX_MATRIX_XFAIL:-} "
for name in "${selected[@]}"; do
  line=$(cat "$SHARED/results/$name" 2>/dev/null || echo "FAIL $name: no result")
  if [[ "$line" == FAIL* ]]; then
    if [[ "$xfail" == *" $name "* ]]; then
      echo "X$line"
    else
      echo "$line"
      failed=$((failed + 1))
    fi
  else
    [[ "$line" == PASS* && "$xfail" == *" $name "* ]] && line="$line (listed as expected to fail)"
    echo "$line"
    [[ "$line" == PASS* ]] && passed=$((passed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
