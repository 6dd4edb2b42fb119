#!/usr/bin/env bash
# Times --publish of a generated site to servers on loopback, each beside a
# floor that copies the same tree over the same protocol: scp -r for SFTP
# (OpenSSH's sshd), curl storing every file over one connection for FTP and
# FTPS (vsftpd, as hosts run it), all started here. Then one edited page,
# and a publish that changes nothing (the files it sends, and the pages of
# output/ it opens, counted with strace). Runs as root, as vsftpd does.
#   bench/publish_bench.sh [PAGES]   10000 by default; needs a build in
#                                    build/ (BUILD_DIR=build-release for
#                                    another)
set -euo pipefail
cd "$(dirname "$0")/.."
pages=${1:-10000}
build=${BUILD_DIR:-build}
tarnwell=$PWD/$build/console/tarnwell-build
make_site=$PWD/$build/bench/make_site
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

# vsftpd twice on free ports, as hosts run it: plain FTP and explicit FTPS
# (a self-signed certificate for 127.0.0.1), anonymous logins writing below
# its root's folders, which its user "ftp" owns. Needs root.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
ftp_root=$work/ftp
mkdir -p "$ftp_root/site" "$ftp_root/floor" "$work/vsftpd-empty"
chmod 755 "$work" "$ftp_root"
chown ftp "$ftp_root/site" "$ftp_root/floor"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
vsftpd_on() {  # vsftpd_on PORT TLS(YES|NO)
  cat > "$work/vsftpd-$1.conf" <<EOF
listen=YES
listen_address=127.0.0.1
listen_port=$1
background=NO
local_enable=NO
anonymous_enable=YES
anon_root=$ftp_root
no_anon_password=YES
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_other_write_enable=YES
anon_world_readable_only=NO
anon_umask=022
secure_chroot_dir=$work/vsftpd-empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
ssl_enable=$2
allow_anon_ssl=YES
force_anon_logins_ssl=YES
force_anon_data_ssl=YES
ssl_ciphers=HIGH
rsa_cert_file=$work/cert.pem
rsa_private_key_file=$work/key.pem
EOF
  /usr/sbin/vsftpd "$work/vsftpd-$1.conf" &
  pids+=($!)
}
ftp_port=$(free_port)
ftps_port=$(free_port)
vsftpd_on "$ftp_port" NO
vsftpd_on "$ftps_port" YES
sleep 0.5
echo "machine 127.0.0.1 login anonymous password tarnwell@" > "$home/.netrc"
chmod 600 "$home/.netrc"

# The floor for FTP and FTPS: curl storing every file of output/ over one
# connection, as curl -T a -T b ... does.
curl_floor() {  # curl_floor URL CURL-OPTION...
  local url=$1
  shift
  (cd "$work/site/output" && find . -type f -printf '%P\n' | while read -r f; do
    printf 'upload-file = "%s"\nurl = "%s%s"\n' "$work/site/output/$f" "$url" "$f"
  done) > "$work/floor.cfg"
  curl -sS --ftp-create-dirs "$@" -K "$work/floor.cfg"
}

run() {  # run NAME URL FLOOR-COMMAND...
  local name=$1 url=$2
  shift 2
  local start
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  local floor
  floor=$(seconds "$start")
  printf '[publish]\nto = "%s"\ninsecure = true\nca_file = "%s"\n' "$url" "$work/cert.pem" > "$work/site/tarnwell.toml"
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
rm -rf "${ftp_root:?}"/floor/*
run ftp "ftp://127.0.0.1:$ftp_port/site/" curl_floor "ftp://127.0.0.1:$ftp_port/floor/"
rm -rf "${ftp_root:?}"/site/* "${ftp_root:?}"/site/.t* "${ftp_root:?}"/floor/*
run ftps "ftps://127.0.0.1:$ftps_port/site/" curl_floor "ftp://127.0.0.1:$ftps_port/floor/" \
  --ssl-reqd --tls-max 1.2 --cacert "$work/cert.pem"
