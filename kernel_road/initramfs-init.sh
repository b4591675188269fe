#!/bin/busybox sh
# The initramfs of the kernel road: the host's root, shared read-only over
# virtio-9p, under a tmpfs overlay, then the guest's init from the tree
# (px.init= on the command line).
/bin/busybox --install -s /bin
export PATH=/bin
mkdir -p /proc /sys /dev /lower /rw /newroot
mount -t proc proc /proc
mount -t devtmpfs dev /dev
while read -r ko; do insmod "/mods/$ko" || echo "initramfs: $ko did not load"; done </mods/order
init=
for word in $(cat /proc/cmdline); do
  case $word in px.init=*) init=${word#px.init=} ;; esac
done
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=512000,cache=loose hostroot /lower || { echo "initramfs: no host root"; poweroff -f; }
mount -t tmpfs -o size=75% rw /rw
mkdir -p /rw/upper /rw/work
mount -t overlay -o lowerdir=/lower,upperdir=/rw/upper,workdir=/rw/work overlay /newroot || { echo "initramfs: no overlay"; poweroff -f; }
umount /proc
umount /dev
exec switch_root /newroot /bin/sh "$init"
