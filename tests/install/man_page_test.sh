#!/usr/bin/env bash
# The man page renders without a single warning.
set -euo pipefail
page=$1
warnings=$(groff -man -Tutf8 -ww "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
man -l "$page" >/dev/null
