#!/usr/bin/env bash
# Boots Debian's own kernel under qemu (software emulation: no KVM needed)
# with this machine's root shared read-only into the guest under a tmpfs
# overlay, so the built programs and tests run there unchanged, and runs one
# command in it as root, in the current folder, with the test environment
# of the caller. Prints the command's output and exits with its status; a
# guest that does not boot, or a command that does not end in time, fails
# (status 125, with the guest's console).
#   kernel_road/boot.sh [--no-rule] [--] COMMAND [ARGS...]
#   --no-rule  the guest gets no udev rule for the mouse (by default it gets
#              the one scripts/install-deps.sh installs from config.ini)
# PX_KERNEL_ROAD_TIMEOUT: seconds the whole boot may take (default 900).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
rule=1
while [ $# -gt 0 ]; do
  case $1 in
    --no-rule) rule=0; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: boot.sh [--no-rule] [--] COMMAND [ARGS...]" >&2; exit 2; }

fail() { echo "kernel road: $*" >&2; exit 125; }
command -v qemu-system-x86_64 >/dev/null || fail "qemu-system-x86_64 is missing (scripts/install-deps.sh installs it)"
cache=$(bash "$here/prepare-cache.sh") || fail "the kernel cache could not be made"

out=$(mktemp -d "${TMPDIR:-/tmp}/px-kernel-road.XXXXXX")
qemu_pid=
cleanup() {
  [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null && wait "$qemu_pid" 2>/dev/null
  rm -rf "$out"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# What the guest runs: the caller's folder, the variables of the test
# environment, then the command.
{
  echo "cd $(printf '%q' "$PWD") || exit 126"
  while IFS='=' read -r name _; do
    case $name in
      PATH|HOME|LANG|LC_*|TZ|TMPDIR|CI|QT_*|PX_*|ASAN_*|UBSAN_*|LSAN_*|GTEST_*)
        printf 'export %s=%q\n' "$name" "${!name}" ;;
    esac
  done < <(env)
  printf 'export PX_KERNEL_ROAD=1 PX_KERNEL_ROAD_RULE=%s\n' "$rule"
  printf 'exec'; printf ' %q' "$@"; printf '\n'
} >"$out/command.sh"

# The rule install-deps.sh installs, for the guest's /etc/udev/rules.d.
if [ "$rule" = 1 ]; then
  bash "$root/assets/udev/make-rule.sh" "$root/assets/config/config.ini" >"$out/udev.rules" || fail "no udev rule from config.ini"
fi

cores=$(nproc)
smp=$(( cores >= 4 ? 2 : 1 ))
timeout --foreground -k 10 "${PX_KERNEL_ROAD_TIMEOUT:-900}" \
  qemu-system-x86_64 -M pc -accel tcg -cpu qemu64 -smp "$smp" -m 1536 \
    -nodefaults -no-user-config -nographic -no-reboot \
    -display none -monitor none -serial "file:$out/console.log" \
    -kernel "$cache/vmlinux" -initrd "$cache/initramfs.gz" \
    -append "console=ttyS0 loglevel=4 panic=-1 tsc=reliable 8250.nr_uarts=1 px.init=$here/guest-init.sh px.out=$out px.root=$root px.cache=$cache" \
    -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
    -fsdev local,id=pxout,path="$out",security_model=none \
    -device virtio-9p-pci,fsdev=pxout,mount_tag=pxout \
    </dev/null >"$out/qemu.log" 2>&1 &
qemu_pid=$!
wait "$qemu_pid" && qemu_rc=0 || qemu_rc=$?
qemu_pid=

[ -f "$out/output" ] && cat "$out/output"
if ! [ -s "$out/status" ]; then
  echo "----- the guest's console -----" >&2
  tail -n 60 "$out/console.log" >&2 2>/dev/null || true
  cat "$out/qemu.log" >&2 2>/dev/null || true
  [ "$qemu_rc" -eq 124 ] && fail "the guest did not finish in ${PX_KERNEL_ROAD_TIMEOUT:-900} s"
  fail "the guest ended without the command's status (qemu: $qemu_rc)"
fi
status=$(cat "$out/status")
if [ "$status" -ne 0 ] && [ -s "$out/guest.log" ]; then
  echo "----- the guest's own log -----" >&2
  tail -n 40 "$out/guest.log" >&2
fi
exit "$status"
