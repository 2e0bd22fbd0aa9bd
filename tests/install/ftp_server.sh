# Shared by the install tests: a vsftpd on 127.0.0.1 that serves a directory
# anonymously, as a host serves its node directories. Usage:
#   start_ftp_server ROOT WORK [writable]
# sets port and server (its pid; the caller's trap kills it). With writable,
# anonymous clients may also delete files (a node removes what it fetched).
# The caller has checked that vsftpd is there and that it runs as root.
start_ftp_server() {
    local root=$1 work=$2 writable=${3:-}
    local vsftpd
    vsftpd=$(command -v vsftpd || echo /usr/sbin/vsftpd)
    mkdir -p "$work/empty"
    local write=NO
    [ -z "$writable" ] || write=YES
    server=
    for attempt in 1 2 3 4 5; do
        port=$((20000 + RANDOM % 20000))
        cat >"$work/vsftpd.conf" <<CONF
listen=YES
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=YES
no_anon_password=YES
anon_root=$root
local_enable=NO
write_enable=$write
anon_other_write_enable=$write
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
            curl -s --max-time 2 "ftp://127.0.0.1:$port/" >/dev/null 2>&1 && return 0
            kill -0 "$server" 2>/dev/null || break
            sleep 0.1
        done
        kill "$server" 2>/dev/null || true
        server=
    done
    echo "vsftpd did not start"
    cat "$work/vsftpd.log"
    return 1
}
