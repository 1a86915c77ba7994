#!/bin/sh
# Installs the Debian 12 packages Brightmoor needs to build, run and test.
# Only missing packages are installed; sudo is used when not running as root.
# When another package operation holds the package manager's locks (on a
# fresh machine the daily update often runs right after boot), this waits
# for it to finish, up to LOCK_WAIT seconds, rather than fail.
set -eu
PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
qt6-base-dev qt6-charts-dev qt6-datavisualization-dev qt6-declarative-dev qt6-multimedia-dev
libhidapi-dev libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth libgl1-mesa-dri imagemagick"
LOCK_WAIT=300
LOCK_RETRY=5
missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
trap 'exit 130' INT TERM

# apt-get with the given arguments. apt-get gives up at once on a lock that
# another process holds (the dpkg locks, and also the lock of the package
# lists that "update" takes, which no apt option waits for): its messages
# then name the lock file, in every language. Such a run changed nothing, so
# it is tried again every LOCK_RETRY seconds until LOCK_WAIT has passed.
apt_get() {
  deadline=$(( $(date +%s) + LOCK_WAIT ))
  told=""
  while :; do
    if $SUDO env DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>"$errors"; then
      cat "$errors" >&2
      return 0
    fi
    if ! grep -q "/lock" "$errors"; then
      cat "$errors" >&2
      return 1
    fi
    if [ "$(date +%s)" -ge "$deadline" ]; then
      cat "$errors" >&2
      echo "Another package operation was still running after $((LOCK_WAIT / 60)) minutes;" \
        "run this again once it has finished." >&2
      return 1
    fi
    if [ -z "$told" ]; then
      echo "Another package operation is running; waiting for it to finish" \
        "(up to $((LOCK_WAIT / 60)) minutes)..."
      told=yes
    fi
    sleep "$LOCK_RETRY"
  done
}

echo "Installing:$missing"
apt_get update -qq
apt_get install -y -qq --no-install-recommends $missing
