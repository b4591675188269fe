#!/usr/bin/env bash
# The udev rule names exactly the mice a config.ini lists: each vendor and
# product pair once, in lower case, from the first [IncludeHIDDeviceList]
# only, whatever the line ends, case and comments.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '\xEF\xBB\xBF; a user with the real mouse\r\n[includeHIDdevicelist]\r\nid1=HID\\VID_046D&PID_C08B&MI_00\r\nID2 = HID\\VID_046D&PID_C08B\r\n; id3=HID\\VID_DEAD&PID_BEEF\r\nid3=HID\\VID_1209&PID_0001&MI_00\r\nother=HID\\VID_AAAA&PID_BBBB\r\n[DEVICE]\r\nid4=HID\\VID_CCCC&PID_DDDD\r\n[IncludeHIDDeviceList]\r\nid5=HID\\VID_EEEE&PID_FFFF\r\n' >"$work/config.ini"
rule=$(bash "$here/make-rule.sh" "$work/config.ini")
lines=$(grep -v '^#' <<<"$rule" || true)
expected='SUBSYSTEM=="hidraw", ATTRS{idVendor}=="046d", ATTRS{idProduct}=="c08b", TAG+="uaccess"
SUBSYSTEM=="hidraw", ATTRS{idVendor}=="1209", ATTRS{idProduct}=="0001", TAG+="uaccess"'
[ "$lines" = "$expected" ] || fail "rule was:
$rule"

# The shipped config.ini gives the emulated mouse's ids.
shipped=$(bash "$here/make-rule.sh" "$here/../config/config.ini" | grep -v '^#')
[ "$shipped" = 'SUBSYSTEM=="hidraw", ATTRS{idVendor}=="1209", ATTRS{idProduct}=="0001", TAG+="uaccess"' ] || fail "shipped: $shipped"

# No ids: no device line; an unreadable file: an error.
printf '[IncludeHIDDeviceList]\n' >"$work/empty.ini"
[ -z "$(bash "$here/make-rule.sh" "$work/empty.ini" | grep -v '^#' || true)" ] || fail "empty list gave lines"
if bash "$here/make-rule.sh" "$work/missing.ini" 2>/dev/null; then fail "missing file accepted"; fi
echo "ok"
