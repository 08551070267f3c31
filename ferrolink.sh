#!/usr/bin/env bash
# Installs what is missing, builds, and starts Ferrolink. Arguments go to the program.
# With --demo first: tries the program against a SQL Server stand-in on this
# machine with a small demo database (see scripts/demo.sh).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/packages.sh
demo=0
if [ "${1:-}" = "--demo" ]; then
  demo=1
  shift
fi
ferrolink_install_missing $FERROLINK_BUILD_PACKAGES
[ "$demo" = 1 ] && ferrolink_install_missing python3  # the stand-in server
ferrolink_configure
cmake --build build -j"$(nproc)" --target ferrolink ferrolink-access ferrolink_program_files
ferrolink_install_desktop_entry "$(pwd)/build/ferrolink" || true
if [ "$demo" = 1 ]; then
  exec scripts/demo.sh build build/ferrolink "$@"
fi
exec build/ferrolink "$@"
