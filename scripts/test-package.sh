#!/usr/bin/env bash
# Proves the Debian package on a clean Debian 12: makes the package, builds a minimal
# Debian 12 with debootstrap in a scratch folder (from the mirror this machine uses), installs
# the package there with `apt-get install ./twinsift_*.deb`, which must bring every dependency
# itself, and then, inside that system:
#   - twinsift-search searches a sample tree and finds its one group of duplicates;
#   - twinsift starts under a virtual X server (Xvfb), from the menu's command line, shows its
#     window, and has made its working folder under the user's data folder.
# Needs root (debootstrap, chroot, mounts) and a few minutes. Leaves nothing behind.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "test-package.sh needs root" >&2; exit 1; }
bash "$top/scripts/package.sh" >/dev/null
deb=$(ls "$top"/build/twinsift_*.deb | head -n 1)
bash "$top/scripts/deps.sh" debootstrap

mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
mirror=${mirror:-http://deb.debian.org/debian}
root=$(mktemp -d /tmp/twinsift-clean.XXXXXX)
chmod 755 "$root" # the system's own root folder, readable by its users (apt's _apt)
cleanup() {
    for m in dev/pts dev proc; do umount -l "$root/$m" 2>/dev/null || true; done
    rm -rf "$root"
}
trap cleanup EXIT

echo "== debootstrap bookworm (minbase) into $root from $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp "$deb" "$root/tmp/"

echo "== apt-get install ./$(basename "$deb") on the clean system"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    sh -c "apt-get update -qq && apt-get install -y -qq /tmp/$(basename "$deb") >/dev/null"
# Only for this test: a virtual X server and a tool that lists its windows.
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    sh -c "apt-get install -y -qq --no-install-recommends xvfb x11-utils >/dev/null"

echo "== the installed programs"
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root sh -ec '
    mkdir -p /root/sample/a /root/sample/b /root/run
    echo same > /root/sample/a/x.txt; echo same > /root/sample/b/y.txt; echo other > /root/sample/b/z.txt
    cd /root/run
    printf "[FindPath]\nCount=1\nPath0=/root/sample\n" > twinsift.cfg
    twinsift-search > out.txt
    grep -q "/root/sample/a/x.txt" out.txt && grep -q "/root/sample/b/y.txt" out.txt
    ! grep -q "z.txt" out.txt
    test -s twinsift.db
    echo "twinsift-search: found the group, wrote twinsift.db"

    # A display number that is free: Xvfb picks it and writes it to fd 3.
    Xvfb -displayfd 3 -screen 0 1280x800x24 3>/root/display >/root/xvfb.log 2>&1 &
    xvfb=$!
    trap "kill $xvfb 2>/dev/null" EXIT
    for i in $(seq 1 50); do [ -s /root/display ] && break; sleep 0.1; done
    export DISPLAY=:$(cat /root/display) LANG=C.UTF-8
    twinsift --data-folder >/root/app.log 2>&1 &
    app=$!
    for i in $(seq 1 50); do
        xwininfo -root -tree 2>/dev/null | grep -q "Kelvra" && break
        sleep 0.2
    done
    xwininfo -root -tree | grep "Kelvra" || { cat /root/app.log /root/xvfb.log; exit 1; }
    test -d /root/.local/share/twinsift
    kill $app
    echo "twinsift: window shown under Xvfb; data folder /root/.local/share/twinsift made"
'
test -f "$root/usr/share/applications/com.kelvra.twinsift.desktop"
test -f "$root/usr/share/icons/hicolor/256x256/apps/com.kelvra.twinsift.png"
test -f "$root/usr/share/qt6/translations/qtbase_zh_CN.qm"
echo "== the package installed on a clean Debian 12 with its dependencies, and runs"
