#!/usr/bin/env bash
# Installs what is missing, builds, and starts Ferrolink. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/packages.sh
ferrolink_install_missing $FERROLINK_BUILD_PACKAGES
ferrolink_configure
cmake --build build -j"$(nproc)" --target ferrolink ferrolink-access
ferrolink_install_desktop_entry "$(pwd)/build/ferrolink" || true
exec build/ferrolink "$@"
