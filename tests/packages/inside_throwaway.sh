#!/bin/sh
# Run by throwaway.sh inside the throwaway system: installs the amd64 packages, uses them
# with no flags or paths of its own, adds the i386 ones beside them, replaces the tool with the
# i386 one (Multi-Arch: foreign) and purges everything, checking that nothing is left.
# Usage: inside_throwaway.sh PACKAGES_DIR TREE
set -eu
packages=$1 tree=$2
version=$(cd "$tree" && dpkg-parsechangelog -S Version)
fail() { echo "FAIL: $*" >&2; exit 1; }
deb() { echo "$packages/$2/$1_${version}_$2.deb"; }
work=$(mktemp -d)
printf 'eth0 up\neth1 down\n' > "$work/rows"
export DEBIAN_FRONTEND=noninteractive

dpkg -i "$(deb libsysmgr-strings amd64)" "$(deb libconf-reader amd64)" \
        "$(deb libconf-reader-dev amd64)" "$(deb conf-reader amd64)" >/dev/null
ldconfig -p | grep -q 'libconf_reader.so (libc6,x86-64)' || fail "the loader's cache lacks the library"
cd "$tree"
conf-reader examples/interfaces.rows 3 | cmp -s - tests/tool/expected/interfaces.out ||
    fail "the installed tool printed the example file differently"
for page in man1/conf-reader.1.gz man3/conf_reader.3.gz; do
    [ -f "/usr/share/man/$page" ] || fail "no manual page $page"
done
# An installed system needs no paths: the compiler, pkg-config, CMake and the loader find all.
pc=$(pkg-config --cflags --libs conf_reader)
# shellcheck disable=SC2086 # the flags are words
cc tests/consumer/main.c -o "$work/c" $pc
# shellcheck disable=SC2086
c++ tests/consumer/main.cpp -o "$work/cxx" $pc
cmake -S tests/consumer -B "$work/cmake" >/dev/null && cmake --build "$work/cmake" >/dev/null
for program in c cxx cmake/consumer cmake/consumer_cxx; do
    [ "$("$work/$program" "$work/rows" eth1)" = down ] || fail "consumer $program"
done
echo "ok: amd64 installed and used"

dpkg --add-architecture i386
# Other sources of this system may not answer; the install below needs only Debian's own.
apt-get update -qq >/dev/null 2>&1 || true
apt-get install -y -qq libc6:i386 >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "libc6:i386"; }
dpkg -i "$(deb libsysmgr-strings i386)" "$(deb libconf-reader i386)" \
        "$(deb libconf-reader-dev i386)" >/dev/null
ldconfig -p | grep -q 'libconf_reader.so (libc6)' || fail "the loader's cache lacks the i386 library"
pc=$(PKG_CONFIG_LIBDIR=/usr/lib/i386-linux-gnu/pkgconfig pkg-config --cflags --libs conf_reader)
# shellcheck disable=SC2086
i686-linux-gnu-gcc tests/consumer/main.c -o "$work/c32" $pc
[ "$("$work/c32" "$work/rows" eth1)" = down ] || fail "i386 consumer"
[ "$("$work/c" "$work/rows" eth0)" = up ] || fail "amd64 consumer beside the i386 library"
dpkg -i "$(deb conf-reader i386)" >/dev/null
[ "$(dpkg-query -W -f '${Architecture}' conf-reader)" = i386 ] || fail "the i386 tool did not replace the amd64 one"
conf-reader examples/interfaces.rows 3 | cmp -s - tests/tool/expected/interfaces.out ||
    fail "the installed i386 tool printed the example file differently"
echo "ok: i386 installed beside amd64, its tool in place of amd64's"

dpkg --purge conf-reader libconf-reader-dev:amd64 libconf-reader-dev:i386 libconf-reader:amd64 \
     libconf-reader:i386 libsysmgr-strings:amd64 libsysmgr-strings:i386 >/dev/null
left=$(ls /usr/bin/conf-reader /usr/lib/*/libconf_reader.so /usr/lib/*/libsysmgr_strings.so \
          /usr/include/conf_reader.h /usr/share/man/man1/conf-reader.1.gz 2>/dev/null || true)
[ -z "$left" ] || fail "purged, yet left: $left"
if ldconfig -p | grep -q libconf_reader; then fail "the loader's cache still has the library"; fi
echo "ok: purged, nothing left"
