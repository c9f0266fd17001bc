#!/usr/bin/env bash
# Runs the program headless against the test ranking server (vorly-rankpeer,
# on 127.0.0.1 only): with nothing listening, in normal mode (the opening's
# messages in order, the cache filled), and in hostile modes (each mode's log
# line; the game plays on, ends cleanly on SIGTERM and keeps its score file),
# and with a silent one (the release does not wait out a receive).
# Each run lasts until the exchange it checks has happened.
# Arguments: the program, the bundled game, the peer.
source "$(dirname "$0")/common.sh"
peer=$3
peer_out="$work/peer.txt"

# Starts the peer in a mode (further arguments go to the peer); sets peer_pid and port.
start_peer() {
  : > "$peer_out"
  "$peer" --port 0 --mode "$@" --timeout "$bound" > "$peer_out" &
  peer_pid=$!
  wait_until grep -q '^listening' "$peer_out"
  port=$(head -n 1 "$peer_out" | sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p')
  if [ -z "$port" ]; then echo "the peer did not start"; fail=1; fi
}

stop_peer() { kill "$peer_pid" 2>/dev/null; wait "$peer_pid" 2>/dev/null; }

# Whether the peer's transcript holds the line given, whole.
peer_said() { grep -qxF -- "$1" "$peer_out"; }

# Checks the end of the run of case $1: exit status $2 and the release block.
check_end() {
  if [ "$2" -ne 0 ]; then echo "$1: exit status $2, expected 0"; fail=1; fi
  if [ "$(tail -n 1 "$log")" != "開放処理が終了しました" ] || ! grep -qx "Network Manager を開放しました" "$log"; then
    echo "$1: no full release block"; fail=1
  fi
}

# Runs the program until the command given succeeds, then SIGTERM; checks
# the end. Arguments: case name, then the command.
run_until() {
  local name=$1
  shift
  rm -f "$log"
  start_program
  stop_program_when "$@"
  check_end "$name" $?
}

# Whether a line of the debug log holds the text given.
logged() { [ -f "$log" ] && grep -qF -- "$1" "$log"; }

expect_line() {
  if ! logged "$2"; then echo "$1: no line '$2' in debug.txt"; fail=1; fi
}

# Nothing listening: the default server, a connection failure, a clean end.
# (The variable names a port the peer held a moment ago and gave back.)
start_peer normal
stop_peer
export VORLY_RANKING_SERVER=127.0.0.1:$port
run_until offline logged "サーバに接続できませんでした  Host:127.0.0.1 Port:$port  ECONNREFUSED"
expect_line offline "ランキングサーバ : 127.0.0.1:$port"
expect_line offline "サーバに接続できませんでした  Host:127.0.0.1 Port:$port  ECONNREFUSED"

# Normal: the opening, in order, then bye when the program ends. Each request
# waits for the answer to the one before, so once the last one ("rank") has
# come every table before it is in the program's records.
start_peer normal
export VORLY_RANKING_SERVER=127.0.0.1:$port
run_until normal peer_said rank
wait_until peer_said closed
stop_peer
expect_line normal "サーバに接続しました"
expected="hello 512
hello 512
identity
name
$(for i in $(seq 12); do echo "score crc=ok"; done)
$(for a in 0 1 2 3; do for b in 0 1 2; do echo "ranking $a $b 0"; done; done)
commit 0
$(for a in 0 1 2 3; do for b in 0 1 2; do echo "replaylist $a $b 0 0"; done; done)
$(for s in 0 1 2; do for k in 10 20 21 30 31 40 41 42 50 51 52 60 61 62 70 71; do echo "replaylist 0 $s 1 $k"; done; done)
commit 1
rank
bye 512
closed"
got=$(tail -n +2 "$peer_out" | sed -e 's/^\(identity\|name\) .*/\1/' -e 's/^\(score crc=ok\) .*/\1/')
if [ "$got" != "$expected" ]; then
  echo "normal: the peer's transcript differs:"; diff <(echo "$expected") <(echo "$got") | head -20; fail=1
fi
# Rank 0's score (word 2, little-endian) of each of the twelve cached tables.
cache_scores=$(for i in $(seq 0 11); do
  od -An -tu4 --endian=little -j $((4 + i * 11200 + 8)) -N 4 "$work/game/data/cache.dat" | tr -d ' '
done | paste -sd ' ')
if [ "$cache_scores" != "1000000 2000000 3000000 4000000 5000000 6000000 7000000 8000000 9000000 10000000 11000000 12000000" ]; then
  echo "normal: cache.dat rank 0 scores are '$cache_scores'"; fail=1
fi

# Empty tables: every answer is empty, and the whole opening still goes through.
start_peer normal --records 0
export VORLY_RANKING_SERVER=127.0.0.1:$port
run_until empty peer_said rank
wait_until peer_said closed
stop_peer
if grep -q "Closed" "$log"; then echo "empty: an empty answer was taken for a closed connection"; fail=1; fi
if [ "$(tail -n 3 "$peer_out" | head -n 1)" != "rank" ]; then echo "empty: the opening did not reach the rank table"; fail=1; fi

# Silent: the server answers nothing. Once the first table is asked for, the
# worker waits for its answer, trying a receive every 20 ms for 40 s, and
# SIGTERM comes then. The release stops the worker at its next try and says
# bye at once; a release that waited for the tries to run out would say it
# only after them (a busy machine only lengthens them). The release's
# network step, from the line before it to the bye, is timed against the
# tries left when it began; the start-up, which goes on after the table is
# asked for, takes part of them first. Times in microseconds.
now() { echo "${EPOCHREALTIME//[.,]/}"; }
answer_awaited() { peer_said "ranking 0 0 0" && asked=$(now); }
start_peer silent
export VORLY_RANKING_SERVER=127.0.0.1:$port
rm -f "$log" "$work/step.time" "$work/bye.time"
asked=
start_program
(wait_until logged "XML Manager を開放しました" && now >"$work/step.time" &&
  wait_until peer_said "bye 512" && now >"$work/bye.time") &
watcher=$!
stop_program_when answer_awaited
check_end silent $?
wait "$watcher"
wait_until peer_said closed
stop_peer
if [ ! -s "$work/bye.time" ]; then
  echo "silent: the server was never told bye"; fail=1
elif [ -n "$asked" ]; then
  step=$(cat "$work/step.time")
  waited=$((($(cat "$work/bye.time") - step) / 1000))
  left=$(((asked + 40000000 - step) / 1000))
  echo "silent: the network step took $waited ms with $left ms of the receive's tries left"
  if [ "$left" -lt 10000 ]; then
    echo "silent: the start-up used up the receive's tries: the wait on them cannot be told"
  else
    if [ "$waited" -ge $((left / 2)) ]; then echo "silent: the release waited for the receive's tries"; fail=1; fi
    if logged "受信できませんでした"; then echo "silent: the stop asked for by the release was logged as a failure"; fail=1; fi
  fi
fi

# Hostile servers: the mode's line, and the score file untouched.
for case in "badcrc|サーバからのデータが壊れています  Subtype:1  Length:840" \
            "huge|サーバからのデータが大きすぎます  Subtype:1  Length:4294967280" \
            "close|サーバからの応答を受信できませんでした  Header  Closed" \
            "garbage|サーバから不明な応答を受け取りました" \
            "unsolicited|サーバから予期しない応答を受け取りました  Subtype:2  Length:67108864"; do
  mode=${case%%|*}
  line=${case#*|}
  cp "$work/game/data/score.dat" "$work/score.before"
  start_peer "$mode"
  export VORLY_RANKING_SERVER=127.0.0.1:$port
  run_until "$mode" logged "$line"
  stop_peer
  expect_line "$mode" "$line"
  if ! cmp -s "$work/game/data/score.dat" "$work/score.before"; then echo "$mode: score.dat changed"; fail=1; fi
done
finish
