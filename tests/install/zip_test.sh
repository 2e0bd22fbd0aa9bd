#!/usr/bin/env bash
# The Windows package: a ZIP of one folder, KVO, that holds kvo.exe, the
# README and its documents, the licence, the example host and the Task
# Scheduler task, and none of the Linux examples. The task runs the kvo.exe
# that unpacking into C:\ gives, as doc/windows.md's schtasks line registers
# it, and Wine's Task Scheduler takes it.
set -euo pipefail
build=$1 source=$2
cd "$build"
rm -f kvo-1.0g-win64.zip
cpack -G ZIP >/dev/null
listing=$(cmake -E tar tf kvo-1.0g-win64.zip)
wanted=(kvo.exe README.md LICENSE doc/usage.md doc/windows.md examples/host/KVO.Cfg examples/host/Morlo/System/Addresses
        examples/windows/kvo-task.xml)
status=0
for file in "${wanted[@]}"; do
    if ! grep -qx "KVO/$file" <<<"$listing"; then
        echo "missing in the package: KVO/$file"
        status=1
    fi
done
if grep -v '^KVO/' <<<"$listing" || grep -e '/systemd/' -e '/cron/' <<<"$listing"; then
    echo "the package holds the above besides KVO's own Windows files"
    status=1
fi
((status == 0)) || exit 1

task=$source/examples/windows/kvo-task.xml
grep -q '<Arguments>/c C:\\KVO\\kvo.exe ' "$task" || { echo "the task does not run C:\\KVO\\kvo.exe"; exit 1; }
grep -qF 'schtasks /Create /TN KVO /XML C:\KVO\examples\windows\kvo-task.xml' "$source/doc/windows.md" ||
    { echo "doc/windows.md does not register the shipped task"; exit 1; }
if [ -x "$build/wine-run" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cp "$task" "$work/task.xml"
    "$build/wine-run" schtasks /Create /TN KVO-zip-test /XML "Z:${work//\//\\}\\task.xml" \
        </dev/null >"$work/log" 2>&1 || { echo "Wine's schtasks refuses the task"; cat "$work/log"; exit 1; }
    "$build/wine-run" schtasks /Delete /TN KVO-zip-test /F </dev/null >/dev/null 2>&1 || true
    echo "Wine's schtasks takes the task"
fi
echo "the ZIP holds KVO's Windows files"
