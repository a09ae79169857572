#!/bin/sh
# Runs one script of this folder in a throwaway copy of this system (an overlay over / in a private
# mount namespace, entered with chroot), where it may install the packages for real; then checks
# that this system is left as it was. The script gets the packages' folder (writable) and this
# tree (read-only) as its arguments.
# Usage: throwaway.sh OUT_DIR SCRIPT   (OUT_DIR as left by build_packages.sh; needs root)
set -eu
out=$(cd "$1" && pwd) script=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

# What an install here would change: packages, architectures, mounts, the loader's cache.
host_state() {
    cat /var/lib/dpkg/status /etc/ld.so.cache | sha256sum
    dpkg --print-foreign-architectures
    findmnt -rn -o TARGET | sort
    ls /usr/bin/conf-reader /usr/lib/*/libconf_reader.so 2>/dev/null || true
}
before=$(host_state)

# unshare makes every mount of its namespace private from / down, so that none of the throwaway
# system's mounts reaches this one; a chroot into a plain directory has no mount at / for that.
mountpoint -q / || fail "/ is not a mount point (a chroot into a plain directory?): bind-mount the root onto itself before entering it"
scratch=$(mktemp -d)
trap 'rm -rf --one-file-system "$scratch"' EXIT
# The overlay's upper layer is a tmpfs of the namespace: unmounted with it, whatever happens.
# shellcheck disable=SC2016 # expanded by the inner shell, from its arguments
unshare --mount --propagation private sh -eu -c '
    scratch=$1 out=$2 root=$3 script=$4
    mount -t tmpfs tmpfs "$scratch"
    mkdir "$scratch/upper" "$scratch/work" "$scratch/system"
    system=$scratch/system
    mount -t overlay overlay -o lowerdir=/,upperdir="$scratch/upper",workdir="$scratch/work" "$system"
    mount -t proc proc "$system/proc"
    mount --rbind /dev "$system/dev"
    mount --rbind /sys "$system/sys"
    mkdir -p "$system/mnt/packages" "$system/mnt/tree"
    mount --bind "$out" "$system/mnt/packages"
    mount --bind -o ro "$root" "$system/mnt/tree"
    chroot "$system" "/mnt/tree/tests/packages/$script" /mnt/packages /mnt/tree
' throwaway "$scratch" "$out" "$root" "$script"

[ "$(host_state)" = "$before" ] || fail "the host changed: before:
$before
after:
$(host_state)"
echo "ok: $script ran in a throwaway system; the host is as it was"
