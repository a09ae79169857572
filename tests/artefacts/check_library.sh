#!/bin/sh
# Checks a built shared library as its users meet it: soname, exported names under their version
# node, needed libraries, no writable data of its own, no executable stack.
# Usage: check_library.sh LIBRARY SONAME VERSION_NODE ALLOWED_NEEDED EXPORTED...
# An EXPORTED name is NAME, under VERSION_NODE, or NAME@NODE, under a node of its own.
set -eu
lib=$1 soname=$2 node=$3 allowed=$4
shift 4
fail() { echo "FAIL: $lib: $*" >&2; exit 1; }

readelf -d "$lib" | grep -q "Library soname: \[$soname\]" || fail "soname is not $soname"

# Exactly the public functions, each under the version node.
got=$(nm -D --defined-only "$lib" | awk '$2 != "A" { print $3 }' | sort)
want=$(for name in "$@"; do
    case $name in *@*) echo "${name%@*}@@${name#*@}" ;; *) echo "$name@@$node" ;; esac
done | sort)
[ "$got" = "$want" ] || fail "exports differ: got [$got], want [$want]"

# Needed libraries: only libc and the allowed ones; never a C++ runtime.
for needed in $(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    case " libc.so.6 $allowed " in
        *" $needed "*) ;;
        *) fail "needs $needed" ;;
    esac
done

# No global or static data: nothing of ours in .data or .bss (the linker's and C start-up
# files' own entries aside, and ARM's mapping symbols, $d and the like, which mark data in code).
data=$(nm --defined-only "$lib" | awk '$2 ~ /^[bBdD]$/ && $3 !~ /^\$[adtx]([.].*)?$/ { print $3 }' |
       grep -v -E '^(__bss_start|_edata|_end|__dso_handle|__TMC_END__|_GLOBAL_OFFSET_TABLE_|_DYNAMIC|completed\.[0-9]+|__do_global_dtors_aux_fini_array_entry|__frame_dummy_init_array_entry)$' || true)
[ -z "$data" ] || fail "has writable data: $data"

# No static constructors: the start-up files' frame_dummy is the only initialiser.
init=$(readelf -SW "$lib" | awk '$2 == ".init_array" { print $6 }')
pointer=$(readelf -hW "$lib" | grep -q ELF64 && echo 000008 || echo 000004)
[ "${CONSTRUCTORS_ALLOWED:-0}" = 1 ] || [ -z "$init" ] || [ "$init" = "$pointer" ] || fail "has static constructors (.init_array size $init)"

readelf -lW "$lib" | grep GNU_STACK | grep -q 'RW ' || fail "stack is executable"
echo "ok: $lib"
