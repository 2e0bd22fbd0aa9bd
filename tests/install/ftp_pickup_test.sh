#!/usr/bin/env bash
# A real pickup: vsftpd serves the example host's node directories on
# 127.0.0.1, KVO runs, and curl lists and fetches each node's bundle and
# packet, which must be byte for byte the host's original mail. Skipped when
# vsftpd or curl is missing (.ci/run installs both).
set -euo pipefail
kvo=$1 examples=$2
source "$(dirname "$0")/check_host.sh"
source "$(dirname "$0")/ftp_server.sh"
vsftpd=$(command -v vsftpd || echo /usr/sbin/vsftpd)
[ -x "$vsftpd" ] && command -v curl >/dev/null || { echo "no vsftpd or curl: skipped"; exit 77; }
[ "$(id -u)" = 0 ] || { echo "vsftpd needs root here: skipped"; exit 77; }

work=$(mktemp -d)
chmod 755 "$work"
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
run_example_host "$kvo" "$examples" "$work"
chmod -R a+rX "$work/host/Morlo/Nodes"

start_ftp_server "$work/host/Morlo/Nodes" "$work"

fetch() { curl -s --fail --max-time 10 "ftp://127.0.0.1:$port/$1" -o "$2"; }
for node in 1.200.5:N200-5 2.5020.2:N5020-2; do
    address=${node%%:*} directory=${node#*:}
    listing=$(curl -s --fail --max-time 10 --list-only "ftp://127.0.0.1:$port/$directory/")
    bundle=$(echo "$listing" | tr -d '\r' | grep -E '^[0-9a-f]{8}\.[A-Z]{2}0$')
    packet=$(echo "$listing" | tr -d '\r' | grep -E '^[0-9]{8}\.PKT$')
    fetch "$directory/$bundle" "$work/bundle"
    fetch "$directory/$packet" "$work/packet"
    cmp "$examples/host/Morlo/Outbound/a.$address" "$work/bundle"
    cmp "$examples/host/Morlo/Outbound/t.$address" "$work/packet"
    echo "$address fetched $bundle and $packet intact over FTP"
done
