#!/bin/sh
# The guest's init on the kernel road (PID 1 after the initramfs): the
# kernel's file systems, the USB and HID modules the mouse's road takes,
# the real systemd-udevd with udev's own rules and the one
# scripts/install-deps.sh installs, then the command boot.sh left, its
# output and status written back to the host; then power off.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
# What systemd would link on a real system: bash's process substitution
# (scripts/find-mouse.sh) reads /dev/fd/N.
ln -sf /proc/self/fd /dev/fd
ln -sf /proc/self/fd/0 /dev/stdin
ln -sf /proc/self/fd/1 /dev/stdout
ln -sf /proc/self/fd/2 /dev/stderr
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
# /tmp stays the host's, under the overlay like the rest: a checkout or a
# build folder under /tmp must be seen in the guest, and the guest's writes
# still go to the overlay's memory only.
out= root= cache=
for word in $(cat /proc/cmdline); do
  case $word in
    px.out=*) out=${word#px.out=} ;;
    px.root=*) root=${word#px.root=} ;;
    px.cache=*) cache=${word#px.cache=} ;;
  esac
done
mkdir -p "$out"
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 pxout "$out"
log="$out/guest.log"
echo "guest up at $(cut -d" " -f1 /proc/uptime) s" >>"$log"
end() {
  sync
  echo o >/proc/sysrq-trigger
  sleep 10
}

# The kernel's modules, from the unpacked package in the cache.
mkdir -p /lib/modules
mount --bind "$cache/root/lib/modules" /lib/modules
# Two UDCs: the mouse's and another device's.
modprobe dummy_hcd num=2 >>"$log" 2>&1
modprobe -a configfs libcomposite usb_f_fs usb_f_hid usbhid hid_generic >>"$log" 2>&1
mount -t configfs configfs /sys/kernel/config >>"$log" 2>&1

# udevd reads udev's own rules and no other: the guest's root is the host's,
# and a rule another package or the machine's owner put there (one tags
# every hidraw node of a vendor with uaccess, another gives a group the
# mouse's node) would change what the tests see of ours. The rules of the
# udev and systemd packages, from dpkg's lists, stay; every other one, the
# host's copy of the mouse's rule too, goes from the overlay only.
own=" "
for list in /var/lib/dpkg/info/udev.list /var/lib/dpkg/info/systemd.list; do
  [ -f "$list" ] || { echo "no $list: the machine's udev rules stay" >>"$log"; own=; break; }
  while read -r path; do
    case $path in */udev/rules.d/*.rules) own="$own${path##*/} " ;; esac
  done <"$list"
done
if [ -n "$own" ]; then
  for dir in /etc/udev/rules.d /run/udev/rules.d /usr/local/lib/udev/rules.d /usr/lib/udev/rules.d /lib/udev/rules.d; do
    for file in "$dir"/*.rules; do
      [ -e "$file" ] || [ -L "$file" ] || continue
      case $dir:$own in
        /usr/lib/*:*" ${file##*/} "* | /lib/*:*" ${file##*/} "*) continue ;;
      esac
      echo "not read by udevd: $file" >>"$log"
      rm -f "$file"
    done
  done
fi

# udevd with the mouse's rule: the one scripts/install-deps.sh installs
# from config.ini, made on the host by boot.sh (processes are slow here).
rm -f /etc/udev/rules.d/70-px740-mouse.rules
if [ -f "$out/udev.rules" ]; then
  mkdir -p /etc/udev/rules.d
  cp "$out/udev.rules" /etc/udev/rules.d/70-px740-mouse.rules
fi
echo "udevd at $(cut -d" " -f1 /proc/uptime) s" >>"$log"
/lib/systemd/systemd-udevd --daemon >>"$log" 2>&1
# settle ends as soon as the queue is empty; the long limit is for a loaded
# host, where udevd itself may take many seconds to answer its first ping.
udevadm settle -t 120 >>"$log" 2>&1

echo "command at $(cut -d" " -f1 /proc/uptime) s" >>"$log"
sh "$out/command.sh" >"$out/output" 2>&1 </dev/null
echo $? >"$out/status.new"
mv "$out/status.new" "$out/status"
echo "command done at $(cut -d" " -f1 /proc/uptime) s" >>"$log"
udevadm control --exit >/dev/null 2>&1
end
