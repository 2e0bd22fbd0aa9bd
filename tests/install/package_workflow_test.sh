#!/usr/bin/env bash
# The package workflow builds the Debian package and the Windows ZIP, and the
# install preset's build holds KVO alone: no test, no benchmark tool. Skipped
# without the mingw-w64 cross compiler (.ci/run installs it).
set -euo pipefail
source=$1
command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
    { echo "no x86_64-w64-mingw32-g++-posix: skipped"; exit 77; }
cd "$source"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake --workflow --preset package >"$log" 2>&1 || { cat "$log"; exit 1; }
for package in build/install/kvo_1.0g_amd64.deb build/windows-install/kvo-1.0g-win64.zip; do
    [ -s "$package" ] || { echo "the package workflow made no $package"; exit 1; }
done
programs=$(ninja -C build/install -t targets all | sed -n 's/: CXX_EXECUTABLE_LINKER.*//p')
[ "$programs" = kvo ] || { echo "the install preset builds more than kvo:" $programs; exit 1; }
echo "package workflow: the .deb and the ZIP; the install preset builds kvo alone"
