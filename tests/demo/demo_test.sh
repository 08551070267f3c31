#!/usr/bin/env bash
# The demo end to end: scripts/demo.sh starts the stand-in server with the
# demo database and hands the program its login and a copy of the sample
# database; here command-line transfers take the windows' place. A table
# goes to SQL Server and comes back unchanged, tables and a view come to
# Access, the user's own settings are never touched, and the server is gone
# when the program has ended.
#   demo_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config"
mkdir -p "$HOME"
export FERROLINK_DEMO_DIR="$scratch/demo" QT_QPA_PLATFORM=offscreen
fail() { echo "FAILED: $*" >&2; exit 1; }

"$source/scripts/demo.sh" "$build" bash -euo pipefail -c '
  build="$1"
  access="$FERROLINK_DEMO_DIR/sample.mdb"
  [ "$FERROLINK_DEMO" = 1 ] && [ -f "$FERROLINK_SETTINGS_FILE" ] || { echo "no demo settings" >&2; exit 1; }
  "$build/ferrolink-access" export "$access" Customers > "$FERROLINK_DEMO_DIR/before.csv"
  "$build/ferrolink" --to-sqlserver Customers
  "$build/ferrolink" --to-access Customers Items Deliveries ItemsBySupplier --overwrite yes
  "$build/ferrolink-access" export "$access" Customers > "$FERROLINK_DEMO_DIR/after.csv"
  "$build/ferrolink-access" export "$access" Items > "$FERROLINK_DEMO_DIR/items.csv"
  "$build/ferrolink-access" export "$access" ItemsBySupplier > "$FERROLINK_DEMO_DIR/view.csv"
  "$build/ferrolink-access" export "$access" Deliveries > "$FERROLINK_DEMO_DIR/deliveries.csv"
  "$build/ferrolink-access" check "$access" > "$FERROLINK_DEMO_DIR/check.txt"
' demo "$build" 2> "$scratch/demo.err" || { cat "$scratch/demo.err" >&2; fail "the demo run"; }

d="$FERROLINK_DEMO_DIR"
cmp -s "$d/before.csv" "$d/after.csv" || { diff "$d/before.csv" "$d/after.csv" >&2; fail "Customers changed on its way through SQL Server"; }
[ "$(wc -l < "$d/before.csv")" -eq 4 ] || fail "Customers should hold 3 rows"
[ "$(wc -l < "$d/items.csv")" -eq 5 ] || fail "Items should hold 4 rows: $(cat "$d/items.csv")"
grep -q '"Espresso beans",14.9' "$d/items.csv" || fail "Items rows: $(cat "$d/items.csv")"
grep -q '^"Kiri Ceramics","Tea bowl (chawan)",39' "$d/view.csv" || fail "the view's rows: $(cat "$d/view.csv")"
grep -q '^3,4,2,2024-06-10 00:00:00,9321,01020304$' "$d/deliveries.csv" || fail "Deliveries rows: $(cat "$d/deliveries.csv")"
grep -q '^0 problem(s)$' "$d/check.txt" || fail "the Access file's check: $(cat "$d/check.txt")"
grep -q 'stand-in on 127.0.0.1:' "$scratch/demo.err" || fail "the demo does not say what it started"
[ ! -e "$HOME/.config/Quarnel" ] || fail "the user's settings were written"
if pgrep -f "$d/server" > /dev/null; then fail "the server still runs after the program ended"; fi

# The program's exit status comes through, and the server stops all the same.
status=0
"$source/scripts/demo.sh" "$build" false 2> /dev/null || status=$?
[ "$status" -eq 1 ] || fail "exit status $status instead of 1"
if pgrep -f "$d/server" > /dev/null; then fail "the server still runs after a failed program"; fi
echo "demo end to end: ok"
