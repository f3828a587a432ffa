#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# PackageVersion.sh SCRIPT: the version scripts/package (SCRIPT) builds under,
# on a small tree of its own: the release for a clean checkout, a version of
# its own (and why) for local changes, untracked files or no git at all, and
# a clear refusal when the changelog is not at the project's version.
set -eu
script=$1
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/scripts" "$t/debian"
cp "$script" "$t/scripts/package"
printf 'project(Calorvane VERSION 2.3.4 LANGUAGES CXX)\n' >"$t/CMakeLists.txt"
printf 'calorvane (2.3.4) unstable; urgency=medium\n\n  * A release.\n\n -- A B <a@b.example>  Sat, 19 Dec 2026 05:00:00 +0000\n' \
  >"$t/debian/changelog"
cd "$t"
git init -q . && git add -A && git -c user.name=t -c user.email=t@t.example commit -qm tree
fail() { echo "FAILED: $*"; exit 1; }
said() { scripts/package --dry-run 2>&1 || true; }

out=$(said)
[ "$out" = "package: building calorvane 2.3.4 (the tree is release 2.3.4)" ] || fail "clean: $out"

hash=$(git rev-parse --short HEAD)
echo '# changed' >>CMakeLists.txt
out=$(said)
case "$out" in
  "package: building calorvane 2.3.4+local"[0-9]*".g$hash (the tree has 1 local change(s))") ;;
  *) fail "changed: $out" ;;
esac
git checkout -q CMakeLists.txt

echo new >untracked.txt
out=$(said)
case "$out" in
  *"2.3.4+local"*"(the tree has 1 local change(s))") ;;
  *) fail "untracked: $out" ;;
esac
rm untracked.txt

sed -i 's/2.3.4/2.3.5/' CMakeLists.txt
out=$(said)
case "$out" in
  *"debian/changelog says 2.3.4 but CMakeLists.txt says 2.3.5: add a changelog entry for 2.3.5"*) ;;
  *) fail "mismatch: $out" ;;
esac
git checkout -q CMakeLists.txt

rm -rf .git
out=$(said)
case "$out" in
  "package: building calorvane 2.3.4+local"[0-9]*" (the tree is not a git checkout)") ;;
  *) fail "no git: $out" ;;
esac
echo "all cases passed"
