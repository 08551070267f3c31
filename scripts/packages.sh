# Debian packages Ferrolink needs to build, run and test. Sourced by
# ferrolink.sh and test.sh; installs only what is missing.
FERROLINK_BUILD_PACKAGES="cmake ninja-build g++ pkg-config ccache qt6-base-dev libgl-dev unixodbc-dev unixodbc tdsodbc freetds-dev libssl-dev fonts-dejavu-core fonts-liberation2"
FERROLINK_TEST_PACKAGES="libgtest-dev libgmock-dev mdbtools python3 python3-msoffcrypto-tool python3-pyodbc freetds-bin openssl xvfb xauth"

ferrolink_install_missing() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

ferrolink_configure() {
  if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
}

# The desktop entry and icon, for the user who runs the program (the one
# behind sudo when there is one), so that Ferrolink shows in the menu.
ferrolink_install_desktop_entry() {
  local exe="$1"
  local user="${SUDO_USER:-$(id -un)}"
  local home
  home="$(getent passwd "$user" | cut -d: -f6)"
  [ -n "$home" ] && [ -d "$home" ] || return 0
  local apps="$home/.local/share/applications"
  local icons="$home/.local/share/icons/hicolor"
  local entry="$apps/ferrolink.desktop"
  local wanted
  wanted="$(sed "s|@FERROLINK_EXECUTABLE@|$exe|" shell/ferrolink.desktop.in)"
  if [ -f "$entry" ] && [ "$(cat "$entry")" = "$wanted" ] && [ -f "$icons/scalable/apps/ferrolink.svg" ]; then
    return 0
  fi
  mkdir -p "$apps" "$icons/scalable/apps"
  printf '%s\n' "$wanted" > "$entry"
  cp shell/icons/ferrolink.svg "$icons/scalable/apps/ferrolink.svg"
  local size
  for size in 32 64 128 256; do
    mkdir -p "$icons/${size}x${size}/apps"
    cp "shell/icons/ferrolink-$size.png" "$icons/${size}x${size}/apps/ferrolink.png"
  done
  if [ "$user" != "$(id -un)" ]; then
    chown "$user:" "$entry" "$icons/scalable/apps/ferrolink.svg" "$icons"/*/apps/ferrolink.png 2>/dev/null || true
  fi
  command -v update-desktop-database >/dev/null && update-desktop-database -q "$apps" 2>/dev/null || true
  echo "Desktop entry installed: $entry"
}
