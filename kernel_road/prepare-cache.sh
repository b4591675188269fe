#!/usr/bin/env bash
# Makes the kernel road's cache, once: Debian's own kernel (the version the
# linux-image-amd64 package depends on), fetched with apt-get download and
# unpacked, not installed; its ELF image for a direct boot; and a small
# busybox initramfs that loads the virtio, 9p and overlay modules and boots
# the host's root read-only under a tmpfs overlay (see boot.sh).
#   kernel_road/prepare-cache.sh        prints the cache folder when ready
# The folder is $PX_KERNEL_ROAD_CACHE, else ~/.cache/px740-kernel-road. A
# cache made whole carries the file "ready"; anything else is made afresh.
set -euo pipefail
cache=${PX_KERNEL_ROAD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/px740-kernel-road}
here=$(cd "$(dirname "$0")" && pwd)
stamp="format 1 $(cat "$here/prepare-cache.sh" "$here/initramfs-init.sh" | sha256sum | cut -c1-16)"
if [ "$(cat "$cache/ready" 2>/dev/null)" = "$stamp" ]; then
  echo "$cache"
  exit 0
fi
# Tests booting side by side make it once between them.
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
if [ "$(cat "$cache/ready" 2>/dev/null)" = "$stamp" ]; then
  echo "$cache"
  exit 0
fi

# Debian keeps the module tools in /usr/sbin, which a normal user's PATH
# leaves out; they work for any user on a folder of the user's own.
PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
for tool in apt-get dpkg-deb depmod modprobe cpio xz busybox; do
  command -v "$tool" >/dev/null || { echo "prepare-cache.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[ -x /bin/busybox ] && file_busybox=/bin/busybox || file_busybox=$(command -v busybox)
if ldd "$file_busybox" >/dev/null 2>&1; then
  echo "prepare-cache.sh: $file_busybox is not static (install busybox-static)" >&2
  exit 1
fi

mkdir -p "$cache"
work=$(mktemp -d "$cache/make.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The kernel package linux-image-amd64 depends on, from the archive.
package=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-amd64\)$/\1/p' | head -n1)
if [ -z "$package" ]; then
  apt-get update -qq >&2 || true
  package=$(apt-cache depends linux-image-amd64 | sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-amd64\)$/\1/p' | head -n1)
fi
[ -n "$package" ] || { echo "prepare-cache.sh: apt knows no linux-image-amd64" >&2; exit 1; }
(cd "$work" && apt-get download "$package" >&2 2>/dev/null) || (cd "$work" && apt-get download "$package" >&2)
dpkg-deb -x "$work"/linux-image-*.deb "$work/root"
version=$(ls "$work/root/lib/modules")
depmod -b "$work/root" "$version"

# The ELF image inside the compressed one: qemu boots it directly (PVH),
# a few seconds sooner than through the bzImage's own decompression.
bz="$work/root/boot/vmlinuz-$version"
offset=$(grep -abo $'\xfd7zXZ\x00' "$bz" | head -n1 | cut -d: -f1 || true)
if [ -n "$offset" ] && tail -c +"$((offset + 1))" "$bz" | xz -dc >"$work/vmlinux" 2>/dev/null; then :; fi
if ! [ -s "$work/vmlinux" ] || [ "$(head -c4 "$work/vmlinux" | od -An -tx1 | tr -d ' ')" != 7f454c46 ]; then
  cp "$bz" "$work/vmlinux"
fi

# The initramfs: busybox and the modules of the root's road, in load order.
ird="$work/initramfs"
mkdir -p "$ird/bin" "$ird/mods"
cp "$file_busybox" "$ird/bin/busybox"
: >"$ird/mods/order"
for m in virtio_pci 9pnet_virtio 9p overlay; do
  modprobe -d "$work/root" -S "$version" --show-depends "$m" | awk '$1 == "insmod" {print $2}'
done | awk '!seen[$0]++' | while read -r ko; do
  cp "$ko" "$ird/mods/"
  basename "$ko" >>"$ird/mods/order"
done
cp "$here/initramfs-init.sh" "$ird/init"
chmod 0755 "$ird/init"
(cd "$ird" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initramfs.gz"

rm -rf "$cache/root" "$cache/vmlinux" "$cache/initramfs.gz" "$cache/ready"
mv "$work/root" "$work/vmlinux" "$work/initramfs.gz" "$cache/"
echo "$version" >"$cache/version"
echo "$stamp" >"$cache/ready"
echo "$cache"
