#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/packages.sh
ferrolink_install_missing $FERROLINK_BUILD_PACKAGES $FERROLINK_TEST_PACKAGES
# Test-only Node clients of the TDS test server (tedious), from the npm
# registry; their tests skip with a message when this cannot run.
if command -v npm >/dev/null; then
  npm install --prefix tests/tds/clients --no-audit --no-fund --loglevel=error ||
    echo "npm install failed: the tedious tests of the TDS test server will be skipped"
fi
ferrolink_configure
cmake --build build -j"$(nproc)"
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@"
