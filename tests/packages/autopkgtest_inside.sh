#!/bin/sh
# Run by throwaway.sh inside the throwaway system: the package tests of debian/tests under
# autopkgtest's null runner, which installs the amd64 packages and whatever the tests depend on
# into the system it runs on, here the throwaway one. The amd64 .changes names the source package
# the tests come from and the packages to test. Logs and summary: PACKAGES_DIR/autopkgtest.
# Usage: autopkgtest_inside.sh PACKAGES_DIR TREE
set -eu
packages=$1 tree=$2
version=$(cd "$tree" && dpkg-parsechangelog -S Version)
command -v autopkgtest >/dev/null ||
    { echo "FAIL: no autopkgtest: apt-get install autopkgtest" >&2; exit 1; }
logs=$packages/autopkgtest
rm -rf "$logs"
export DEBIAN_FRONTEND=noninteractive
if ! autopkgtest --output-dir "$logs" "$packages/amd64/conf-reader_${version}_amd64.changes" \
        -- null >"$packages/autopkgtest.log" 2>&1; then
    tail -n 60 "$packages/autopkgtest.log" >&2
    echo "FAIL: autopkgtest: see $packages/autopkgtest.log and $logs" >&2
    exit 1
fi
cat "$logs/summary"
