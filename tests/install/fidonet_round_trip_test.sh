#!/usr/bin/env bash
# A real FidoNet round trip. The host's tosser (crashmail) tosses echomail
# from its uplink and netmail, and packs bundles for two nodes and their
# netmail; the host hands them to KVO as its outbound files; KVO places them
# in the node directories; vsftpd serves those on 127.0.0.1, and each node
# fetches with curl what its transfer list names, deleting what it fetched;
# then each node's own crashmail tosses its inbound. Every message must
# arrive exactly once, in its area, byte for byte, and nothing as bad.
# A second case places 40 bundles for one node in one day: 39 take the names
# 0-9, A-Z, ^, _ and ~, the 40th waits until the node has fetched and tossed
# them, and the node's tosser takes every one.
# Skipped, with the reason, where a tool is missing (.ci/run installs them)
# or without root (vsftpd).
set -euo pipefail
kvo=$1
for tool in crashmail crashwrite zip unzip curl; do
    command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
vsftpd=$(command -v vsftpd || echo /usr/sbin/vsftpd)
[ -x "$vsftpd" ] || { echo "no vsftpd: skipped"; exit 77; }
[ "$(id -u)" = 0 ] || { echo "vsftpd needs root here: skipped"; exit 77; }
source "$(dirname "$0")/ftp_server.sh"
export LC_ALL=C

work=$(mktemp -d)
chmod 755 "$work"
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
fail() {
    echo "$*"
    exit 1
}

