#!/bin/sh
# Checks the built packages of every architecture: lintian, then what lintian does not see: the
# fields each package must have, the files it must hold, programs built for that architecture, no
# run path, hardened and stripped programs with their debug symbols apart, and Multi-Arch: same
# packages whose shared files are the same bytes on every architecture.
# Usage: check_packages.sh OUT_DIR   (as left by build_packages.sh)
set -eu
out=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

arches="amd64 i386 arm64 armhf s390x"
lintian --info --fail-on error,warning "$out"/*/*.changes ||
    fail "lintian"

version=$(sed -n 's/^project(conf_reader VERSION \([^ ]*\) .*/\1/p' "$root/CMakeLists.txt")
[ "$(cd "$root" && dpkg-parsechangelog -S Version)" = "$version" ] ||
    fail "debian/changelog's version is not the project's $version"

field() { dpkg-deb -f "$1" "$2"; }
# A package of $arch: its Multi-Arch field, then files it must hold.
check_package() {
    deb=$out/$arch/$1_${version}_$arch.deb
    [ -f "$deb" ] || fail "no $deb"
    [ "$(field "$deb" Multi-Arch)" = "$2" ] || fail "$deb: Multi-Arch is not $2"
    listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')
    shift 2
    for file in "$@"; do
        echo "$listing" | grep -qx "$file" || fail "$deb lacks $file"
    done
    # On amd64 the 32-bit libc is libc6-i386, which an i386 system cannot install.
    if field "$deb" Depends | grep -q 'libc6-i386'; then fail "$deb depends on libc6-i386"; fi
}

for arch in $arches; do
    libdir=/usr/lib/$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
    check_package libconf-reader same "$libdir/libconf_reader.so"
    check_package libsysmgr-strings same "$libdir/libsysmgr_strings.so"
    check_package libconf-reader-dev same /usr/include/conf_reader.h /usr/include/conf_reader.hpp \
        /usr/include/sysmgr_strings.h "$libdir/pkgconfig/conf_reader.pc" \
        "$libdir/cmake/conf_reader/conf_reader-config.cmake" /usr/share/man/man3/conf_reader.3.gz \
        /usr/share/man/man3/confr.3.gz /usr/share/doc/libconf-reader-dev/examples/list_rows.c
    check_package conf-reader foreign /usr/bin/conf-reader /usr/share/man/man1/conf-reader.1.gz
    depends=$(field "$out/$arch/libconf-reader_${version}_$arch.deb" Depends)
    echo "$depends" | grep -q 'libsysmgr-strings (>= 1.2.0)' ||
        fail "libconf-reader ($arch) does not depend on the string table: $depends"
    depends=$(field "$out/$arch/conf-reader_${version}_$arch.deb" Depends)
    echo "$depends" | grep -q 'libconf-reader (>= 1.2.0)' ||
        fail "conf-reader ($arch) does not depend on the library: $depends"
    echo "$depends" | grep -q 'libc6 (' || fail "conf-reader ($arch) does not depend on libc6"

    # Every program and library: no run path, relocation read-only and bound at load, stripped,
    # its debug symbols in the -dbgsym package under its build id.
    tree=$work/$arch
    for deb in "$out/$arch"/*_"$arch".deb; do
        dpkg-deb -x "$deb" "$tree"
    done
    for elf in "$tree/usr/bin/conf-reader" "$tree$libdir"/*.so; do
        name=${elf#"$tree"}
        dynamic=$(readelf -d "$elf")
        if echo "$dynamic" | grep -q 'R.*PATH)'; then fail "$arch $name has a run path"; fi
        echo "$dynamic" | grep -q 'BIND_NOW\|FLAGS_1.*NOW' || fail "$arch $name is not bound now"
        readelf -lW "$elf" | grep -q GNU_RELRO || fail "$arch $name has no RELRO"
        if readelf -SW "$elf" | grep -q ' \.symtab '; then fail "$arch $name is not stripped"; fi
        id=$(readelf -n "$elf" | sed -n 's/.*Build ID: \(..\)\(.*\)/\1\/\2/p')
        [ -f "$tree/usr/lib/debug/.build-id/$id.debug" ] || fail "$arch $name: no debug symbols"
    done
    case $arch in
        amd64) machine=X86-64 ;; i386) machine=80386 ;; arm64) machine=AArch64 ;;
        armhf) machine=ARM ;; s390x) machine="IBM S/390" ;;
    esac
    readelf -hW "$tree/usr/bin/conf-reader" | grep -q "Machine: .*$machine" ||
        fail "$arch tool is not built for $machine"
    readelf -hW "$tree/usr/bin/conf-reader" | grep -q 'Type:.*DYN' || fail "$arch tool is not PIE"
    nm -D "$tree/usr/bin/conf-reader" | grep -q '__.*_chk' || fail "$arch tool is not fortified"
done

# Multi-Arch: same packages are installed side by side: every path both architectures ship
# outside the multiarch directory must hold the same bytes.
for package in libconf-reader libsysmgr-strings libconf-reader-dev; do
    a=$work/$package.amd64
    dpkg-deb -x "$out/amd64/${package}_${version}_amd64.deb" "$a"
    for arch in $arches; do
        [ "$arch" != amd64 ] || continue
        b=$work/$package.$arch
        dpkg-deb -x "$out/$arch/${package}_${version}_$arch.deb" "$b"
        (cd "$a" && find . -type f) | while read -r file; do
            [ ! -e "$b/$file" ] || cmp -s "$a/$file" "$b/$file" ||
                fail "$package: $file differs between amd64 and $arch"
        done
    done
done
echo "ok: lintian, fields, files, hardening, debug symbols and shared files of every architecture"
