#!/usr/bin/env bash
# Times --publish of a generated site to servers on loopback, each beside a
# floor that copies the same tree over the same protocol: scp -r for SFTP
# (OpenSSH's sshd, started here), one ftplib connection storing every file
# for FTP (pyftpdlib, started here). Then one edited page, and a publish
# that changes nothing (the files it sends, and the pages of output/ it
# opens, counted with strace).
#   bench/publish_bench.sh [PAGES]      10000 by default; needs a build in build/
set -euo pipefail
cd "$(dirname "$0")/.."
pages=${1:-10000}
tarnwell=$PWD/build/console/tarnwell-build
make_site=$PWD/build/bench/make_site
work=$(mktemp -d /tmp/publish-bench-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

seconds() { awk -v start="$1" -v now="$(date +%s.%N)" 'BEGIN { print now - start }'; }

# The site, built once.
"$make_site" "$work/site" "$pages" >/dev/null
(cd "$work/site" && "$tarnwell" -q)
echo "site: $pages pages, $(du -sh "$work/site/output" | cut -f1) in output/"

# sshd on a free port, with keys of its own; HOME holds the user's key.
home=$work/home
mkdir -p "$home/.ssh" /run/sshd
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$home/.ssh/id_ed25519"
ssh_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$work/sshd_config" <<EOF
Port $ssh_port
ListenAddress 127.0.0.1
HostKey $work/host_key
PidFile $work/sshd.pid
AuthorizedKeysFile $home/.ssh/id_ed25519.pub
StrictModes no
PasswordAuthentication no
UsePAM no
Subsystem sftp internal-sftp
EOF
/usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
pids+=($!)
echo "[127.0.0.1]:$ssh_port $(cat "$work/host_key.pub")" > "$home/.ssh/known_hosts"
sleep 0.5
user=$(id -un)

# pyftpdlib on a free port.
mkdir -p "$work/ftp/site"
/usr/bin/python3 tests/upload/ftp_server.py "$work/ftp" ann secret > "$work/ftp.port" 2>/dev/null &
pids+=($!)
sleep 1
ftp_port=$(head -1 "$work/ftp.port")
echo "machine 127.0.0.1 login ann password secret" > "$home/.netrc"
chmod 600 "$home/.netrc"

ftp_floor() {
  /usr/bin/python3 - "$1" "$ftp_port" <<'EOF'
import ftplib, os, sys
root, port = sys.argv[1], int(sys.argv[2])
ftp = ftplib.FTP()
ftp.connect("127.0.0.1", port)
ftp.login("ann", "secret")
made = set()
for folder, _, files in os.walk(root):
    rel = os.path.relpath(folder, root)
    remote = "floor" if rel == "." else "floor/" + rel
    if remote not in made:
        try:
            ftp.mkd(remote)
        except ftplib.error_perm:
            pass
        made.add(remote)
    for name in files:
        with open(os.path.join(folder, name), "rb") as f:
            ftp.storbinary("STOR " + remote + "/" + name, f)
ftp.quit()
EOF
}

run() {  # run NAME URL FLOOR-COMMAND...
  local name=$1 url=$2
  shift 2
  local start
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  local floor
  floor=$(seconds "$start")
  printf '[publish]\nto = "%s"\ninsecure = true\n' "$url" > "$work/site/tarnwell.toml"
  rm -f "$work/site/upload.txt"
  start=$(date +%s.%N)
  (cd "$work/site" && HOME=$home "$tarnwell" --publish -q)
  local first
  first=$(seconds "$start")
  # One page edited: that page, and what the index and the feed changed.
  sed -i '0,/<\/body>/s//<p>edited<\/p><\/body>/' "$(ls "$work"/site/input/*/*.html | head -1)"
  start=$(date +%s.%N)
  local edited
  edited=$(cd "$work/site" && HOME=$home "$tarnwell" --publish 2>&1 >/dev/null | grep -o '[0-9]* sent' | cut -d' ' -f1)
  local edit_time
  edit_time=$(seconds "$start")
  local unchanged
  unchanged=$(cd "$work/site" && HOME=$home strace -f -e trace=openat -o "$work/trace" "$tarnwell" --publish 2>&1 >/dev/null | grep -o '[0-9]* sent' | cut -d' ' -f1)
  local opened
  opened=$(grep -c 'output/[^"]*\.html"' "$work/trace" || true)
  printf '%-5s floor %6.2f s  first publish %6.2f s  ratio %5.2f  one edit: %s files in %5.2f s  no change: %s files sent, %s output pages opened\n' \
    "$name" "$floor" "$first" "$(awk -v a="$first" -v b="$floor" 'BEGIN { print a / b }')" "$edited" "$edit_time" "$unchanged" "$opened"
}

mkdir -p "$work/sftp" "$work/sftp-floor"
run sftp "sftp://$user@127.0.0.1:$ssh_port$work/sftp/" \
  scp -r -q -P "$ssh_port" -i "$home/.ssh/id_ed25519" \
  -o UserKnownHostsFile="$home/.ssh/known_hosts" \
  "$work/site/output/." "$user@127.0.0.1:$work/sftp-floor/"
run ftp "ftp://127.0.0.1:$ftp_port/site/" ftp_floor "$work/site/output"
