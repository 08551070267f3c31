#!/usr/bin/env bash
# Lets a newcomer try Ferrolink without a SQL Server: starts the TDS test
# server (tests/tds/serve, a stand-in for SQL Server on this machine) on a
# free local port with a small demo database (scripts/demo_database.sql),
# puts that login and a fresh copy of the sample Access database into a
# settings file of the demo's own (the user's saved logins stay untouched),
# runs the program, and stops the server when the program ends.
#
#   scripts/demo.sh BUILD_DIR [COMMAND ARGS...]
#
# COMMAND defaults to BUILD_DIR/ferrolink; it runs with FERROLINK_SETTINGS_FILE
# and FERROLINK_DEMO set (the tests run a command-line transfer instead).
# Everything the demo writes stays in BUILD_DIR/demo/ (or FERROLINK_DEMO_DIR),
# made afresh each run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 1 ] || { echo "usage: scripts/demo.sh BUILD_DIR [COMMAND ARGS...]" >&2; exit 2; }
build="$(cd "$1" && pwd)"
shift
[ $# -ge 1 ] || set -- "$build/ferrolink"
for needed in "$build/Samples/sample.mdb" "$root/tests/tds/serve"; do
  [ -e "$needed" ] || { echo "demo: $needed is missing (build first)" >&2; exit 1; }
done

demo="${FERROLINK_DEMO_DIR:-$build/demo}"
rm -rf "$demo"
mkdir -p "$demo/server"
chmod 700 "$demo"
cp "$build/Samples/sample.mdb" "$demo/sample.mdb"
user="demo"
password="demo-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"

# --port 0: the server picks a free port and prints "ready PORT".
python3 "$root/tests/tds/serve" --port 0 --data "$demo/server" --user "$user" --password "$password" \
  --script "$root/scripts/demo_database.sql" >"$demo/server.out" 2>"$demo/server.log" &
server=$!
stop_server() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
}
trap stop_server EXIT
trap 'exit 130' INT TERM  # until the program runs

port=""
for _ in $(seq 300); do
  port="$(sed -n 's/^ready \([0-9][0-9]*\)$/\1/p' "$demo/server.out")"
  [ -n "$port" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "demo: the test server did not start:" >&2
    cat "$demo/server.log" >&2
    exit 1
  fi
  sleep 0.1
done
[ -n "$port" ] || { echo "demo: the test server did not answer within 30 s" >&2; exit 1; }

# The program's settings file (INI, section Ferrolink), readable by its owner only.
settings="$demo/Ferrolink.conf"
(
  umask 077
  cat >"$settings" <<INI
[Ferrolink]
Server=127.0.0.1
Port=$port
User=$user
Password=$password
Database=Demo
AccessMDBFile=$demo/sample.mdb
AccessPassword=
INI
)
echo "Demo: SQL Server stand-in on 127.0.0.1:$port (database Demo, user $user); Access file $demo/sample.mdb" >&2

# The program runs in the background so that a TERM or INT sent to this
# script reaches it at once (and the server still stops afterwards).
FERROLINK_SETTINGS_FILE="$settings" FERROLINK_DEMO=1 "$@" <&0 &
program=$!
trap 'kill -TERM "$program" 2>/dev/null || true' INT TERM
status=0
wait "$program" || status=$?
while kill -0 "$program" 2>/dev/null; do
  status=0
  wait "$program" || status=$?
done
exit "$status"
