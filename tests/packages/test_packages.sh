#!/bin/sh
# Builds the Debian packages of both architectures and tests them: lintian and the checks of
# their contents, both architectures used unpacked, then installed for real in a throwaway system.
# Usage: test_packages.sh [OUT_DIR]   (build/packages by default; the install needs root)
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
step "$here/install_throwaway.sh" "$out"
