#!/usr/bin/env bash
# scripts/with-postgres.sh as the tests and CI use it: the command runs beside a server that only its
# socket reaches, its status comes back, and nothing of the server is left afterwards. Exits 77 (skipped)
# without PostgreSQL's server programs.
set -uo pipefail
script="$(dirname "$0")/../../scripts/with-postgres.sh"
pg_bin=${TAVELO_PG_BIN:-/usr/lib/postgresql/15/bin}
[ -x "$pg_bin/initdb" ] || { echo "Skipped: no PostgreSQL server programs in $pg_bin"; exit 77; }
failed=0
check() {  # what, expected, actual
    if [ "$2" != "$3" ]; then
        echo "FAILED: $1: expected [$2], got [$3]"
        failed=1
    fi
}

out=$(mktemp)
trap 'rm -f "$out"' EXIT
env -u TAVELO_TEST_PG bash "$script" bash -c '
    echo "uri=$TAVELO_TEST_PG"
    "$0/psql" "$TAVELO_TEST_PG" -XAt -c "SHOW listen_addresses" -c "SHOW fsync" -c "SHOW max_connections" \
        -c "SELECT rolcreatedb OR rolsuper FROM pg_roles WHERE rolname = current_user" \
        -c "SHOW server_encoding" -c "SHOW lc_collate" | sed "s/^/server=/"
    exit 3' "$pg_bin" >"$out" 2>&1
check "the command's exit status" 3 $?
uri=$(sed -n 's/^uri=//p' "$out")
socket_dir=$(sed -n 's/.*[?&]host=\([^&]*\).*/\1/p' <<<"$uri")
check "the server's settings (no TCP, no fsync, connections, may create databases, UTF8, no locale)" \
    "|off|200|t|UTF8|C|" "$(sed -n 's/^server=//p' "$out" | tr '\n' '|')"
check "the URI names the socket's folder" "postgresql://tavelo@/postgres?host=$socket_dir&port=5432" "$uri"
check "the server's folder is removed afterwards" "" "$( [ -n "$socket_dir" ] && ls -d "$socket_dir" 2>/dev/null)"
check "no server is left running" "" "$(pgrep -f -- "-D $socket_dir/data" || true)"

# A test may restart the server under its clients: the command it is given for that brings the server
# back, and the script still stops it afterwards.
env -u TAVELO_TEST_PG bash "$script" bash -c '
    before=$("$0/psql" "$TAVELO_TEST_PG" -XAt -c "SELECT pg_postmaster_start_time()")
    eval "$TAVELO_TEST_PG_RESTART" || exit 4
    after=$("$0/psql" "$TAVELO_TEST_PG" -XAt -c "SELECT pg_postmaster_start_time()")
    echo "socket=$TAVELO_TEST_PG"
    [ -n "$after" ] && [ "$before" != "$after" ] && echo restarted' "$pg_bin" >"$out" 2>&1
check "a restart through TAVELO_TEST_PG_RESTART" "restarted" "$(tail -1 "$out")"
socket_dir=$(sed -n 's/^socket=.*[?&]host=\([^&]*\).*/\1/p' "$out")
check "no server is left running after a restart" "" "$( [ -n "$socket_dir" ] && pgrep -f -- "-D $socket_dir/data" || true)"

# Without the server programs the command runs all the same, unless a server is required.
status=$(env -u TAVELO_TEST_PG -u TAVELO_REQUIRE_POSTGRES TAVELO_PG_BIN=/nonexistent bash "$script" bash -c 'echo "[${TAVELO_TEST_PG:-}]"; exit 5' 2>/dev/null)
check "without a server: the command runs" "[] 5" "$status $?"
TAVELO_REQUIRE_POSTGRES=1 TAVELO_PG_BIN=/nonexistent bash "$script" bash -c 'echo ran' >"$out" 2>&1
check "a required server that cannot start: an error before the command" "1 0" "$? $(grep -c '^ran' "$out")"

[ $failed -eq 0 ] && echo "with-postgres: every check passed"
exit $failed
