#!/bin/sh
# Run by hand: books on a folder mounted twice with sshfs, as two
# workstations see one share, beside the sharing computer's own program
# reaching them by their local path. Shows that two workstations refuse each
# other, that the sharing computer's program and a workstation refuse each
# other either way round, that posting keeps the books whole, and that a
# FIFO or a link in the marker neither hangs nor misleads a program. Then,
# as two computers (the second in its own host name and machine id, through
# unshare), in each of sshfs's caching modes (default, dir_cache=no,
# cache_timeout=600): programs started at the same moment never both post
# and leave the books whole; a marker removed by hand while one posts, with
# the other started at once, never lets a bill be posted by both; a
# workstation started right after the sharing computer's program ended gets
# the books; a holder ended by SIGTERM leaves nothing behind; a holder
# paused (SIGSTOP) past the stale time: the other computer's tool is refused
# naming it and the holder goes on when continued (stopped inside a bill, it
# stops at that bill, saying it may have been taken over), and, with its stale holder
# moved aside by hand (as a takeover does) and the other computer in, the
# continued holder writes nothing more and says that it lost the books; with
# it removed and nobody in, the continued holder writes nothing more either
# and the other computer then rolls back its open bill; a holder stopped
# under its lease between two bills while its holder is removed on the
# server and the other computer reverses one of its bills and ends: the
# continued holder writes nothing more and names the last bill it posted,
# and the books are what the same postings and reversal make on a copy.
# Programs said to start together wait at one barrier and start at once.
# SSHFS_CHECK_RUNS sets the simultaneous starts per caching mode (200),
# SSHFS_CHECK_STOPPED_RUNS the stopped holder's runs per mode (4),
# SSHFS_CHECK_MODES the caching modes, SSHFS_CHECK_ONLY=paused runs the
# paused and stopped holders' cases alone, SSHFS_CHECK_ONLY=stopped the
# stopped holder's.
# Installs sshfs, an ssh server and sqlite3 (not part of setup),
# starts the server on 127.0.0.1 for this run only, and unmounts and stops
# it at the end. Needs /dev/fuse and the right to mount (root, or sudo).
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
# SSHFS_CHECK_BIN: programs already built there (nothing is built then).
BIN="${SSHFS_CHECK_BIN:-$ROOT/build/bin}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

if ! command -v sshfs >/dev/null || [ ! -x /usr/sbin/sshd ] || ! command -v sqlite3 >/dev/null; then
    $SUDO apt-get update
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends sshfs openssh-server sqlite3
fi
[ -n "${SSHFS_CHECK_BIN:-}" ] || cmake --build build --target postdrafts mkdrafts databases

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