# Local noon, whatever the machine's clock says, so that no run of a case
# crosses midnight and all bundles of a day carry one day code.
hour=$((10#$(date -u +%H)))
offset=$((hour - 12))
export TZ="KVO${offset}"
day=$(date +%a | tr a-z A-Z | cut -c1-2)

# A crashmail configuration: tosser DIR AKA, then NODE, AREA and other lines.
tosser() {
    local dir=$1 aka=$2
    shift 2
    mkdir -p "$dir"/{inbound,outbound,temp,createpkt,packets,write,msg}
    {
        echo "SYSOP \"Sysop of $aka\""
        echo "LOGFILE \"$dir/crashmail.log\""
        echo "LOGLEVEL 3"
        echo "DUPEFILE \"$dir/dupes\" 10000"
        echo "DUPEMODE BAD"
        echo "INBOUND \"$dir/inbound\""
        echo "OUTBOUND \"$dir/outbound\""
        echo "TEMPDIR \"$dir/temp\""
        echo "CREATEPKTDIR \"$dir/createpkt\""
        echo "PACKETDIR \"$dir/packets\""
        echo "STATSFILE \"$dir/stats\""
        echo 'PACKER "ZIP" "/usr/bin/zip -j -q %a %f" "/usr/bin/unzip -j -qq -o %a" "PK"'
        echo "AKA $aka"
        echo 'DOMAIN "FidoNet"'
        echo "NETMAIL \"NETMAIL\" $aka MSG \"$dir/msg/NETMAIL\""
        echo "AREA \"BAD\" $aka MSG \"$dir/msg/BAD\""
        printf '%s\n' "$@"
    } >"$dir/crashmail.prefs"
}
areas=(KVO.TEST KVO.CHAT)
# The host 1:100/10 is fed by its uplink 1:100/1 and feeds two nodes; the
# flood area goes to 1:200/5 alone.
tosser "$work/tosser" 1:100/10 'NODE 1:100/1 "ZIP" ""' 'NODE 1:200/5 "ZIP" ""' \
    'NODE 1:200/6 "ZIP" ""' 'ROUTE "1:200/5" "1:200/5" 1:100/10' \
    'ROUTE "1:200/6" "1:200/6" 1:100/10' \
    "AREA \"KVO.TEST\" 1:100/10 MSG \"$work/tosser/msg/KVO.TEST\"" 'EXPORT %1:100/1 1:200/5 1:200/6' \
    "AREA \"KVO.CHAT\" 1:100/10 MSG \"$work/tosser/msg/KVO.CHAT\"" 'EXPORT %1:100/1 1:200/5 1:200/6' \
    "AREA \"KVO.FLOOD\" 1:100/10 MSG \"$work/tosser/msg/KVO.FLOOD\"" 'EXPORT %1:100/1 1:200/5'
for node in 5 6; do
    lines=('NODE 1:100/10 "ZIP" ""')
    for area in "${areas[@]}" KVO.FLOOD; do
        lines+=("AREA \"$area\" 1:200/$node MSG \"$work/node$node/msg/$area\"" 'EXPORT %1:100/10')
    done
    tosser "$work/node$node" "1:200/$node" "${lines[@]}"
done

# KVO's host: the outbound area and the node directories, readable and, for
# the nodes' deletes, writable by the FTP server's anonymous user.
host=$work/host
mkdir -p "$host/Morlo/Outbound" "$host/Morlo/System" "$host/Morlo/Nodes/N200-5" \
    "$host/Morlo/Nodes/N200-6"
chmod 777 "$host/Morlo/Nodes/N200-5" "$host/Morlo/Nodes/N200-6"
printf '1:100/10\r\n' >"$host/Morlo/System/Addresses"
printf '%s\r\n' '\Morlo\Outbound\' '\Morlo\Nodes\' 1.200.5 'N200-5\' 1.200.6 'N200-6\' \
    >"$host/KVO.Cfg"
run_kvo() {
    (cd "$host" && KVO_ROOT="$host" "$kvo") >"$work/kvo.out" 2>"$work/kvo.err"
}

# A message whose text is unique and holds more than plain letters: a tab,
# CP437 bytes, punctuation. Its packet is left in the tosser's write
# directory: crashwrite numbers its packets and their MSGIDs from the clock's
# second and the packets there, so every message of the test is written
# before the first toss, and each gets an MSGID of its own. The packet's name
# is in $work/packet-of/<name>.
serial=0
write_message() {
    local kind=$1 area=$2 to=$3 name=$4
    serial=$((serial + 1))
    local before
    before=$(ls "$work/tosser/write")
    local text=$work/texts/$name
    mkdir -p "$work/texts"
    printf 'KVO round trip <%s> to %s\nTab:\there. CP437: \x8e\x99\x9a \xb0\xb1\xb2 \xe1\nPunctuation: `|[]{}^_~ $HOME "quoted" *.*\n' \
        "$name" "$to" >"$text"
    if [ "$kind" = echo ]; then
        crashwrite DIR "$work/tosser/write" FROMNAME "Uplink Sysop" FROMADDR 1:100/1 TONAME All \
            AREA "$area" SUBJECT "Echo $serial" TEXT "$text" PKTTOADDR 1:100/10 ORIGIN "Uplink" \
            >/dev/null
    else
        crashwrite DIR "$work/tosser/write" FROMNAME "Uplink Sysop" FROMADDR 1:100/1 \
            TONAME "Sysop of $to" TOADDR "$to" SUBJECT "Net $serial" TEXT "$text" \
            PKTTOADDR 1:100/10 >/dev/null
    fi
    mkdir -p "$work/packet-of"
    comm -13 <(echo "$before") <(ls "$work/tosser/write") >"$work/packet-of/$name"
    [ "$(wc -l <"$work/packet-of/$name")" = 1 ] || fail "crashwrite made no single packet for $name"
}
expect() {
    local node=$1 area=$2 name=$3
    mkdir -p "$work/expected/$node/$area"
    tr '\n' '\r' <"$work/texts/$name" >"$work/expected/$node/$area/$name"
}

# The host tosses what came in and packs for the nodes; its outbound files
# for KVO are the node's bundle (a.) and netmail packet (t.), as the host's
# flow files name them.
host_toss() {
    crashmail SETTINGS "$work/tosser/crashmail.prefs" TOSSDIR "$work/tosser/write" NOSECURITY \
        >"$work/tosser.out" 2>&1 || { cat "$work/tosser.out"; fail "the host's tosser failed"; }
    local node flow net bundles
    for node in 5 6; do
        net=$(printf '00c8%04x' "$node")
        flow=$work/tosser/outbound/$net.flo
        if [ -s "$flow" ]; then
            bundles=$(sed 's/^[\^#~]//' "$flow" | tr -d '\r')
            [ "$(echo "$bundles" | wc -l)" = 1 ] || fail "more than one bundle for 1:200/$node: $bundles"
            [ ! -e "$host/Morlo/Outbound/a.1.200.$node" ] || fail "echomail for 1:200/$node still waits"
            mv "$bundles" "$host/Morlo/Outbound/a.1.200.$node"
            rm "$flow"
        fi
        if [ -e "$work/tosser/outbound/$net.out" ]; then
            [ ! -e "$host/Morlo/Outbound/t.1.200.$node" ] || fail "netmail for 1:200/$node still waits"
            mv "$work/tosser/outbound/$net.out" "$host/Morlo/Outbound/t.1.200.$node"
        fi
    done
}

# A node fetches over FTP what its transfer list names, and deletes each file
# once fetched, as a marked entry asks. It returns how many it fetched.
fetched=0
fetch_node() {
    local node=$1 directory=N200-$1 line path name
    fetched=0
    [ -e "$host/Morlo/Outbound/h.1.200.$node" ] || return 0
    while IFS= read -r line; do
        path=${line%$'\r'}
        path=${path#^}
        [[ $path == "\\Morlo\\Nodes\\$directory\\"* ]] || fail "1:200/$node is sent $path"
        name=${path##*\\}
        curl -s --fail --max-time 10 "ftp://127.0.0.1:$port/$directory/$name" \
            -o "$work/node$node/inbound/$name" -Q "-DELE $name" ||
            fail "1:200/$node could not fetch and delete $name"
        fetched=$((fetched + 1))
    done <"$host/Morlo/Outbound/h.1.200.$node"
}
node_toss() {
    local node=$1
    crashmail SETTINGS "$work/node$node/crashmail.prefs" TOSS >"$work/node$node.out" 2>&1 ||
        { cat "$work/node$node.out"; fail "the tosser of 1:200/$node failed"; }
    [ -z "$(ls "$work/node$node/inbound")" ] ||
        fail "the tosser of 1:200/$node left in its inbound: $(ls "$work/node$node/inbound")"
}

# Each expected text in exactly one message of its node's area, and nothing
# else there: no copy, no stranger's mail, nothing bad.
check_node() {
    local node=$1 area expected count messages
    for area in "${areas[@]}" KVO.FLOOD NETMAIL BAD; do
        mkdir -p "$work/node$node/msg/$area" "$work/expected/$node/$area"
        messages=$(find "$work/node$node/msg/$area" -name '*.msg' | wc -l)
        count=$(find "$work/expected/$node/$area" -type f | wc -l)
        [ "$messages" = "$count" ] || fail "1:200/$node has $messages messages in $area, not $count"
        for expected in $(find "$work/expected/$node/$area" -type f); do
            count=$(grep -rlF -f "$expected" "$work/node$node/msg/$area" | wc -l)
            [ "$count" = 1 ] || fail "1:200/$node has $(basename "$expected") $count times in $area"
        done
    done
}

# Every message: those of case 2, 40 for the flood area, wait apart.
mkdir -p "$work/flood"
for number in $(seq -w 1 40); do
    write_message echo KVO.FLOOD All "flood-$number"
done
# Case 1: echomail in two areas for both nodes, and netmail for each.
for area in "${areas[@]}"; do
    for number in 1 2 3 4 5 6; do
        name=$area-$number
        write_message echo "$area" All "$name"
        expect 5 "$area" "$name"
        expect 6 "$area" "$name"
    done
done
for node in 5 6; do
    for number in 1 2 3; do
        name=net-$node-$number
        write_message net "" "1:200/$node" "$name"
        expect "$node" NETMAIL "$name"
    done
done
for number in $(seq -w 1 40); do
    mv "$work/tosser/write/$(cat "$work/packet-of/flood-$number")" "$work/flood/"
done
host_toss
for mail in a.1.200.5 t.1.200.5 a.1.200.6 t.1.200.6; do
    [ -s "$host/Morlo/Outbound/$mail" ] || fail "the host's tosser made no $mail"
done
run_kvo || { cat "$work/kvo.out" "$work/kvo.err"; fail "KVO failed"; }
start_ftp_server "$host/Morlo/Nodes" "$work" writable
for node in 5 6; do
    fetch_node "$node"
    [ "$fetched" = 2 ] || fail "1:200/$node fetched $fetched files, not its bundle and packet"
    node_toss "$node"
    check_node "$node"
done
# The next run finds the fetched files gone and drops them from the lists.
run_kvo || { cat "$work/kvo.out" "$work/kvo.err"; fail "KVO's run after the pickup failed"; }
for node in 5 6; do
    [ ! -s "$host/Morlo/Outbound/h.1.200.$node" ] || fail "the list of 1:200/$node still names files"
done
echo "case 1: $(find "$work/expected" -type f | wc -l) messages for two nodes arrived once each, byte for byte"

# Case 2: 40 bundles for 1:200/5 in one day.
for number in $(seq -w 1 40); do
    mv "$work/flood/$(cat "$work/packet-of/flood-$number")" "$work/tosser/write/"
    expect 5 KVO.FLOOD "flood-$number"
    host_toss
    if run_kvo; then
        ((10#$number < 40)) || fail "KVO placed a 40th bundle: $(ls "$host/Morlo/Nodes/N200-5")"
    else
        ((10#$number == 40)) || { cat "$work/kvo.out" "$work/kvo.err"; fail "KVO failed on bundle $number"; }
        grep -q "^EchoMail Found...No free bundle name for 1.200.5: " "$work/kvo.out" ||
            { cat "$work/kvo.out"; fail "the 40th bundle did not wait for a free name"; }
    fi
done
placed=$(ls "$host/Morlo/Nodes/N200-5" | sed "s/^ff9c0005\.$day//" | sort | tr -d '\n')
[ "$placed" = "$(printf '%s\n' {0..9} {A..Z} '^' '_' '~' | sort | tr -d '\n')" ] ||
    fail "the node directory holds $(ls "$host/Morlo/Nodes/N200-5")"
fetch_node 5
[ "$fetched" = 39 ] || fail "1:200/5 fetched $fetched bundles, not 39"
node_toss 5
run_kvo || { cat "$work/kvo.out" "$work/kvo.err"; fail "KVO did not place the 40th bundle"; }
[ "$(ls "$host/Morlo/Nodes/N200-5")" = "ff9c0005.${day}0" ] ||
    fail "the 40th bundle is not ff9c0005.${day}0: $(ls "$host/Morlo/Nodes/N200-5")"
fetch_node 5
[ "$fetched" = 1 ] || fail "1:200/5 fetched $fetched files, not the 40th bundle"
node_toss 5
check_node 5
echo "case 2: 40 bundles for 1:200/5 in one day, under every sequence character; its tosser took all"
