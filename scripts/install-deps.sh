#!/bin/sh
# Installs the Debian packages the build and the package checks need, only
# those that are missing.
# Needs root, or sudo for a normal user. With "fuzz", also clang and its
# libFuzzer runtime, which only `make fuzz` uses.
# avahi-daemon and dbus-daemon are for the LAN discovery test, which runs a
# daemon of its own on a bus of its own; one the system may start beside it
# does not disturb it. iproute2 makes the network namespaces of the dead-link
# tests; vde2 (vde_switch, wirefilter) slows a link between namespaces, since
# not every kernel has netem, and nftables cuts one.
set -eu

PACKAGES="cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
  qt6-base-dev qt6-multimedia-dev libgl-dev fonts-ipafont-gothic clang-format \
  dpkg-dev file lintian appstream desktop-file-utils \
  libavahi-client-dev avahi-daemon dbus-daemon qt6-translations-l10n iproute2 \
  qt6-l10n-tools qt6-tools-dev vde2 nftables"
if [ "${1:-}" = fuzz ]; then
  PACKAGES="$PACKAGES clang libclang-rt-14-dev"
fi

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "These packages are missing and installing them needs root or sudo:$missing" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
