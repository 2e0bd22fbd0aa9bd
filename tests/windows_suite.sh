#!/usr/bin/env bash
# The Windows build and its tests under Wine, as one suite of the test command.
set -uo pipefail
for tool in x86_64-w64-mingw32-g++-posix wineserver; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is missing (.ci/run installs g++-mingw-w64-x86-64-posix, wine64, wine)"
        exit 77
    fi
done
if [[ ! -x /usr/lib/wine/wine64 ]] && ! command -v wine64 >/dev/null; then
    echo "skipped: wine64 is missing (.ci/run installs wine64)"
    exit 77
fi
exec cmake --workflow --preset windows
