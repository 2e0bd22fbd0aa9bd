#!/usr/bin/env bash
# A real pickup: vsftpd serves the example host's node directories on
# 127.0.0.1, KVO runs, and curl lists and fetches each node's bundle and
# packet, which must be byte for byte the host's original mail. Skipped when
# vsftpd or curl is missing (.ci/run installs both).
set -euo pipefail
kvo=$1 examples=$2
source "$(dirname "$0")/check_host.sh"
vsftpd=$(command -v vsftpd || echo /usr/sbin/vsftpd)
[ -x "$vsftpd" ] && command -v curl >/dev/null || { echo "no vsftpd or curl: skipped"; exit 77; }
[ "$(id -u)" = 0 ] || { echo "vsftpd needs root here: skipped"; exit 77; }

work=$(mktemp -d)
chmod 755 "$work"
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
run_example_host "$kvo" "$examples" "$work"
chmod -R a+rX "$work/host/Morlo/Nodes"

mkdir -p "$work/empty"
for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 20000))
    cat >"$work/vsftpd.conf" <<CONF
listen=YES
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=YES
no_anon_password=YES
anon_root=$work/host/Morlo/Nodes
local_enable=NO
write_enable=NO
pasv_enable=YES
pasv_address=127.0.0.1
pasv_min_port=$((port + 1))
pasv_max_port=$((port + 20))
secure_chroot_dir=$work/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
xferlog_enable=NO
CONF
    "$vsftpd" "$work/vsftpd.conf" >"$work/vsftpd.log" 2>&1 &
    server=$!
    for wait in $(seq 50); do
        curl -s --max-time 2 "ftp://127.0.0.1:$port/" >/dev/null 2>&1 && break 2
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1
    done
    kill "$server" 2>/dev/null || true
    server=
done
[ -n "$server" ] || { echo "vsftpd did not start"; cat "$work/vsftpd.log"; exit 1; }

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
