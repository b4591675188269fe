#!/usr/bin/env bash
# prepare-cache.sh finds Debian's module tools (depmod, modprobe in
# /usr/sbin) with a normal user's PATH, which leaves the sbin folders out.
# apt stands in for the archive here and knows no kernel, so the script
# stops right after its check of the tools, with that reason.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/px740-prepare-cache-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir "$work/apt"
printf '#!/bin/sh\nexit 0\n' >"$work/apt/apt-cache"
printf '#!/bin/sh\nexit 1\n' >"$work/apt/apt-get"
chmod +x "$work/apt/apt-cache" "$work/apt/apt-get"

out=$(PATH="$work/apt:/usr/local/bin:/usr/bin:/bin" PX_KERNEL_ROAD_CACHE="$work/cache" bash "$here/prepare-cache.sh" 2>&1)
rc=$?
echo "$out"
if [[ $rc -ne 1 || "$out" != *"apt knows no linux-image-amd64"* ]]; then
  echo "FAILED: with a user's PATH the script did not get past its check of the tools (exit $rc)"
  exit 1
fi
