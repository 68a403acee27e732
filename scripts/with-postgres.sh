#!/usr/bin/env bash
# Runs a command beside a private PostgreSQL server of its own: a fresh cluster in a temporary folder,
# reached only through a Unix socket in that folder, and stopped and removed when the command ends,
# whatever its outcome. The command finds it in TAVELO_TEST_PG (a base URI: the tests make a database of
# their own on it for each test).
# Without PostgreSQL's server programs the command runs as it is and the server tests are skipped,
# unless TAVELO_REQUIRE_POSTGRES=1 (as in CI), which makes that an error.
set -euo pipefail

# The server programs are not on the PATH on Debian. TAVELO_PG_BIN names their folder when they are
# elsewhere.
pg_bin=""
if [ -n "${TAVELO_PG_BIN:-}" ]; then
    candidates=("$TAVELO_PG_BIN")
else
    candidates=("$(dirname "$(command -v initdb 2>/dev/null || echo .)")" /usr/lib/postgresql/15/bin
        $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r))
fi
for dir in "${candidates[@]}"; do
    if [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ]; then
        pg_bin=$dir
        break
    fi
done
if [ -z "$pg_bin" ]; then
    if [ "${TAVELO_REQUIRE_POSTGRES:-}" = 1 ]; then
        echo "with-postgres: PostgreSQL's initdb and pg_ctl are needed (scripts/deps.sh installs postgresql-15)" >&2
        exit 1
    fi
    echo "with-postgres: no PostgreSQL server programs; the tests against a server are skipped" >&2
    exec "$@"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-pg-XXXXXX")
# PostgreSQL refuses to run as root (as CI does): then the cluster belongs to a system user of its own.
# Root's tests still reach the socket, since root passes any folder's permissions.
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
    owner=tavelo-pg
    if ! id -u "$owner" >/dev/null 2>&1; then
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$owner"
    fi
    chown "$owner" "$tmp"
    as_owner=(runuser -u "$owner" --)
    if ! "${as_owner[@]}" test -w "$tmp"; then
        rm -rf "$tmp"
        echo "with-postgres: $owner cannot reach $tmp; set TMPDIR to a folder that others may pass through" >&2
        exit 1
    fi
fi

started=""
cleanup() {
    if [ -n "$started" ]; then
        "${as_owner[@]}" "$pg_bin/pg_ctl" stop -D "$tmp/data" -m immediate -s >/dev/null 2>&1 || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Trust on the local socket only: nothing but this folder's socket reaches the server. The database
# superuser is the tests' role, so it may create and drop their databases.
if ! "${as_owner[@]}" "$pg_bin/initdb" -D "$tmp/data" -U tavelo --no-locale -E UTF8 \
    --auth-local=trust --auth-host=reject --no-sync --no-instructions >"$tmp/initdb.log" 2>&1; then
    cat "$tmp/initdb.log" >&2
    echo "with-postgres: initdb failed" >&2
    exit 1
fi
# A throwaway cluster: no durability, no TCP. The socket is alone in its folder, so the usual port does
# not clash with another server. The tests run in parallel and each holds a connection or two.
# TAVELO_PG_FSYNC=on keeps the durability a real server has (for timing commits as they will be).
durable=off
if [ "${TAVELO_PG_FSYNC:-off}" = on ]; then
    durable=on
fi
cat >>"$tmp/data/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$tmp'
port = 5432
max_connections = 200
fsync = $durable
synchronous_commit = $durable
full_page_writes = $durable
EOF
started=1
if ! "${as_owner[@]}" "$pg_bin/pg_ctl" start -D "$tmp/data" -l "$tmp/server.log" -w -t 60 -s; then
    cat "$tmp/server.log" >&2 || true
    echo "with-postgres: the server did not start" >&2
    exit 1
fi

export TAVELO_TEST_PG="postgresql://tavelo@/postgres?host=$tmp&port=5432"
# How a test restarts the server under its clients (the load test does), as the cluster's owner; the log
# is named again so that the restarted server does not write to the test's output.
TAVELO_TEST_PG_RESTART=$(printf '%q ' ${as_owner[@]+"${as_owner[@]}"} "$pg_bin/pg_ctl" restart -D "$tmp/data" \
    -l "$tmp/server.log" -m fast -w -t 60 -s)
export TAVELO_TEST_PG_RESTART
set +e
"$@"
status=$?
set -e
exit $status
