#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build, the tests and the program need
# (with --build: only the build and the program).
# Safe to run twice: packages already installed are skipped.
set -euo pipefail

# What building, packaging and running the program need.
CALORVANE_BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  fonts-liberation fontconfig libfontconfig-dev
  # the Qt platform plugins the program runs on (xcb, offscreen)
  qt6-qpa-plugins
  # Qt's own texts of the standard dialogs in the interface's languages, and
  # Qt's translators' tools (lupdate, lrelease and their CMake functions)
  qt6-translations-l10n qt6-l10n-tools qt6-tools-dev
  # the manual pages (scdoc sources), the Debian packages (scripts/package)
  scdoc dpkg-dev debhelper
  # the pictures: skins/make-skins.sh (ImageMagick), packaging/make-icon.sh (rsvg-convert)
  imagemagick librsvg2-bin
)

# What the tests and CI use besides.
CALORVANE_TEST_PACKAGES=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth x11-utils
  # the real desktops of the end-to-end matrix: window managers, a compositor,
  # tray hosts, a session bus and the tools that look at them from outside
  openbox i3-wm xcompmgr tint2 xfce4-panel dbus-daemon dbus-x11 wmctrl xdotool
  # more of them: LXQt's panel (its status notifier alone), fluxbox and its
  # tray, trayer, and sway (headless, with XWayland) with waybar's tray and
  # grim to look at it
  lxqt-panel fluxbox trayer sway xwayland waybar grim
  # Qt's Wayland platform, which sway's users often choose, and xhost, with
  # which the tests let themselves into sway's XWayland
  qt6-wayland x11-xserver-utils
  # a desktop notification service that draws, for the alerts' tests
  dunst
  # the footprint comparison
  conky-std
  # the status bars whose README snippets the end-to-end tests run
  i3blocks polybar
  # systemd-analyze, which checks the temperature server's unit, and systemd
  # itself, which the unit test boots in namespaces of its own (with
  # unshare and nsenter of util-linux)
  systemd util-linux
  # the package checks: lintian, the licence layout (reuse), the metadata
  # (appstreamcli, desktop-file-validate), the manual pages (man) and the
  # sockets of the installed service (ss)
  lintian reuse appstream desktop-file-utils man-db iproute2 procps
  # the desktop entry started as a desktop starts it (gio launch)
  libglib2.0-bin
  # the Windows build of the layers without windows (scripts/test-windows):
  # the cross compiler and Wine to run the tests (googletest's sources are above)
  mingw-w64 wine64
)

# `deps.sh --build` installs only what building and running need (a machine
# that only builds, such as the temperature server's).
CALORVANE_PACKAGES=("${CALORVANE_BUILD_PACKAGES[@]}")
if [ "${1:-}" != --build ]; then
  CALORVANE_PACKAGES+=("${CALORVANE_TEST_PACKAGES[@]}")
fi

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
