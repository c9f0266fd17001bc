#!/usr/bin/env bash
# The probes a measured play sets in the environment, on the real program:
# fed a key file (VORLY_PLAY_KEYS) that picks RANKING on the title, leaves
# it with Z and then picks START, it writes a frame report
# (VORLY_FRAME_REPORT) of one well-formed line per shown frame, frame steps
# rising, whose screens come in play order: the title, the ranking, the
# title, the stage, each at the frame step the keys make it show (the
# scripts load no scene in the background, so the frames are the same on
# every machine). Every frame step has its line but the game resets' (the
# step before each scene's first line), which show nothing; each line's wall
# time is at least its CPU time. Captures (VORLY_CAPTURE) are numbered by the
# same frame steps: the ranking's reset step is saved from the ranking's
# first picture. The run lasts until the report holds 30 frames of the
# stage. A key file or report file the program cannot use gets one stderr
# line naming it, and the game runs on without that probe.
source "$(dirname "$0")/common.sh"

# Down three times from START to RANKING, Z; Z again once the ranking has
# shown more than a second; Z on the title's START.
keys="$work/keys.txt"
printf '# frames counted from the first frame step\n30 30 0xD0\n40 40 0xD0\n50 50 0xD0\n60 60 0x2C\n160 160 0x2C\n230 230 0x2C\n' > "$keys"
report="$work/frames.txt"

shots="$work/shots"
mkdir "$shots"
stage_frames() { [ -e "$report" ] && [ "$(grep -c ' stage1 ' "$report")" -ge 30 ]; }
start_program VORLY_PLAY_KEYS="$keys" VORLY_FRAME_REPORT="$report" VORLY_CAPTURE=70,71,72 VORLY_CAPTURE_DIR="$shots"
stop_program_when stage_frames
status=$?
if [ "$status" -ne 0 ]; then echo "exit status $status, expected 0"; fail=1; fi

# Each line "<frame> <screen> <cpu_us> <faults> <wall_us>"; the frames rise;
# the screens in the order they show, each with the frame step it first
# shows at.
verdict=$(python3 - "$report" <<'PY'
import re, sys
shown, last, problems, frames = [], -1, [], []
for number, line in enumerate(open(sys.argv[1], encoding="ascii", errors="replace"), 1):
    match = re.fullmatch(r"(\d+) ([!-~]+) (\d+) (\d+) (\d+)\n", line)
    if not match:
        problems.append("line %d is no report line: %r" % (number, line[:80]))
        continue
    frame, screen, cpu, wall = int(match.group(1)), match.group(2), int(match.group(3)), int(match.group(5))
    if frame <= last:
        problems.append("line %d: frame %d after frame %d" % (number, frame, last))
    last = frame
    frames.append(frame)
    # The CPU time's span lies within the wall time's.
    if wall < cpu:
        problems.append("line %d: wall time %d us under the CPU time %d us" % (number, wall, cpu))
    if not shown or shown[-1][0] != screen:
        shown.append((screen, frame))
# The steps without a line are the game resets': the first scene's, step 0,
# and the one before each later scene's first line.
resets = [0] + [frame - 1 for _, frame in shown[1:]]
missing = sorted(set(range(frames[-1] + 1)) - set(frames)) if frames else []
if missing != resets:
    problems.append("frame steps without a line: %s, expected the reset steps %s" % (missing, resets))
print("\n".join(problems) if problems else " ".join("%s@%d" % each for each in shown))
PY
)
expected="title@1 ranking@72 title@173 stage1@242"
if [ "$verdict" != "$expected" ]; then
  echo "the report's screens: $verdict"
  echo "expected:             $expected"
  fail=1
fi
# Step 71, the ranking's reset, shows nothing: it is saved from step 72, the
# ranking's first picture; step 70 is the title's last.
if ! cmp -s "$shots/frame-71.png" "$shots/frame-72.png"; then
  echo "frame-71.png (a reset step) is not the picture of frame step 72"; fail=1
fi
if [ ! -s "$shots/frame-70.png" ] || cmp -s "$shots/frame-70.png" "$shots/frame-72.png"; then
  echo "frame-70.png is missing or the same picture as the ranking's first"; fail=1
fi

# Files the probes cannot use: a FIFO, a folder, a key file that does not
# parse, a report in a folder that does not exist. "<variable> <file> <line>"
mkfifo "$work/fifo"
mkdir "$work/folder"
printf '10 5 0x2C\n' > "$work/backwards.txt"
while read -r variable file line; do
  file="$work/$file"
  rm -f "$work/stderr.txt"
  start_program "$variable=$file" 2> "$work/stderr.txt"
  stop_program_when frame_reached 60
  status=$?
  expect="$variable: cannot ${line%% *} $file: ${line#* }"
  if [ "$status" -ne 0 ]; then echo "$variable=$file: exit status $status, expected 0"; fail=1; fi
  if [ "$(grep -c "^$variable:" "$work/stderr.txt")" != 1 ] || ! grep -qxF "$expect" "$work/stderr.txt"; then
    echo "$variable=$file: expected the line \"$expect\"; stderr:"; cat "$work/stderr.txt"; fail=1
  fi
done <<'CASES'
VORLY_PLAY_KEYS fifo read it is not a regular file (a FIFO, a device or a socket); no keys fed
VORLY_PLAY_KEYS folder read it is a folder, not a file; no keys fed
VORLY_PLAY_KEYS backwards.txt read line 1: last frame before first; no keys fed
VORLY_FRAME_REPORT fifo write it is not a regular file (a FIFO, a device or a socket); no report
VORLY_FRAME_REPORT missing/frames.txt write its folder does not exist; no report
CASES
finish
