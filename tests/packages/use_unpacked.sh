#!/bin/sh
# Unpacks one architecture's packages into an empty root and uses them from there as their users
# would: the C and the C++ consumer built through pkg-config and through the CMake package, and
# the packaged tool run on the example file.
# Usage: use_unpacked.sh OUT_DIR ARCH   (as left by build_packages.sh)
set -eu
out=$1 arch=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $arch: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for deb in "$out/$arch"/*_"$arch".deb; do
    case $deb in *-dbgsym_*) continue ;; esac
    dpkg-deb -x "$deb" "$work/root"
done
triplet=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
lib=$work/root/usr/lib/$triplet

# The architecture's own compiler, which tells CMake its library architecture.
cc=cc cxx=c++
[ "$arch" = amd64 ] || cc=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)-gcc
[ "$arch" = amd64 ] || cxx=${cc%-gcc}-g++
"$root/tests/consumer/run_consumers.sh" "$work/root/usr" "lib/$triplet" "$work/consumers" none \
    "$cc" "" "$cxx" ""

tool=$work/root/usr/bin/conf-reader
case $arch in
    amd64) class=ELF64 ;;
    i386) class=ELF32 ;;
esac
readelf -h "$tool" | grep -q "Class: *$class" || fail "the tool is not $class"
expected=$root/tests/tool/expected
cd "$root"
LD_LIBRARY_PATH=$lib "$tool" examples/interfaces.rows 3 | cmp -s - "$expected/interfaces.out" ||
    fail "the packaged tool printed the example file differently"
LD_LIBRARY_PATH=$lib "$tool" -k eth1 examples/interfaces.rows 3 | cmp -s - "$expected/key.out" ||
    fail "the packaged tool found another row for eth1"
echo "ok: $arch packages used unpacked"
