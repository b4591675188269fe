#!/usr/bin/env bash
# Prints the udev rule that lets the user at the seat open the hidraw nodes
# of the mice that config.ini lists, so the mouse software talks to them
# without root:
#   assets/udev/make-rule.sh [CONFIG.INI]   (default: assets/config/config.ini)
# Every id of [IncludeHIDDeviceList] that names a vendor and a product
# (HID\VID_xxxx&PID_yyyy...) gives one line; each pair once. "uaccess" must be
# set before 73-seat-late.rules applies it, hence the rule's number 70.
set -euo pipefail
config=${1:-"$(cd "$(dirname "$0")/../.." && pwd)/assets/config/config.ini"}
[ -r "$config" ] || { echo "make-rule.sh: cannot read $config" >&2; exit 1; }

cat <<HEAD
# Made by assets/udev/make-rule.sh from $(basename "$config"): the mice it lists
# under [IncludeHIDDeviceList]. Edit that file and run scripts/install-deps.sh
# again to change them.
HEAD

# The section's id values: a byte-order mark and CR line ends are dropped,
# section and key names compare without case, the first section of the name
# counts, comments are skipped.
pairs=$(sed -e '1s/^\xEF\xBB\xBF//' -e 's/\r$//' "$config" | awk '
  function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
  /^[ \t]*;/ { next }
  /^[ \t]*\[/ {
    name = $0; sub(/^[ \t]*\[/, "", name); sub(/\].*$/, "", name)
    name = tolower(trim(name))
    if (inside) done = 1
    inside = (name == "includehiddevicelist" && !done)
    next
  }
  inside && index($0, "=") {
    key = tolower(trim(substr($0, 1, index($0, "=") - 1)))
    if (key !~ /^id[0-9]+$/) next
    value = toupper(substr($0, index($0, "=") + 1))
    if (match(value, /VID_[0-9A-F][0-9A-F][0-9A-F][0-9A-F]/)) {
      vid = tolower(substr(value, RSTART + 4, 4))
      if (match(value, /PID_[0-9A-F][0-9A-F][0-9A-F][0-9A-F]/)) {
        pid = tolower(substr(value, RSTART + 4, 4))
        if (!((vid, pid) in seen)) { seen[vid, pid] = 1; print vid " " pid }
      }
    }
  }')

if [ -z "$pairs" ]; then
  echo "# No mouse is listed: no device is opened to the user."
  exit 0
fi
while read -r vid pid; do
  printf 'SUBSYSTEM=="hidraw", ATTRS{idVendor}=="%s", ATTRS{idProduct}=="%s", TAG+="uaccess"\n' "$vid" "$pid"
done <<<"$pairs"
