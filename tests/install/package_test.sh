#!/usr/bin/env bash
# Builds the Debian package, installs it into a scratch root with dpkg -x, and
# runs the installed kvo on the example host that the package carries.
set -euo pipefail
build=$1
source "$(dirname "$0")/check_host.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" \
    || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/package/kvo_*.deb)
dpkg-deb --field "$deb" Package | grep -qx kvo
dpkg-deb --field "$deb" Depends | grep -q libc6
dpkg -x "$deb" "$work/root"
root=$work/root/usr
for file in bin/kvo share/man/man1/kvo.1 share/doc/kvo/README.md \
            share/doc/kvo/examples/host/KVO.Cfg share/doc/kvo/examples/systemd/kvo.service \
            share/doc/kvo/examples/systemd/kvo.timer share/doc/kvo/examples/cron/kvo; do
    [ -e "$root/$file" ] || { echo "package lacks $file"; exit 1; }
done
run_example_host "$root/bin/kvo" "$root/share/doc/kvo/examples" "$work"
echo "installed kvo ran the example host"
