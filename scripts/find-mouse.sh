#!/usr/bin/env bash
# Shows which hidraw node carries the mouse, before anything is built:
#   scripts/find-mouse.sh [CONFIG.INI]        (default: assets/config/config.ini)
#   scripts/find-mouse.sh --ids [CONFIG.INI]  (one tab-separated line per listing entry)
# For each hidraw node it prints the hardware ids the programs match against
# [IncludeHIDDeviceList], one set per top-level collection of the node, and
# marks the collection the programs talk to (usage page 0xFFA0, usage 1). It
# also says whether config.ini lists the node and whether you may open it.
# It reads sysfs only (world-readable), with the rules of platform/hid:
# hardware ids as sysfs_hid_tree.cpp and hardware_ids.cpp form them, top-level
# collections as report_descriptor.cpp finds them (a node whose descriptor
# that reader refuses is not listed). PX740_DEVICE_ROOT moves "/" as for the
# programs.
set -euo pipefail

mode=text
if [ "${1:-}" = "--ids" ]; then
  mode=ids
  shift
fi
config=${1:-"$(cd "$(dirname "$0")/.." && pwd)/assets/config/config.ini"}

root=${PX740_DEVICE_ROOT:-}
[ "${root:0:1}" = "/" ] || root=""
while [ "${root%/}" != "$root" ]; do root=${root%/}; done
sys=$root/sys
dev=$root/dev

# Builtins only where it can be: a desktop has a dozen nodes, and each
# process started per node counts.

