#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/packages.sh
ferrolink_install_missing $FERROLINK_BUILD_PACKAGES $FERROLINK_TEST_PACKAGES
ferrolink_configure
cmake --build build -j"$(nproc)"
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@"
