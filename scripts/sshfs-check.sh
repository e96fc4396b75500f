#!/bin/sh
# Run by hand: books on a folder mounted twice with sshfs, as two
# workstations see one share, beside the sharing computer's own program
# reaching them by their local path. Shows that two workstations refuse each
# other, that the sharing computer's program and a workstation refuse each
# other either way round, that posting keeps the books whole, and that a
# FIFO or a link in the marker neither hangs nor misleads a program.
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

fail=0
DB_LOCAL="$W/share/data/kvrdb.fdb"
MARKER="$W/share/data/kvrdb.fdb.inuse"

fresh_books() {
    rm -rf "$MARKER"
    cp "$BIN/data/kvrdb.fdb" "$DB_LOCAL"
    chmod 600 "$DB_LOCAL"
    "$BIN/mkdrafts" "$DB_LOCAL" 2000 "$W/answers.json"
}

# The first program posts every draft; the second starts meanwhile and must
# be refused naming the first's computer.
beside() { # label first_db first_pc second_db second_pc
    label=$1
    "$BIN/postdrafts" "$2" --pc "$3" --now "2024-03-05 10:00:00" --answers "$W/answers.json" >"$W/first.out" 2>"$W/first.err" &
    first=$!
    i=0
    while [ ! -d "$MARKER" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    if "$BIN/postdrafts" "$4" --pc "$5" --now "2024-03-05 10:05:00" --answers "$W/answers.json" >"$W/second.out" 2>"$W/second.err"; then
        echo "FAIL ($label): $5 was let in beside $3"
        fail=1
    elif grep -q "账本正在被电脑【$3】使用" "$W/second.err"; then
        echo "ok ($label): $5 refused: $(cat "$W/second.err")"
    else
        echo "FAIL ($label): $5 stopped without naming $3:"
        cat "$W/second.err"
        fail=1
    fi
    if ! wait "$first"; then
        echo "FAIL ($label): posting by $3:"
        cat "$W/first.err"
        fail=1
    fi
    [ -d "$MARKER" ] && { echo "FAIL ($label): the marker outlived its program"; fail=1; }
    echo "posted by $3: $(grep -c '"result":"posted"' "$W/first.out" || true) bills," \
        "refused: $(grep -c '"result":"refused"' "$W/first.out" || true)"

    # A workstation now gets the books, reads the first one's postings and
    # finds the file whole: nothing is left to post but the refused drafts.
    if "$BIN/postdrafts" "$W/pc2/data/kvrdb.fdb" --pc PC2 --now "2024-03-05 10:10:00" --check --answers "$W/answers.json" >"$W/after.out" 2>"$W/after.err"; then
        posted=$(grep -c '"result":"posted"' "$W/after.out" || true)
        if [ "$posted" -ne 0 ]; then
            echo "FAIL ($label): PC2 found $posted drafts $3 had posted"
            fail=1
        else
            echo "ok ($label): the books are whole (integrity check) and hold every posting of $3"
        fi
    else
        echo "FAIL ($label): the books after $3:"
        cat "$W/after.err"
        fail=1
    fi
}

fresh_books
beside "two workstations" "$W/pc1/data/kvrdb.fdb" PC1 "$W/pc2/data/kvrdb.fdb" PC2
fresh_books
beside "workstation first" "$W/pc1/data/kvrdb.fdb" PC1 "$DB_LOCAL" SERVER
fresh_books
beside "sharing computer first" "$DB_LOCAL" SERVER "$W/pc1/data/kvrdb.fdb" PC1

# Hostile markers: refused at once, naming what they are, nothing followed.
mkdir -p "$W/share/other"
echo keep >"$W/share/other/holder"
for kind in fifo link; do
    rm -rf "$MARKER"
    mkdir "$MARKER"
    if [ $kind = fifo ]; then mkfifo "$MARKER/$kind"; else ln -s "$W/share/other/holder" "$MARKER/$kind"; fi
    [ $kind = fifo ] && named='命名管道' || named='链接'
    # Through a mount that has not listed the marker before: its cache
    # shows the marker as it is.
    [ $kind = fifo ] && mnt=pc1 || mnt=pc2
    if timeout 30 "$BIN/postdrafts" "$W/$mnt/data/kvrdb.fdb" --pc PC1 --answers "$W/answers.json" >/dev/null 2>"$W/hostile.err"; then
        echo "FAIL: a $kind in the marker let PC1 in"
        fail=1
    elif [ $? -eq 124 ]; then
        echo "FAIL: a $kind in the marker hung PC1"
        fail=1
    elif grep -q "$named" "$W/hostile.err"; then
        echo "ok: a $kind in the marker refused: $(cat "$W/hostile.err")"
    else
        echo "FAIL: a $kind in the marker refused without naming it: $(cat "$W/hostile.err")"
        fail=1
    fi
    [ "$(cat "$W/share/other/holder")" = keep ] || { echo "FAIL: the $kind's target was changed"; fail=1; }
done
rm -rf "$MARKER"

[ $fail -eq 0 ] && echo "sshfs check passed" || echo "sshfs check FAILED"
exit $fail