mount_share() { # folder [sshfs options]
    where=$1
    shift
    sshfs -p "$PORT" -o IdentityFile="$W/userkey" -o StrictHostKeyChecking=no \
        -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR "$@" "$(id -un)@127.0.0.1:$W/share" "$where"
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
    elif grep -q "账本正在被.*【$3】" "$W/second.err"; then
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

only_paused() { [ "${SSHFS_CHECK_ONLY:-}" = paused ] || [ "${SSHFS_CHECK_ONLY:-}" = stopped ]; }
only_stopped() { [ "${SSHFS_CHECK_ONLY:-}" = stopped ]; }
if ! only_paused; then
fresh_books
beside "two workstations" "$W/pc1/data/kvrdb.fdb" PC1 "$W/pc2/data/kvrdb.fdb" PC2
fresh_books
beside "workstation first" "$W/pc1/data/kvrdb.fdb" PC1 "$DB_LOCAL" SERVER
fresh_books
beside "sharing computer first" "$DB_LOCAL" SERVER "$W/pc1/data/kvrdb.fdb" PC1

# Hostile markers: refused at once, naming what they are, nothing followed.
# Planted once the mounts' caches of the last holder have expired: a FIFO
# that a client still takes for the earlier file is opened on the server,
# which waits on it.
sleep 21
mkdir -p "$W/share/other"
echo keep >"$W/share/other/holder"
for kind in fifo link; do
    rm -rf "$MARKER"
    mkdir "$MARKER"
    if [ $kind = fifo ]; then mkfifo "$MARKER/holder"; else ln -s "$W/share/other/holder" "$MARKER/holder"; fi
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
fi

# The second computer: its own host name and machine id, the mounts seen as
# they are.
printf '0123456789abcdef0123456789abcdef\n' >"$W/machine-id-b"
as_pc_b() {
    unshare --uts --mount --propagation private sh -c \
        'hostname PC-B && mount --bind "$0" /etc/machine-id && exec "$@"' "$W/machine-id-b" "$@"
}
# One start for programs said to start together: each says that it waits
# (the file go.NAME), then reads a line of the FIFO go, which the check
# keeps open and writes once all wait.
mkfifo "$W/go"
exec 9<>"$W/go"
AT_GO='touch "$0.$1" && read _ <"$0"; shift; exec "$@"'
go() { # names: lets the programs waiting under those names go at once
    i=0
    for name in "$@"; do
        while [ ! -e "$W/go.$name" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i + 1)); done
        rm -f "$W/go.$name"
    done
    for name in "$@"; do echo; done >&9
}
posted_ids() { # output file: the bills it posted, one a line
    grep '"result":"posted"' "$1" | sed 's/.*"billid":\([0-9]*\).*/\1/' | sort
}
unposted() { # id files: how many of the bills they name are not posted in the books
    n=0
    for id in $(cat "$@"); do
        [ "$(sqlite3 "$DB_LOCAL" "select ifcheck from billindex where billid=$id")" = 1 ] || n=$((n + 1))
    done
    echo $n
}
small_books() { # drafts
    rm -rf "$MARKER"
    rm -f "$DB_LOCAL-journal"
    cp "$BIN/data/kvrdb.fdb" "$DB_LOCAL"
    chmod 600 "$DB_LOCAL"
    "$BIN/mkdrafts" "$DB_LOCAL" "$1" "$W/answers.json" >/dev/null
}
start_pc_a() { # PC-A posts 400 drafts in the background ($a) once it holds the books
    small_books 400
    "$BIN/postdrafts" "$W/pc1/data/kvrdb.fdb" --pc PC-A --answers "$W/answers.json" >"$W/a.out" 2>"$W/a.err" &
    a=$!
    i=0
    while [ ! -e "$MARKER/holder" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
}

# The paused holder continued ($ra, its output a.*) beside PC-B ($rb, b.*):
# PC-A wrote nothing more, saying so; no bill posted by both; every bill
# reported posted is in the books. A bill committed before the pause may be
# reported after it.
judge_paused() { # label words_in_pc_a_errors
    after=$(posted_ids "$W/a.out" | wc -l)
    posted_ids "$W/a.out" >"$W/a.ids"
    posted_ids "$W/b.out" >"$W/b.ids"
    twice=$(comm -12 "$W/a.ids" "$W/b.ids" | wc -l)
    lost=$(unposted "$W/a.ids" "$W/b.ids")
    if [ "$after" -gt $((before + 1)) ] || [ "$twice" -ne 0 ] || [ "$lost" -ne 0 ] || [ $ra -eq 0 ] ||
        [ $rb -ne 0 ] || ! grep -qE "$2" "$W/a.err"; then
        echo "FAIL (paused, $1, $mode): PC-A posted $before, then $((after - before)) more (exit $ra)," \
            "PC-B $(wc -l <"$W/b.ids") (exit $rb), by both $twice, reported but not in the books $lost;" \
            "PC-A: $(tail -n 2 "$W/a.err" | cut -c1-160) PC-B: $(tail -n 1 "$W/b.err" | cut -c1-160)"
        fail=1
    else
        echo "ok (paused, $1, $mode): PC-A posted $before, $((after - before)) reported after it was continued," \
            "PC-B $(wc -l <"$W/b.ids"), none by both; PC-A: $(grep -E "$2" "$W/a.err" | head -n 1 | cut -c1-160)"
    fi
}

whole() { # label: the books pass the full check through the share
    if ! "$BIN/postdrafts" "$W/pc1/data/kvrdb.fdb" --pc PC1 --check --billid 0 --answers "$W/answers.json" \
        >/dev/null 2>"$W/whole.err" && grep -q "not a working database\|integrity" "$W/whole.err"; then
        echo "FAIL ($1): the books are damaged: $(cat "$W/whole.err")"
        fail=1
    fi
}

RUNS=${SSHFS_CHECK_RUNS:-200}
stopped_runs=0 stopped_bad=0
remount() { # both mounts afresh in caching mode $mode
    fusermount3 -u "$W/pc1" 2>/dev/null || fusermount -u "$W/pc1"
    fusermount3 -u "$W/pc2" 2>/dev/null || fusermount -u "$W/pc2"
    if [ "$mode" = default ]; then
        mount_share "$W/pc1"
        mount_share "$W/pc2"
    else
        mount_share "$W/pc1" -o "$mode"
        mount_share "$W/pc2" -o "$mode"
    fi
}
for mode in ${SSHFS_CHECK_MODES:-default dir_cache=no cache_timeout=600}; do
    remount
    both=0 one=0 neither=0 bad=0
    r=0
    only_paused && r=$RUNS
    while [ $r -lt "$RUNS" ]; do
        r=$((r + 1))
        small_books 8
        sh -c "$AT_GO" "$W/go" A "$BIN/postdrafts" "$W/pc1/data/kvrdb.fdb" --pc PC-A --answers "$W/answers.json" \
            >"$W/a.out" 2>"$W/a.err" 9<&- &
        a=$!
        as_pc_b sh -c "$AT_GO" "$W/go" B "$BIN/postdrafts" "$W/pc2/data/kvrdb.fdb" --pc PC-B \
            --answers "$W/answers.json" >"$W/b.out" 2>"$W/b.err" 9<&- &
        b=$!
        go A B
        wait $a || true
        wait $b || true
        na=$(posted_ids "$W/a.out" | wc -l)
        nb=$(posted_ids "$W/b.out" | wc -l)
        if [ "$na" -gt 0 ] && [ "$nb" -gt 0 ]; then
            both=$((both + 1))
            echo "FAIL (together, $mode, run $r): both posted ($na and $nb bills)"
            fail=1
        elif [ "$na" -gt 0 ] || [ "$nb" -gt 0 ]; then
            one=$((one + 1))
        else
            neither=$((neither + 1))
            echo "neither posted ($mode, run $r): PC-A: $(tail -n 1 "$W/a.err") PC-B: $(tail -n 1 "$W/b.err")"
        fi
        [ -e "$MARKER/holder" ] && { echo "FAIL (together, $mode, run $r): the holder outlived its programs"; fail=1; bad=$((bad + 1)); }
        [ -e "$DB_LOCAL-journal" ] && { echo "FAIL (together, $mode, run $r): a journal was left"; fail=1; bad=$((bad + 1)); }
        [ $((r % 10)) -eq 0 ] && whole "together, $mode, run $r"
    done
    only_paused || echo "together ($mode): $RUNS starts of two computers: one posted $one, both posted $both, neither $neither," \
        "left behind $bad"

    # The marker removed by hand while PC-A posts, PC-B started at once.
    for r in $(only_paused || echo 1 2 3 4); do
        start_pc_a
        sleep 0.3
        rm -rf "$MARKER" &
        as_pc_b "$BIN/postdrafts" "$W/pc2/data/kvrdb.fdb" --pc PC-B --answers "$W/answers.json" \
            >"$W/b.out" 2>"$W/b.err" &
        b=$!
        wait $a || true
        wait $b || true
        twice=$(posted_ids "$W/a.out" >"$W/a.ids"; posted_ids "$W/b.out" >"$W/b.ids"; comm -12 "$W/a.ids" "$W/b.ids" | wc -l)
        if [ "$twice" -ne 0 ]; then
            echo "FAIL (removed, $mode, run $r): $twice bills posted by both"
            fail=1
        else
            echo "ok (removed, $mode, run $r): PC-A posted $(wc -l <"$W/a.ids"), PC-B $(wc -l <"$W/b.ids"), none by both;" \
                "PC-A: $(tail -n 1 "$W/a.err" | cut -c1-100)"
        fi
        whole "removed, $mode, run $r"
    done

    # A workstation started right after the sharing computer's program ended.
    for r in $(only_paused || echo 1 2 3 4); do
        small_books 4
        "$BIN/postdrafts" "$DB_LOCAL" --pc SERVER --answers "$W/answers.json" >/dev/null 2>&1
        small_start=$(date +%s.%N)
        if as_pc_b "$BIN/postdrafts" "$W/pc2/data/kvrdb.fdb" --pc PC-B --answers "$W/answers.json" \
            >/dev/null 2>"$W/b.err"; then
            echo "ok (next, $mode, run $r): PC-B got the books in $(awk "BEGIN{print $(date +%s.%N) - $small_start}") s"
        else
            echo "FAIL (next, $mode, run $r): PC-B refused: $(cat "$W/b.err")"
            fail=1
        fi
    done

    # A holder ended by SIGTERM: nothing left, the next start a clean one.
    if ! only_paused; then
    start_pc_a
    sleep 0.5
    kill -TERM $a
    wait $a || true
    if [ -e "$MARKER/holder" ] || [ -e "$DB_LOCAL-journal" ]; then
        echo "FAIL (SIGTERM, $mode): left behind: $(ls "$W/share/data")"
        fail=1
    else
        echo "ok (SIGTERM, $mode): nothing left after $(posted_ids "$W/a.out" | wc -l) bills"
    fi
    fi

    # A holder stopped under its lease between two bills: its output is a
    # FIFO of one page, which it fills and then waits on, every bill before
    # committed. Its holder is removed on the server; PC-B red-reverses the
    # first bill PC-A posted and gives the books back; PC-A is continued. It
    # writes nothing more and exits 1 naming the last bill it posted; the
    # books pass the integrity check and are, table by table, what PC-A's
    # bills and PC-B's reversal make on a local copy of the same books.
    # Each run on fresh mounts: the holder stopped leaves its journal (its
    # header cleared), which the next books' making removes on the server
    # while a mount may still show it.
    r=0
    while [ $r -lt "${SSHFS_CHECK_STOPPED_RUNS:-4}" ]; do
        r=$((r + 1))
        small_books 400
        remount
        cp "$DB_LOCAL" "$W/start.fdb"
        rm -f "$W/a.fifo"
        mkfifo "$W/a.fifo"
        exec 3<>"$W/a.fifo"
        perl -e 'fcntl(STDIN, 1031, 4096) or die "F_SETPIPE_SZ: $!\n"' <&3 # 1031: F_SETPIPE_SZ
        "$BIN/postdrafts" "$W/pc1/data/kvrdb.fdb" --pc PC-A --now "2024-03-05 11:00:00" \
            --answers "$W/answers.json" >"$W/a.fifo" 2>"$W/a.err" 3<&- 9<&- &
        a=$!
        exec 4<"$W/a.fifo" 3<&-
        i=0
        until grep -q 'pipe_write$' "/proc/$a/wchan" 2>/dev/null || ! kill -0 $a 2>/dev/null || [ $i -ge 1200 ]; do
            sleep 0.05
            i=$((i + 1))
        done
        kill -STOP $a 2>/dev/null || true
        stopped_at=$(date +%s.%N)
        cat <&4 >"$W/a.out" 9<&- &
        reader=$!
        exec 4<&-
        sleep 0.2
        before=$(posted_ids "$W/a.out" | wc -l)
        journal=no
        [ -e "$DB_LOCAL-journal" ] && journal=yes
        x=$(grep '"result":"posted"' "$W/a.out" | head -n 1 | sed 's/.*"billid":\([0-9]*\).*/\1/')
        rm -f "$MARKER/holder"
        as_pc_b "$BIN/postdrafts" "$W/pc2/data/kvrdb.fdb" --pc PC-B --now "2024-03-05 11:00:00" \
            --answers "$W/answers.json" --reverse "${x:-0}" >"$W/b.out" 2>"$W/b.err" 9<&- && rb=0 || rb=$?
        held=$(awk "BEGIN{printf \"%.1f\", $(date +%s.%N) - $stopped_at}")
        kill -CONT $a 2>/dev/null || true
        wait $a && ra=0 || ra=$?
        wait $reader || true
        left=no
        [ -e "$DB_LOCAL-journal" ] && left="yes ($(stat -c %s "$DB_LOCAL-journal") bytes)"
        last=$(grep '"result":"posted"' "$W/a.out" | tail -n 1 | sed 's/.*"billid":\([0-9]*\).*/\1/')
        # The reference: the same bills in the same order, then the reversal.
        rm -rf "$W/ref"
        mkdir -p "$W/ref/data"
        cp "$W/start.fdb" "$W/ref/data/kvrdb.fdb"
        again=$(grep '"result":"\(posted\|refused\)"' "$W/a.out" | sed 's/.*"billid":\([0-9]*\).*/--billid \1/')
        # shellcheck disable=SC2086
        "$BIN/postdrafts" "$W/ref/data/kvrdb.fdb" --pc PC-A --now "2024-03-05 11:00:00" --answers "$W/answers.json" \
            $again >/dev/null 2>"$W/ref.err" 9<&- &&
            "$BIN/postdrafts" "$W/ref/data/kvrdb.fdb" --pc PC-B --now "2024-03-05 11:00:00" \
                --answers "$W/answers.json" --reverse "${x:-0}" >/dev/null 2>>"$W/ref.err" 9<&- ||
            echo "FAIL (stopped, $mode, run $r): the reference: $(cat "$W/ref.err")"
        sqlite3 "$W/ref/data/kvrdb.fdb" .dump >"$W/ref.sql"
        sqlite3 "$DB_LOCAL" .dump >"$W/got.sql"
        integrity=$(sqlite3 "$DB_LOCAL" "pragma integrity_check" 2>&1 | head -n 3 | tr '\n' ' ')
        differs=$(diff "$W/ref.sql" "$W/got.sql" | grep -c '^[<>]' || true)
        if [ $rb -ne 0 ] || ! grep -q '"result":"reversed"' "$W/b.out" || [ $ra -ne 1 ] ||
            ! grep -q "stopped: the books' marker was removed" "$W/a.err" ||
            ! grep -q "(the last: bill $last)" "$W/a.err" || [ -e "$MARKER/holder" ] ||
            [ "$integrity" != "ok " ] || [ "$differs" -ne 0 ]; then
            echo "FAIL (stopped, $mode, run $r): stopped ${held} s (journal: $journal), PC-A posted $before," \
                "$(posted_ids "$W/a.out" | wc -l) in all (exit $ra); PC-B reversed bill $x (exit $rb);" \
                "integrity: $integrity; $differs lines differ from the reference; a journal left: $left;" \
                "PC-A: $(tail -n 1 "$W/a.err" | cut -c1-200) PC-B: $(tail -n 1 "$W/b.err" | cut -c1-160)"
            diff "$W/ref.sql" "$W/got.sql" | head -n 6
            fail=1
            stopped_bad=$((stopped_bad + 1))
        else
            echo "ok (stopped, $mode, run $r): stopped ${held} s, PC-A posted $((before + 0)) before," \
                "$(posted_ids "$W/a.out" | wc -l) in all, the last $last; PC-B reversed bill $x; the books are the" \
                "reference's; a journal left: $left; PC-A: $(grep 'stopped:' "$W/a.err" | head -n 1 | cut -c1-120)"
        fi
        stopped_runs=$((stopped_runs + 1))
    done
    # The cases after it start on fresh mounts as well.
    [ "$r" -eq 0 ] || remount

    # A holder paused past the stale time. Nobody takes it over: PC-B's tool
    # is refused naming PC-A, and PC-A, continued, posts the rest.
    for takeover in $(only_stopped || echo no yes lapsed); do
        start_pc_a
        sleep 0.5
        kill -STOP $a 2>/dev/null || true
        sleep 22
        before=$(posted_ids "$W/a.out" | wc -l)
        if [ $takeover = yes ]; then
            # As the program's takeover does: the stale holder moved aside.
            mv "$MARKER/holder" "$W/share/data/stale-holder"
            rm -f "$W/share/data/stale-holder"
            as_pc_b "$BIN/postdrafts" "$W/pc2/data/kvrdb.fdb" --pc PC-B --answers "$W/answers.json" \
                >"$W/b.out" 2>"$W/b.err" &
            b=$!
            i=0
            while ! grep -q PC-B "$MARKER/holder" 2>/dev/null && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
            kill -CONT $a
            wait $a && ra=0 || ra=$?
            wait $b && rb=0 || rb=$?
            # Stopped inside a commit, it says that bill may have been taken over.
            judge_paused "taken over" "removed or names another program|may have been taken over"
        elif [ $takeover = lapsed ]; then
            # Its stale holder removed by hand and nobody in yet: continued,
            # PC-A writes nothing more and does not put it back; PC-B then
            # rolls back PC-A's open bill and posts the rest.
            mv "$MARKER/holder" "$W/share/data/stale-holder"
            rm -f "$W/share/data/stale-holder"
            kill -CONT $a
            wait $a && ra=0 || ra=$?
            as_pc_b "$BIN/postdrafts" "$W/pc2/data/kvrdb.fdb" --pc PC-B --answers "$W/answers.json" \
                >"$W/b.out" 2>"$W/b.err" && rb=0 || rb=$?
            judge_paused lapsed "不再写入账本|may have been taken over"
        else
            if as_pc_b "$BIN/postdrafts" "$W/pc2/data/kvrdb.fdb" --pc PC-B --answers "$W/answers.json" \
                >"$W/b.out" 2>"$W/b.err"; then
                echo "FAIL (paused, $mode): PC-B was let in beside a paused PC-A"
                fail=1
            elif ! grep -q "账本正在被电脑【PC-A】" "$W/b.err" || [ -n "$(posted_ids "$W/b.out")" ]; then
                echo "FAIL (paused, $mode): PC-B not refused naming PC-A: $(cat "$W/b.err")"
                fail=1
            fi
            kill -CONT $a
            wait $a && ra=0 || ra=$?
            after=$(posted_ids "$W/a.out" | wc -l)
            # Stopped inside a commit, it outlived its lease: it says so
            # for that bill and stops, every bill it reported in the books.
            posted_ids "$W/a.out" >"$W/a.ids"
            if grep -q "while this bill was being saved" "$W/a.err" && [ $ra -eq 1 ] &&
                [ "$(unposted "$W/a.ids")" -eq 0 ]; then
                echo "ok (paused, $mode): PC-B refused; PC-A, stopped inside a bill, stopped at it when continued" \
                    "($after posted, each in the books): $(grep -o 'bill [0-9]*: the books may have been taken over' "$W/a.err")"
            elif [ $ra -ne 0 ] || [ "$(grep -c '"result"' "$W/a.out")" -ne 400 ]; then
                echo "FAIL (paused, $mode): PC-A continued, $after posted, $(grep -c '"result"' "$W/a.out") of 400 done" \
                    "(exit $ra): $(tail -n 1 "$W/a.err")"
                fail=1
            else
                echo "ok (paused, $mode): PC-B refused: $(cat "$W/b.err"); PC-A continued: $before, then $after posted,"\
                    "every bill done"
            fi
        fi
        [ -e "$MARKER/holder" ] && { echo "FAIL (paused, $mode): the holder outlived its programs"; fail=1; }
        whole "paused, $mode"
    done
done

echo "stopped holder: $stopped_runs runs, $stopped_bad failed"
[ $fail -eq 0 ] && echo "sshfs check passed" || echo "sshfs check FAILED"
exit $fail
