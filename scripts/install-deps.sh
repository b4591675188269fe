#!/usr/bin/env bash
# Installs the Debian packages the project needs, and the udev rule that lets
# the user at the seat open the mouse (below):
#   scripts/install-deps.sh          what building and running the programs
#                                    needs (scripts/run.sh)
#   scripts/install-deps.sh --tests  that and what the tests need besides
#                                    (scripts/test.sh, .ci/run)
# Safe to run again: it installs only a package that is missing and writes
# the rule only when it changed, each through sudo when not run as root.
set -euo pipefail

tests=0
case "${1:-}" in
  "") ;;
  --tests) tests=1 ;;
  *) echo "usage: scripts/install-deps.sh [--tests]" >&2; exit 2 ;;
esac

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins
  qt6-translations-l10n  # Qt's own texts (file dialogs, buttons) in Chinese
  libgl-dev libxkbcommon-dev
  libudev-dev
  libx11-dev libxi-dev libxtst-dev
  fonts-wqy-microhei
)
test_packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-xserver-utils
  dbus-daemon dbus-session-bus-common  # the session bus of the start-up bench
  trayer  # the tray host that Sentry's icon docks in on the tests' X server
  openbox  # a window manager on the tests' X server, asked to move a window by its title band
  clang libclang-rt-14-dev  # the fuzzing harnesses (scripts/fuzz.sh)
  # The kernel road (kernel_road/): Debian's kernel under qemu, with busybox
  # for its initramfs, the module tools and the real udevd.
  qemu-system-x86 busybox-static kmod udev cpio xz-utils util-linux
)
if [ "$tests" = 1 ]; then packages+=("${test_packages[@]}"); fi

# The udev rule that lets the user at the seat open the hidraw nodes of the
# mice assets/config/config.ini lists (made by assets/udev/make-rule.sh).
# Installed only when it changed; udev is told to reload where it runs, and a
# machine without it (a container) just keeps the file.
install_udev_rule() {
  local root rule dst=/etc/udev/rules.d/70-px740-mouse.rules
  root="$(cd "$(dirname "$0")/.." && pwd)"
  rule=$(bash "$root/assets/udev/make-rule.sh" "$root/assets/config/config.ini") || return 0
  [ "$(cat "$dst" 2>/dev/null)" = "$rule" ] && return 0
  local as=()
  [ "$(id -u)" -eq 0 ] || as=(sudo)
  if ! { "${as[@]}" mkdir -p /etc/udev/rules.d && printf '%s\n' "$rule" | "${as[@]}" tee "$dst" >/dev/null; }; then
    echo "Note: could not install $dst; a real mouse will need root or a rule of your own." >&2
    return 0
  fi
  "${as[@]}" chmod 0644 "$dst" 2>/dev/null || true
  echo "Installed $dst for:" $(grep -o 'idVendor}=="[0-9a-f]*", ATTRS{idProduct}=="[0-9a-f]*"' <<<"$rule" | sed 's/idVendor}=="//; s/", ATTRS{idProduct}=="/:/; s/"$//')
  if command -v udevadm >/dev/null 2>&1 && "${as[@]}" udevadm control --reload-rules 2>/dev/null; then
    "${as[@]}" udevadm trigger --subsystem-match=hidraw --action=change 2>/dev/null || true
  fi
}
install_udev_rule

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
