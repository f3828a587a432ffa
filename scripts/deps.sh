#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build, the tests and the program need.
# Safe to run twice: packages already installed are skipped.
set -euo pipefail

CALORVANE_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-14 libclang-rt-14-dev
  fonts-liberation fontconfig libfontconfig-dev
  xvfb xauth x11-utils imagemagick
  # Qt's own texts of the standard dialogs in the interface's languages, and
  # Qt's translators' tools (lupdate, lrelease and their CMake functions)
  qt6-translations-l10n qt6-l10n-tools qt6-tools-dev
  # the real desktops of the end-to-end matrix: window managers, a compositor,
  # tray hosts, a session bus and the tools that look at them from outside
  openbox i3-wm xcompmgr tint2 xfce4-panel dbus-daemon dbus-x11 wmctrl xdotool
  # the footprint comparison
  conky-std
  # the status bars whose README snippets the end-to-end tests run
  i3blocks polybar
  # systemd-analyze, which checks the temperature server's unit, and systemd
  # itself, which the unit test boots in namespaces of its own (with
  # unshare and nsenter of util-linux)
  systemd util-linux
)

missing=()
for p in "${CALORVANE_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
