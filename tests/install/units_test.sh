#!/usr/bin/env bash
# systemd-analyze verify accepts the example units (with the host's paths
# pointed at a scratch host and the built binary). Skipped without systemd.
set -euo pipefail
kvo=$1 examples=$2
command -v systemd-analyze >/dev/null || { echo "no systemd-analyze: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bbs"
sed -e "s|/usr/bin/kvo|$kvo|" -e "s|/srv/bbs|$work/bbs|g" -e "s|^User=.*|User=root|" \
    -e "s|^Group=.*|Group=root|" "$examples/systemd/kvo.service" >"$work/kvo.service"
cp "$examples/systemd/kvo.timer" "$work/kvo.timer"
output=$(cd "$work" && SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no \
    "$work/kvo.service" "$work/kvo.timer" 2>&1) || { echo "$output"; exit 1; }
# Complaints about the machine itself (no running systemd) are not the units'.
problems=$(echo "$output" | grep -i "kvo\." || true)
[ -z "$problems" ] || { echo "$problems"; exit 1; }
echo "units verified"
