#!/usr/bin/env bash
# The Windows package: a ZIP that holds kvo.exe, the README, the licence and
# the examples under one top directory, ready to unpack where the host is.
set -euo pipefail
build=$1
cd "$build"
rm -f kvo-1.0g-win64.zip
cpack -G ZIP >/dev/null
listing=$(cmake -E tar tf kvo-1.0g-win64.zip)
wanted=(kvo.exe README.md LICENSE examples/host/KVO.Cfg examples/host/Morlo/System/Addresses)
status=0
for file in "${wanted[@]}"; do
    if ! grep -qx "kvo-1.0g-win64/$file" <<<"$listing"; then
        echo "missing in the package: $file"
        status=1
    fi
done
exit $status
