# Sourced by the smoke scripts: takes the program and the bundled game from
# the command line, copies the game into a temporary folder removed at exit,
# and gives the headless run and the verdict they share.
#
# A run lasts until what the script checks has happened (a log line, a frame
# reached, sound in the mix file), never a fixed number of seconds: the tests
# run on busy machines. Each wait is bounded by $bound seconds, which only a
# hang reaches.
set -u
program=$1
game=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$game" "$work/game"
log="$work/game/debug.txt"
fail=0
bound=300

# Whether the program started by start_program has ended.
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

# Runs the command given until it succeeds; answers 1 when $bound seconds
# pass first, or when the program started by start_program ended and the
# command still fails.
wait_until() {
  local end=$((SECONDS + bound))
  until "$@"; do
    if [ -n "${program_pid:-}" ] && program_ended; then "$@"; return; fi
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# Whether the run reached its frame $1: the frame capture saved it.
frame_reached() { [ -e "$work/frame-$1.png" ]; }

# Starts the program headless on the copy in the background, with the
# environment assignments given (they may override the SDL drivers); sets
# program_pid. VORLY_CAPTURE makes it save frame 60, so that frame_reached
# can tell when the game has run that far.
start_program() {
  env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy VORLY_CAPTURE=60 VORLY_CAPTURE_DIR="$work" "$@" \
    "$program" "$work/game" &
  program_pid=$!
}

# Once the command given succeeds, stops the program with SIGTERM as a user
# closing the window would, and waits for its end; answers its exit status
# and sets stopped_after_ms to the milliseconds from SIGTERM to the end.
# A command that never succeeds fails the script and names itself; so does a
# program still running $bound seconds after SIGTERM (then killed).
stop_program_when() {
  if ! wait_until "$@"; then echo "the run never came to: $*"; fail=1; fi
  local sent
  sent=$(date +%s%N)
  kill -TERM "$program_pid" 2>/dev/null
  if ! wait_until program_ended; then
    echo "the program did not end within $bound s of SIGTERM"; fail=1
    kill -KILL "$program_pid" 2>/dev/null
  fi
  wait "$program_pid"
  local status=$?
  stopped_after_ms=$((($(date +%s%N) - sent) / 1000000))
  program_pid=
  rm -f "$work"/frame-*.png
  return $status
}

# Runs the program until its frame 60, then stops it with SIGTERM; answers
# the program's exit status.
run_program() {
  start_program
  stop_program_when frame_reached 60
}

# Runs the program until it ends by itself; answers its exit status, or 124
# when it was still running after $bound seconds (then stopped with SIGTERM,
# on which it would end with 0 as if it had ended by itself).
run_program_to_end() {
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout -s TERM "$bound" "$program" "$work/game"
}

# Ends the script: fails with the debug log shown when any check failed.
finish() {
  if [ "$fail" -ne 0 ]; then echo "--- debug.txt"; cat "$log"; fi
  exit $fail
}
