#!/usr/bin/env bash
# The cron example's command, as cron's shell runs it (with the host's paths
# pointed at a scratch host, the built binary, and a file for logger): KVO's
# log and its exit code reach the log, for a good run and a failed one.
set -euo pipefail
kvo=$1 examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
line=$(grep -v -e '^#' -e '^$' "$examples/cron/kvo")
[ "$(echo "$line" | awk '{ print $6 }')" = bbs ] || { echo "not a cron.d line: $line"; exit 1; }
command=$(echo "$line" | cut -d' ' -f7- | sed -e "s|/usr/bin/kvo|$kvo|" -e "s|/srv/bbs|$work/bbs|g" \
    -e "s|/usr/bin/logger -t kvo|cat >>$work/log|")
cp -r "$examples/host" "$work/bbs"
sh -c "$command"
grep -q '^Validatation Finished\.$' "$work/log" || { cat "$work/log"; exit 1; }
[ "$(tail -n 1 "$work/log")" = "kvo exit code 0" ] || { cat "$work/log"; exit 1; }
rm "$work/bbs/Morlo/System/Addresses"
sh -c "$command"
[ "$(tail -n 1 "$work/log")" = "kvo exit code 255" ] || { cat "$work/log"; exit 1; }
echo "the cron line logs KVO's lines and its exit code"
