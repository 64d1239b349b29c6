#!/usr/bin/env bash
# Builds the Debian package and checks it as a new user of Debian 12 meets it:
# in a fresh Debian 12 system (made with mmdebstrap into a temporary folder),
# `apt install ./readvirko_*.deb`, then the programs, the desktop entry, the
# metainfo, the file type of an .IDX file, its default application, the
# manual page and the Python module. It downloads a small Debian system and the package's
# dependencies (some minutes), so it is run by hand, not by scripts/test.sh.
#
#   scripts/package-check.sh [--keep]     (as root; --keep leaves the system for a look)
set -euo pipefail
cd "$(dirname "$0")/.."
keep=0
[ "${1:-}" = "--keep" ] && keep=1
if [ "$(id -u)" -ne 0 ]; then
  echo "package-check.sh: run it as root: it makes a chroot and mounts /proc in it" >&2
  exit 2
fi

scripts/setup.sh
command -v mmdebstrap >/dev/null 2>&1 || DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends mmdebstrap

# A build of its own, without tests and benchmarks, for the package alone.
scripts/build.sh build-package -DVIRKO_BUILD_TESTS=OFF -DVIRKO_BUILD_BENCH=OFF
rm -f build-package/readvirko_*.deb
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls build-package/readvirko_*_*.deb)
echo "== built $deb"
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends

# The Debian mirror apt is configured with (deb822 or one-line sources).
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/* 2>/dev/null | grep -E '^(URIs:|deb )' |
         grep -oE 'https?://[^ ]*/debian/?( |$)' | grep -v security | head -n1 | tr -d ' ' || true)
mirror=${mirror:-http://deb.debian.org/debian}

root=$(mktemp -d /tmp/virko-package-check.XXXXXX)
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  umount "$root/dev" 2>/dev/null || true
  if [ $keep -eq 0 ]; then rm -rf --one-file-system "$root"; else echo "== the system is kept in $root"; fi
}
trap cleanup EXIT

echo "== a fresh Debian 12 in $root from $mirror"
# The tools of the checks come first, as a desktop has them: xdg-utils with its
# MIME lookup, desktop-file-utils and shared-mime-info, whose triggers index
# what the package installs.
mmdebstrap --quiet --variant=apt \
  --include=xdg-utils,libfile-mimeinfo-perl,desktop-file-utils,shared-mime-info,appstream,man-db \
  bookworm "$root" "$mirror"
cp "$deb" "$root/tmp/"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"

status=0
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive /bin/bash -s <<'EOF' || status=$?
set -uo pipefail
apt-get update -qq
cd /tmp
echo "== apt install ./readvirko_*.deb"
apt install -y ./readvirko_*.deb 2>&1 | grep -E '^(Setting up|E:|W: [^D])' | tail -n 40
[ "${PIPESTATUS[0]}" -eq 0 ] || { echo "FAIL apt install"; exit 1; }

failed=0
check() {  # check NAME EXPECTED COMMAND...: the command's output must hold EXPECTED
  local name=$1 expect=$2 out
  shift 2
  out=$("$@" 2>&1)
  local status=$?
  if [ $status -eq 0 ] && grep -qF -- "$expect" <<<"$out"; then
    echo "ok   $name: $( (grep -F -m1 -- "$expect" <<<"$out" | grep . || grep -m1 . <<<"$out") | cut -c1-110)"
  else
    echo "FAIL $name (status $status):"; sed 's/^/     /' <<<"$out"; failed=1
  fi
}
id=io.github.readvirko.ReadVIRKO
type=application/x-readvirko-index
mkdir -p /tmp/data
printf '\0\0\0\0' >/tmp/data/Set00001.IDX; : >/tmp/data/Set00001.DAT   # an empty collection
cp /tmp/data/Set00001.IDX /tmp/data/lower.idx

check "ReadVIRKO --version" "ReadVIRKO " ReadVIRKO --version
check "virkotool --version" "virkotool " virkotool --version
check "no library missing" "" bash -c '! ldd /usr/bin/ReadVIRKO /usr/bin/virkotool | grep "not found"'
check "virkotool info (GBK converter, libraries)" '"entryCount": 0' virkotool info /tmp/data/Set00001.IDX
check "desktop-file-validate" "" desktop-file-validate /usr/share/applications/$id.desktop
check "appstreamcli validate --no-net" "Validation was successful" \
  appstreamcli validate --no-net /usr/share/metainfo/$id.metainfo.xml
check "xdg-mime query filetype Set00001.IDX" "$type" xdg-mime query filetype /tmp/data/Set00001.IDX
check "xdg-mime query filetype lower.idx" "$type" xdg-mime query filetype /tmp/data/lower.idx
check "xdg-mime query default $type" "$id.desktop" xdg-mime query default $type
check "man virkotool" "virkotool validate" bash -c 'man -P cat virkotool | head -n 40'
check "man ReadVIRKO" "ReadVIRKO" bash -c 'man -P cat ReadVIRKO | head -n 12'
check "icon in hicolor" "$id.png" ls /usr/share/icons/hicolor/48x48/apps/
check "recommended model installed" "handwriting-zh_CN.model" ls /usr/share/tegaki/models/zinnia/
check "licence" "MIT License" head -n1 /usr/share/doc/readvirko/copyright
check "python3 -c 'import readvirko'" "/usr/lib/python3/dist-packages/readvirko/__init__.py 0" \
  python3 -c 'import readvirko, sys; print(readvirko.__file__, len(readvirko.open(sys.argv[1])))' /tmp/data/Set00001.IDX
echo "== man -P cat virkotool | head"
man -P cat virkotool 2>/dev/null | head -n 12
exit $failed
EOF
[ $status -eq 0 ] && echo "== package check passed" || echo "== package check FAILED"
exit $status
