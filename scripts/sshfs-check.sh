#!/bin/sh
# Run by hand: books on a folder mounted twice with sshfs, as two
# workstations see one share. Shows that two programs refuse each other
# there and that posting through one mount keeps the books whole.
# Installs sshfs and an ssh server (these packages are not part of setup),
# starts the server on 127.0.0.1 for this run only, and unmounts and stops
# it at the end. Needs /dev/fuse and the right to mount (root, or sudo).
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BIN="$ROOT/build/bin"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

if ! command -v sshfs >/dev/null || [ ! -x /usr/sbin/sshd ]; then
    $SUDO apt-get update
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends sshfs openssh-server
fi
cmake --build build --target postdrafts mkdrafts databases

W=$(mktemp -d)
PORT=${SSHFS_CHECK_PORT:-22222}
cleanup() {
    fusermount3 -u "$W/pc1" 2>/dev/null || fusermount -u "$W/pc1" 2>/dev/null || true
    fusermount3 -u "$W/pc2" 2>/dev/null || fusermount -u "$W/pc2" 2>/dev/null || true
    [ -f "$W/sshd.pid" ] && kill "$(cat "$W/sshd.pid")" 2>/dev/null || true
    rm -rf "$W"
}
trap cleanup EXIT INT TERM

# A server of this run's own: its own keys, only this run's key let in.
mkdir -p "$W/share/data" "$W/pc1" "$W/pc2"
ssh-keygen -q -t ed25519 -N '' -f "$W/hostkey"
ssh-keygen -q -t ed25519 -N '' -f "$W/userkey"
cp "$W/userkey.pub" "$W/authorized_keys"
chmod 600 "$W/authorized_keys"
cat >"$W/sshd_config" <<CONF
Port $PORT
ListenAddress 127.0.0.1
HostKey $W/hostkey
PidFile $W/sshd.pid
AuthorizedKeysFile $W/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
Subsystem sftp internal-sftp
CONF
$SUDO mkdir -p /run/sshd
$SUDO /usr/sbin/sshd -f "$W/sshd_config"
sleep 1

mount_share() {
    sshfs -p "$PORT" -o IdentityFile="$W/userkey" -o StrictHostKeyChecking=no \
        -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR "$(id -un)@127.0.0.1:$W/share" "$1"
}
mount_share "$W/pc1"
mount_share "$W/pc2"
echo "share mounted twice: $W/pc1 and $W/pc2 ($(stat -f -c %T "$W/pc1"))"

cp "$BIN/data/kvrdb.fdb" "$W/share/data/kvrdb.fdb"
chmod 600 "$W/share/data/kvrdb.fdb"
"$BIN/mkdrafts" "$W/share/data/kvrdb.fdb" 2000 "$W/answers.json"

fail=0
# The first workstation posts through its mount; the second starts meanwhile.
"$BIN/postdrafts" "$W/pc1/data/kvrdb.fdb" --pc PC1 --now "2024-03-05 10:00:00" --answers "$W/answers.json" >"$W/pc1.out" 2>"$W/pc1.err" &
first=$!
i=0
while [ ! -d "$W/share/data/kvrdb.fdb.inuse" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
if "$BIN/postdrafts" "$W/pc2/data/kvrdb.fdb" --pc PC2 --now "2024-03-05 10:05:00" --answers "$W/answers.json" >"$W/pc2.out" 2>"$W/pc2.err"; then
    echo "FAIL: the second workstation was let in beside the first"
    fail=1
elif grep -q '账本正在被电脑【PC1】使用' "$W/pc2.err"; then
    echo "ok: the second workstation refused: $(cat "$W/pc2.err")"
else
    echo "FAIL: the second workstation stopped without naming the first:"
    cat "$W/pc2.err"
    fail=1
fi
if ! wait "$first"; then
    echo "FAIL: posting through the first mount:"
    cat "$W/pc1.err"
    fail=1
fi
[ -d "$W/share/data/kvrdb.fdb.inuse" ] && { echo "FAIL: the marker outlived its program"; fail=1; }
echo "posted through pc1: $(grep -c '"result":"posted"' "$W/pc1.out" || true) bills," \
    "refused: $(grep -c '"result":"refused"' "$W/pc1.out" || true)"

# The second workstation now gets the books, reads the first one's postings
# and finds the file whole: nothing is left to post but the refused drafts.
if "$BIN/postdrafts" "$W/pc2/data/kvrdb.fdb" --pc PC2 --now "2024-03-05 10:10:00" --check --answers "$W/answers.json" >"$W/pc2b.out" 2>"$W/pc2b.err"; then
    posted=$(grep -c '"result":"posted"' "$W/pc2b.out" || true)
    if [ "$posted" -ne 0 ]; then
        echo "FAIL: the second workstation found $posted drafts the first had posted"
        fail=1
    else
        echo "ok: the books are whole (integrity check) and hold every posting of the first workstation"
    fi
else
    echo "FAIL: the books after the first workstation:"
    cat "$W/pc2b.err"
    fail=1
fi
[ $fail -eq 0 ] && echo "sshfs check passed" || echo "sshfs check FAILED"
exit $fail
