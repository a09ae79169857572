#!/bin/sh
# Builds the Debian packages of every architecture and tests them: lintian and the checks of their
# contents, the amd64 and i386 ones used unpacked, then installed for real in a throwaway system,
# and the package tests of debian/tests run by autopkgtest on the amd64 ones in another.
# Usage: test_packages.sh [OUT_DIR]   (build/packages by default; the installs need root)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../../build/packages}
step() {
    began=$(date +%s)
    "$@"
    echo "    ($(($(date +%s) - began)) s)"
}
step "$here/build_packages.sh" "$out"
step "$here/check_packages.sh" "$out"
step "$here/use_unpacked.sh" "$out" amd64
step "$here/use_unpacked.sh" "$out" i386
step "$here/throwaway.sh" "$out" inside_throwaway.sh
step "$here/throwaway.sh" "$out" autopkgtest_inside.sh
