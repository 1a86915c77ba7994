#!/bin/sh
# Installs the Debian 12 packages Brightmoor needs to build, run and test.
# Only missing packages are installed; sudo is used when not running as root.
set -eu
PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
qt6-base-dev qt6-charts-dev qt6-datavisualization-dev qt6-declarative-dev qt6-multimedia-dev
libhidapi-dev libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth libgl1-mesa-dri imagemagick"
missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "Installing:$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
