#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian where that is installed,
# unpacks it into a scratch root with dpkg -x, and runs the installed kvo on
# the example host that the package carries.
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
dpkg-deb --field "$deb" Maintainer | grep -q '<.*@.*>'
[ "$(dpkg-deb --field "$deb" Description | wc -l)" -gt 2 ] || { echo "no extended description"; exit 1; }
if command -v lintian >/dev/null; then
    # Tags below warning (info, pedantic) are advice; errors and warnings fail.
    lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 \
        || { cat "$work/lintian.log"; exit 1; }
    echo "lintian: no error, no warning"
else
    echo "no lintian: package not linted"
fi
dpkg -x "$deb" "$work/root"
root=$work/root/usr
for file in bin/kvo share/man/man1/kvo.1.gz share/doc/kvo/README.md share/doc/kvo/doc/usage.md \
            share/doc/kvo/copyright \
            share/doc/kvo/changelog.gz \
            share/doc/kvo/examples/host/KVO.Cfg share/doc/kvo/examples/systemd/kvo.service \
            share/doc/kvo/examples/systemd/kvo.timer share/doc/kvo/examples/cron/kvo; do
    [ -e "$root/$file" ] || { echo "package lacks $file"; exit 1; }
done
[ ! -e "$root/share/doc/kvo/examples/windows" ] || { echo "package holds the Windows task"; exit 1; }
cmp -s "$(dirname "$0")/../../LICENSE" "$root/share/doc/kvo/copyright" \
    || { echo "copyright is not LICENSE"; exit 1; }
! readelf --section-headers "$root/bin/kvo" | grep -q '\.symtab' || { echo "kvo not stripped"; exit 1; }
run_example_host "$root/bin/kvo" "$root/share/doc/kvo/examples" "$work"
echo "installed kvo ran the example host"
