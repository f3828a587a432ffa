#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# boot-systemd.sh WORK BUILD FOLDER READING SERVER_ARGS
# Run as root inside fresh mount, pid and network namespaces (unshare -m -p -f -n):
# makes a throw-away copy of this machine's root (an overlay over /, its
# changes in a tmpfs under WORK), installs the build into it with
# `cmake --install --prefix /usr/local`, writes READING into FOLDER/reading,
# sets the server unit up the way its comment tells a user to (FOLDER bound in
# with a drop-in, the arguments in /etc/default/calorvane-server), and boots
# systemd there as PID 1 with a target that wants only the server.
set -eu
work=$1 build=$2 folder=$3 reading=$4 args=$5
cmake=${CMAKE:-cmake}
r=$work/root
mkdir -p "$r"
mount -t tmpfs tmpfs "$r"
mkdir -p "$r/upper" "$r/work" "$r/m"
mount -t overlay overlay -o "lowerdir=/,upperdir=$r/upper,workdir=$r/work" "$r/m"
m=$r/m
mount -t proc proc "$m/proc"
mount --rbind /sys "$m/sys"
mount --rbind /dev "$m/dev"
mount -t tmpfs tmpfs "$m/run"

DESTDIR=$m "$cmake" --install "$build" --prefix /usr/local >/dev/null
mkdir -p "$m$folder" "$m/etc/systemd/system/calorvane-server.service.d"
printf '%s\n' "$reading" >"$m$folder/reading"
ln -sf /usr/local/lib/systemd/system/calorvane-server.service "$m/etc/systemd/system/calorvane-server.service"
printf '[Service]\nBindReadOnlyPaths=%s\n' "$folder" >"$m/etc/systemd/system/calorvane-server.service.d/source.conf"
printf 'CALORVANE_SERVER_ARGS=%s\n' "$args" >"$m/etc/default/calorvane-server"
printf '[Unit]\nDescription=The temperature server alone\nWants=calorvane-server.service\n' \
  >"$m/etc/systemd/system/calorvane-test.target"

cd "$m"
mkdir -p .oldroot
pivot_root . .oldroot
umount -l /.oldroot
exec env container=calorvane-test /lib/systemd/systemd --unit=calorvane-test.target
