#!/bin/bash
# Installs (or replaces) Quillmarsh's privileged VPN tunnel service. Run as root:
#   pkexec /bin/bash install-tunnel-service.sh <install folder> <user login name>
# The service program is copied to a root-owned folder, so the service never runs a file the user can change.
# Its data folder (root-owned) receives a new control secret readable by that user only; the service writes
# build.id there once it runs. Exits 1 with a reason on standard error when anything fails (never 126 or 127,
# which pkexec itself uses for a dismissed or refused prompt).
set -euo pipefail
umask 077

# Any failure, including a missing command (127), leaves with status 1.
# shellcheck disable=SC2154 # status is assigned inside the trap itself
trap 'status=$?; if [ "$status" -ge 126 ]; then exit 1; fi' EXIT

readonly program_dir=/usr/local/libexec/korvane/AdminBgService
readonly data_dir=/var/lib/korvane/AdminBgService/data
readonly unit_name=korvane-tunnel.service
readonly unit_file=/etc/systemd/system/$unit_name

fail() {
    echo "$*" >&2
    exit 1
}

[ "$#" -eq 2 ] || fail "usage: install-tunnel-service.sh <install folder> <user>"
[ "$(id -u)" -eq 0 ] || fail "the VPN service must be installed as root"
install_dir=$1
user=$2
case "$install_dir" in
/*) ;;
*) fail "the install folder must be an absolute path" ;;
esac
[ -d "$install_dir" ] || fail "the install folder does not exist"
uid=$(id -u -- "$user" 2>/dev/null) || fail "no such user"
[ "$uid" -ne 0 ] || fail "the VPN service is installed for a regular user"
script_dir=$(dirname -- "$(readlink -f -- "${BASH_SOURCE[0]}")")

# The core's service program: beside the program, or in its private library folder.
source_program=
for candidate in "$install_dir/korvane-core" "$install_dir/../lib/quillmarsh/korvane-core"; do
    if [ -f "$candidate" ] && [ -x "$candidate" ]; then
        source_program=$candidate
        break
    fi
done
[ -n "$source_program" ] || fail "korvane-core is missing from the install folder"
[ -f "$script_dir/$unit_name" ] || fail "$unit_name is missing beside the install script"
command -v systemctl >/dev/null || fail "systemd is required to run the VPN service"

# Stop the running service first, so its program can be replaced.
systemctl stop "$unit_name" 2>/dev/null || true

install -d -o root -g root -m 0755 /usr/local/libexec/korvane "$program_dir"
install -o root -g root -m 0755 -- "$source_program" "$program_dir/korvane-core.new"
mv -f -- "$program_dir/korvane-core.new" "$program_dir/korvane-core"

install -d -o root -g root -m 0755 /var/lib/korvane /var/lib/korvane/AdminBgService "$data_dir"
rm -f -- "$data_dir/build.id"
secret_file=$(mktemp "$data_dir/control.secret.XXXXXX")
head -c 32 /dev/urandom | base64 -w 0 >"$secret_file"
echo >>"$secret_file"
chown -- "$uid:0" "$secret_file"
chmod 0400 "$secret_file"
mv -f -- "$secret_file" "$data_dir/control.secret"

install -o root -g root -m 0644 -- "$script_dir/$unit_name" "$unit_file"
systemctl daemon-reload
systemctl enable "$unit_name" >/dev/null 2>&1 || fail "systemd could not enable $unit_name"
systemctl restart "$unit_name" || fail "systemd could not start $unit_name"