# value=<the value of KEY in a uevent file>: the first line that starts with KEY=.
uevent_value() {
  local line
  value=""
  [ -r "$1" ] || return 0
  while IFS= read -r line || [ -n "$line" ]; do
    if [ "${line#"$2="}" != "$line" ]; then
      value=${line#"$2="}
      return 0
    fi
  done <"$1"
  return 0
}

# number=<a number attribute (base 16 or 10), blanks dropped>; empty when it
# does not parse.
number_attribute() {
  local text=""
  number=""
  [ -r "$1" ] && read -r text <"$1" || true
  text=${text//[[:space:]]/}
  if [ "$2" = 16 ]; then
    text=${text#0x}
    [[ $text =~ ^[0-9A-Fa-f]{1,8}$ ]] && number=$((16#$text))
  else
    [[ $text =~ ^[0-9]{1,9}$ ]] && number=$((10#$text))
  fi
  return 0
}

# The top-level collections of a report descriptor on standard input: their
# count, then "page usage" per collection (decimal); "bad" for a descriptor
# the programs' reader refuses.
collections_of() {
  od -An -v -tu1 | awk '
    { for (i = 1; i <= NF; i++) b[n++] = $i }
    function bad() { print "bad"; failed = 1; exit }
    END {
      if (failed) exit
      pos = 0; depth = 0; nc = 0; have = 0; page = 0; rsize = 0; rcount = 0; rid = 0; np = 0
      while (pos < n) {
        p = b[pos]
        if (p == 254) {  # long item
          if (pos + 3 > n || pos + 3 + b[pos + 1] > n) bad()
          pos += 3 + b[pos + 1]
          continue
        }
        size = p % 4; if (size == 3) size = 4
        type = int(p / 4) % 4; tag = int(p / 16)
        if (pos + 1 + size > n) bad()
        v = 0
        for (i = 0; i < size; i++) v += b[pos + 1 + i] * (256 ^ i)
        pos += 1 + size
        if (type == 1) {
          if (tag == 0) page = v % 65536
          else if (tag == 7) rsize = v
          else if (tag == 9) rcount = v
          else if (tag == 8) { if (v == 0 || v > 255) bad(); rid = v }
          else if (tag == 10) {
            if (np >= 64) bad()
            sp[np] = page; ss[np] = rsize; sc[np] = rcount; si[np] = rid; np++
          } else if (tag == 11) {
            if (np == 0) bad()
            np--; page = sp[np]; rsize = ss[np]; rcount = sc[np]; rid = si[np]
          }
          continue
        }
        if (type == 2) {
          if (tag == 0 && !have) { have = 1; u = (size == 4) ? v : page * 65536 + v % 65536 }
          continue
        }
        if (type != 0) continue
        if (tag == 10) {
          if (depth == 0) {
            cu = have ? u : page * 65536
            cp[nc] = int(cu / 65536); cg[nc] = cu % 65536; nc++
          }
          if (++depth > 64) bad()
        } else if (tag == 12) {
          if (depth == 0) bad()
          depth--
        } else if (tag == 8 || tag == 9 || tag == 11) {
          if (depth > 0) {
            k = (nc - 1) SUBSEP tag SUBSEP rid
            bits[k] += rsize * rcount
            if (bits[k] > 8 * 65534) bad()
          }
        }
        have = 0
      }
      if (depth != 0) bad()
      print nc
      for (i = 0; i < nc; i++) print cp[i], cg[i]
    }'
}

# The include list of config.ini: [IncludeHIDDeviceList] id1, id2, ... up to
# the first missing or empty one, read as the programs read the file (first
# section and first key of a name win, names without case, blanks and one
# pair of quotes around a value dropped).
include_list() {
  [ -r "$1" ] || return 0
  local text
  if [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' ')" = "fffe" ]; then
    text=$(tail -c +3 "$1" | iconv -f UTF-16LE -t UTF-8 2>/dev/null || true)
  else
    text=$(sed -e '1s/^\xEF\xBB\xBF//' "$1")
  fi
  printf '%s\n' "$text" | tr '\r' '\n' | awk '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    { line = trim($0) }
    line == "" || substr(line, 1, 1) == ";" { next }
    substr(line, 1, 1) == "[" {
      close_at = index(line, "]")
      inside = 0
      if (!close_at) next
      name = tolower(trim(substr(line, 2, close_at - 2)))
      if (name in sections) next
      sections[name] = 1
      inside = (name == "includehiddevicelist")
      next
    }
    inside && index(line, "=") {
      key = tolower(trim(substr(line, 1, index(line, "=") - 1)))
      if (key == "" || (key in value)) next
      v = trim(substr(line, index(line, "=") + 1))
      q = substr(v, 1, 1)
      if (length(v) >= 2 && (q == "\"" || q == "'\''") && substr(v, length(v), 1) == q) v = substr(v, 2, length(v) - 2)
      value[key] = v
    }
    END {
      for (i = 1; i <= 101; i++) {
        k = "id" i
        if (!(k in value) || value[k] == "") break
        print value[k]
      }
    }'
}

mapfile -t include < <(include_list "$config")
listed_in_config() {  # ids... ; prints the first config id that names one of them
  local id wanted
  [ ${#include[@]} -eq 0 ] && { echo "(any: the list is empty)"; return 0; }
  for wanted in "${include[@]}"; do
    for id in "$@"; do
      if [ "${id^^}" = "${wanted^^}" ]; then echo "$wanted"; return 0; fi
    done
  done
  return 0
}

# The nodes in node-number order.
nodes=()
if [ -d "$sys/class/hidraw" ]; then
  while read -r _ name; do nodes+=("$name"); done < <(
    for link in "$sys"/class/hidraw/hidraw*; do
      [ -e "$link" ] || continue
      name=${link##*/}
      number=${name#hidraw}
      [[ $number =~ ^[0-9]+$ ]] || number=-1
      echo "$number $name"
    done | sort -n -k1,1)
fi

found=()
for name in "${nodes[@]}"; do
  node=$(readlink -f "$sys/class/hidraw/$name" 2>/dev/null) || continue
  [ -d "$node" ] || continue
  hid=${node%/*}
  hid=${hid%/*}
  uevent_value "$node/uevent" DEVNAME
  devname=$value
  if [ -z "$devname" ] || [[ $devname == *..* ]]; then devname=$name; fi
  path=$dev/$devname

  # The HID device: bus, vendor and product, and its report descriptor.
  problem=""
  uevent_value "$hid/uevent" HID_ID
  IFS=: read -r -a hid_id <<<"$value"
  if [ ${#hid_id[@]} -ne 3 ] || ! [[ ${hid_id[0]} =~ ^[0-9A-Fa-f]{1,8}$ && ${hid_id[1]} =~ ^[0-9A-Fa-f]{1,8}$ && ${hid_id[2]} =~ ^[0-9A-Fa-f]{1,8}$ ]]; then
    problem="not a HID device the programs know (no HID_ID)"
  elif [ ! -r "$hid/report_descriptor" ]; then
    problem="its report descriptor cannot be read"
  fi
  parsed=bad
  [ -z "$problem" ] && parsed=$(head -c 4096 "$hid/report_descriptor" | collections_of)
  if [ -z "$problem" ] && [ "$parsed" = bad ]; then problem="its report descriptor cannot be parsed"; fi
  if [ -n "$problem" ]; then
    [ "$mode" = text ] && printf '%s\n  not listed by the programs: %s\n' "$path" "$problem"
    continue
  fi
  bus=$((16#${hid_id[0]}))
  vid=$(( 16#${hid_id[1]} % 65536 ))
  pid=$(( 16#${hid_id[2]} % 65536 ))

  # USB: the interface number, the revision and the number of interfaces.
  number="" revision="" single=0
  if [ "$bus" -eq 3 ]; then
    usb_itf=${hid%/*}
    usb_dev=${usb_itf%/*}
    number_attribute "$usb_dev/bcdDevice" 16
    revision=$number
    number_attribute "$usb_dev/bNumInterfaces" 10
    [ "${number:-0}" = 1 ] && single=1
    number_attribute "$usb_itf/bInterfaceNumber" 16
    if [ -z "$number" ] || [ -z "$revision" ] || [ "$number" -gt 255 ] || [ "$revision" -gt 65535 ]; then
      number="" revision=""
    fi
  fi

  mapfile -t lines <<<"$parsed"
  count=${lines[0]}
  if [ "$mode" = text ]; then
    uevent_value "$hid/uevent" HID_NAME
    printf '%s  %s\n' "$path" "$value"
  fi
  for ((i = 0; i < count; i++)); do
    read -r page usage <<<"${lines[i + 1]}"
    col="" entry=$path
    if [ "$count" -gt 1 ]; then
      printf -v col '&Col%02d' $((i + 1))
      printf -v entry '%s#col%02d' "$path" $((i + 1))
    fi
    printf -v base 'HID\\VID_%04X&PID_%04X' "$vid" "$pid"
    if [ -z "$number" ]; then
      ids=("$base$col")
    else
      printf -v mi '&MI_%02X' "$number"
      printf -v rev '&REV_%04X' "$revision"
      ids=("$base$rev$mi$col" "$base$mi$col")
      [ "$single" = 1 ] && ids+=("$base")
    fi
    if [ "$mode" = ids ]; then
      (IFS=$'\t'; printf '%s\t%04X\t%04X\t%s\n' "$entry" "$page" "$usage" "${ids[*]}")
      continue
    fi
    mark=""
    if [ "$page" -eq 65440 ] && [ "$usage" -eq 1 ]; then
      mark="  <- the mouse's collection"
      found+=("$path|${ids[1]:-${ids[0]}}")
    fi
    printf '  collection %d: usage page 0x%04X, usage 0x%04X%s\n' $((i + 1)) "$page" "$usage" "$mark"
    printf '    %s\n' "${ids[@]}"
    listed=$(listed_in_config "${ids[@]}")
    printf '    listed in config.ini: %s\n' "${listed:-no}"
  done
  if [ "$mode" = text ]; then
    if [ -e "$path" ]; then
      if [ -r "$path" ] && [ -w "$path" ]; then
        echo "  you may open it: yes"
      else
        echo "  you may open it: no ($(stat -c '%U:%G, mode %a' "$path" 2>/dev/null || echo 'no access'))"
      fi
    else
      echo "  you may open it: no ($path does not exist)"
    fi
  fi
done

[ "$mode" = ids ] && exit 0
echo
if [ ${#nodes[@]} -eq 0 ]; then
  echo "No hidraw node at all: is the mouse plugged in, and is the hidraw driver loaded?"
elif [ ${#found[@]} -eq 0 ]; then
  echo "No node carries the mouse's collection (usage page 0xFFA0, usage 1)."
else
  for f in "${found[@]}"; do
    echo "The mouse's collection is on ${f%%|*}. In config.ini, under [IncludeHIDDeviceList]:"
    echo "    id1=${f#*|}"
  done
fi
