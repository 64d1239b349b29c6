#!/usr/bin/env bash
# Builds the Debian package and checks it as a new user of Debian 12 meets it:
# in a fresh Debian 12 system (made with mmdebstrap into a temporary folder),
# `apt install ./readvirko_*.deb`, then the programs, the desktop entry, the
# metainfo, the file type of an .IDX file, its default application, the
# manual page and the Python module; the program started from its desktop
# entry and by xdg-open on an .IDX file under Xvfb, lintian on the package, and
# that removing and purging it leaves none of its files. It downloads a small
# Debian system and the package's dependencies (some minutes), so it is run by
# hand, not by scripts/test.sh.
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
scripts/build.sh build-package -DVIRKO_BUILD_TESTS=OFF -DVIRKO_BUILD_BENCH=OFF -DVIRKO_DEBIAN_BUILDFLAGS=ON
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
# what the package installs; then an X server without a screen, a launcher of
# desktop entries, a window finder and lintian.
mmdebstrap --quiet --variant=apt \
  --include=xdg-utils,libfile-mimeinfo-perl,desktop-file-utils,shared-mime-info,appstream,man-db,xvfb,xauth,dex,xdotool,lintian \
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
# Every file of the system but the scratch and the caches, to compare after the purge.
listing() {
  find / -xdev \( -path /proc -o -path /dev -o -path /sys -o -path /tmp -o -path /root -o -path /run \
    -o -path /var/cache -o -path /var/log -o -path /var/lib/apt/lists \) -prune -o -print | sort
}
listing >/tmp/files-before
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

echo "== the desktop: Xvfb :7, the entry started as a menu starts it, xdg-open of an .IDX"
export DISPLAY=:7 HOME=/tmp/user XDG_RUNTIME_DIR=/tmp/user/run
mkdir -p /tmp/user/run && chmod 700 /tmp/user/run
Xvfb :7 -screen 0 1280x800x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
xvfb=$!
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.2; done
shown() {  # shown NAME: the main window of a ReadVIRKO started by the command after NAME
  local name=$1 wid pid
  shift
  (cd /tmp/user && "$@" >/tmp/started.log 2>&1 &)
  wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^ReadVIRKO_V' 2>/dev/null | head -n1)
  if [ -z "$wid" ]; then
    echo "FAIL $name: no window of ReadVIRKO shown"; sed 's/^/     /' /tmp/started.log; failed=1; return 1
  fi
  pid=$(xdotool getwindowpid "$wid")
  echo "ok   $name: window $wid ($(xdotool getwindowname "$wid")), process $pid: $(tr '\0' ' ' </proc/$pid/cmdline)"
  shownpid=$pid
}
if shown "the desktop entry, no file" dex /usr/share/applications/$id.desktop; then
  kill "$shownpid"
  for _ in $(seq 50); do kill -0 "$shownpid" 2>/dev/null || break; sleep 0.1; done
fi
if shown "xdg-open Set00001.IDX" xdg-open /tmp/data/Set00001.IDX; then
  # The window holds the index it opened (its lock is on that file).
  check "the collection open in the window" "/tmp/data/Set00001.IDX" bash -c "ls -l /proc/$shownpid/fd"
  kill "$shownpid"
fi
kill "$xvfb" 2>/dev/null
export HOME=/root

echo "== lintian"
check "lintian: no error or warning" "" lintian --fail-on error,warning /tmp/readvirko_*.deb
lintian --info --display-level '>=info' /tmp/readvirko_*.deb 2>&1 | sed 's/^/     /' | head -n 30

echo "== apt remove, apt purge"
dpkg -L readvirko | while read -r f; do [ -d "$f" ] || echo "$f"; done >/tmp/package-files
apt-get remove -y -qq readvirko >/dev/null 2>&1 || { echo "FAIL apt remove"; failed=1; }
left=$(while read -r f; do [ -e "$f" ] && echo "$f"; done </tmp/package-files)
[ -z "$left" ] && echo "ok   removed: none of its files left" || { echo "FAIL removed: left $left"; failed=1; }
# Once removed apt knows no package of that name (it came from a file): installed
# again, then purged as a user would purge it.
apt-get install -y -qq /tmp/readvirko_*.deb >/dev/null 2>&1 || { echo "FAIL apt install again"; failed=1; }
apt-get purge -y -qq readvirko >/dev/null 2>&1 || { echo "FAIL apt purge"; failed=1; }
check "purged: dpkg knows it no more" "not installed" bash -c 'dpkg-query -W -f="\${db:Status-Status}\n" readvirko 2>&1 | sed "s/^\$/not installed/; s/.*no packages found.*/not installed/"'
left=$(while read -r f; do [ -e "$f" ] && echo "$f"; done </tmp/package-files)
listing >/tmp/files-after
new=$(comm -13 /tmp/files-before /tmp/files-after | grep -iE 'readvirko|virkotool' || true)
if [ -z "$left$new" ]; then
  echo "ok   purged: none of its $(wc -l </tmp/package-files) files left, no new file naming it"
else
  echo "FAIL purged: left behind:"; printf '%s\n' $left $new | sed 's/^/     /'; failed=1
fi
exit $failed
EOF
[ $status -eq 0 ] && echo "== package check passed" || echo "== package check FAILED"
exit $status
