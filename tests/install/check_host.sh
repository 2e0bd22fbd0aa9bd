# Shared by the install tests: runs a kvo binary on a fresh copy of the example
# host and checks what it made. Usage: run_example_host KVO EXAMPLES WORK
run_example_host() {
    local kvo=$1 examples=$2 work=$3
    rm -rf "$work/host"
    cp -r "$examples/host" "$work/host"
    mkdir -p "$work/host/sem"
    (cd "$work/host" && KVO_ROOT="$work/host" KVO_SEM_DIR="$work/host/sem" TZ=UTC "$kvo") \
        >"$work/kvo.out" 2>"$work/kvo.err" || { cat "$work/kvo.out" "$work/kvo.err"; return 1; }
    local outbound="$work/host/Morlo/Outbound" nodes="$work/host/Morlo/Nodes"
    for mail in a.1.200.5 t.1.200.5 a.2.5020.2 t.2.5020.2; do
        [ ! -e "$outbound/$mail" ] || { echo "$mail was not moved"; return 1; }
    done
    cmp -s "$examples/host/Morlo/Outbound/a.1.200.5" "$nodes/N200-5/"ff9c0005.??0 \
        || { echo "bundle of 1:200/5 differs"; return 1; }
    cmp -s "$examples/host/Morlo/Files/NODELIST.Z52" "$nodes/N200-5/NODELIST.Z52" \
        || { echo "listed file was not copied"; return 1; }
    grep -q "^\^\\\\Morlo\\\\Nodes\\\\N5020-2\\\\0000ffff\.[A-Z][A-Z]0"$'\r'"\$" "$outbound/h.2.5020.2" \
        || { echo "list of 2:5020/2 lacks its bundle"; cat "$outbound/h.2.5020.2"; return 1; }
    [ "$(grep -c . "$outbound/h.1.200.5")" = 3 ] || { echo "list of 1:200/5 wrong"; return 1; }
}
