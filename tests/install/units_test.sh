#!/usr/bin/env bash
# The example units: systemd-analyze verify accepts them (with the host's paths
# pointed at a scratch host and the built binary); the service's hardening
# reaches the rating its comment states; and every system call that a run of
# the example host makes passes the service's system-call filter (where strace
# is installed, and the build is not sanitized: a sanitizer's runtime makes
# calls of its own). Skipped without systemd.
set -euo pipefail
kvo=$1 examples=$2 sanitized=${3:-0}
command -v systemd-analyze >/dev/null || { echo "no systemd-analyze: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bbs"
service=$examples/systemd/kvo.service
sed -e "s|/usr/bin/kvo|$kvo|" -e "s|/srv/bbs|$work/bbs|g" -e "s|^User=.*|User=root|" \
    -e "s|^Group=.*|Group=root|" "$service" >"$work/kvo.service"
cp "$examples/systemd/kvo.timer" "$work/kvo.timer"
output=$(cd "$work" && SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no \
    "$work/kvo.service" "$work/kvo.timer" 2>&1) || { echo "$output"; exit 1; }
# Complaints about the machine itself (no running systemd) are not the units'.
problems=$(echo "$output" | grep -i "kvo\." || true)
[ -z "$problems" ] || { echo "$problems"; exit 1; }
echo "units verified"

# The rating the comment promises, of the unit as shipped (its own user).
promised=$(sed -n 's/.*rates the unit \([0-9.]*\) .*/\1/p' "$service")
rated=$(systemd-analyze security --offline=yes "$service" 2>&1 |
    sed -n 's/.*Overall exposure level for kvo.service: \([0-9.]*\).*/\1/p')
[ -n "$promised" ] && [ -n "$rated" ] || { echo "no rating (promised '$promised', got '$rated')"; exit 1; }
awk -v rated="$rated" -v promised="$promised" 'BEGIN { exit !(rated <= promised) }' ||
    { echo "systemd-analyze security rates the service $rated, its comment says $promised"; exit 1; }
echo "service rated $rated, as its comment says"

command -v strace >/dev/null || { echo "no strace: the system-call filter was not checked"; exit 0; }
[ "$sanitized" = 0 ] || { echo "sanitized build: the system-call filter was not checked"; exit 0; }
# The names in a filter's groups, nested groups expanded.
names() {
    local item
    for item in "$@"; do
        case $item in
        @*) names $(systemd-analyze syscall-filter "$item" | sed 's/^ *//' |
                grep -v -e '^#' -e '^$' -e "^$item\$") ;;
        *) echo "$item" ;;
        esac
    done
}
# The filter's lines in their order, as systemd merges them: the first one
# allows, a later "~" line takes names away, a later plain line gives some back.
: >"$work/permitted"
while IFS= read -r filter; do
    case $filter in
    "~"*) names ${filter#\~} | sort -u >"$work/these"
          comm -23 "$work/permitted" "$work/these" >"$work/next" ;;
    *) names $filter | sort -u - "$work/permitted" >"$work/next" ;;
    esac
    mv "$work/next" "$work/permitted"
done < <(sed -n 's/^SystemCallFilter=//p' "$service")
# A run as the service makes it: the lock in the working directory.
cp -r "$examples/host" "$work/host"
(cd "$work/host" && umask 0007 && KVO_ROOT="$work/host" strace -f -qq -o "$work/trace" "$kvo") \
    >"$work/kvo.out" 2>&1 || { cat "$work/kvo.out"; exit 1; }
# The first call is strace's own execve of kvo.
sed -E 's/^([0-9]+ +)?([a-z0-9_]+)\(.*/\2/;t;d' "$work/trace" | sort -u >"$work/used"
refused=$(comm -23 "$work/used" "$work/permitted")
[ -z "$refused" ] || { echo "the service's filter refuses what a run calls:" $refused; exit 1; }
echo "every system call of a run ($(wc -l <"$work/used")) passes the service's filter"
