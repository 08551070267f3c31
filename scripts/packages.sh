# Debian packages Ferrolink needs to build, run and test. Sourced by
# ferrolink.sh and test.sh; installs only what is missing.
FERROLINK_BUILD_PACKAGES="cmake ninja-build g++ pkg-config ccache qt6-base-dev libgl-dev unixodbc-dev unixodbc tdsodbc libssl-dev fonts-dejavu-core"
FERROLINK_TEST_PACKAGES="libgtest-dev libgmock-dev mdbtools python3 xvfb xauth"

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
