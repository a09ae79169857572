#!/bin/sh
# Builds the Debian packages of every architecture from a clean copy of the tree: amd64 with its
# source package, then i386 with dpkg-buildpackage -ai386 on this amd64 host, both running the test
# suite (theirs is the only build with Debian's hardening flags, the /usr prefix, the multiarch
# library directory and no run path, the very files that are shipped); then arm64, armhf and
# s390x with Debian's cross compilers and the nocheck profile, as their programs do not run here.
# Usage: build_packages.sh OUT_DIR   (the packages land in OUT_DIR/ARCH)
set -eu
out=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
rm -rf "$out"
for arch in amd64 i386 arm64 armhf s390x; do
    # Tracked and new files only: no build tree may reach the source package.
    tree=$out/$arch/conf-reader
    mkdir -p "$tree"
    (cd "$root" && git ls-files -z --cached --others --exclude-standard) |
        (cd "$root" && tar -cf - --ignore-failed-read --null -T - 2>/dev/null) | tar -xf - -C "$tree"
    options="-us -uc" build_options=""
    [ "$arch" = amd64 ] || options="$options -B -a$arch"
    case $arch in
        arm64 | armhf | s390x) options="$options -Pnocheck" build_options=nocheck ;;
    esac
    began=$(date +%s)
    # shellcheck disable=SC2086 # the options are words
    if ! (cd "$tree" && DEB_BUILD_OPTIONS="$build_options parallel=$jobs" dpkg-buildpackage $options) \
            >"$out/$arch/build.log" 2>&1; then
        tail -n 60 "$out/$arch/build.log"
        echo "FAIL: dpkg-buildpackage $options: see $out/$arch/build.log" >&2
        exit 1
    fi
    echo "ok: $arch packages built in $(($(date +%s) - began)) s"
done
