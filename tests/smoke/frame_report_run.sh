#!/usr/bin/env bash
# The probes a measured play sets in the environment, on the real program:
# fed a key file (VORLY_PLAY_KEYS) that picks RANKING on the title, leaves
# it with Z and then picks START, it writes a frame report
# (VORLY_FRAME_REPORT) of one well-formed line per shown frame, frame steps
# rising, whose screens come in play order: the title, the ranking, the
# title, the stage, each at the frame step the keys make it show, the game
# reset's step before it showing the old scene's picture once more (the
# scripts load no scene in the background, so the frames are the same on
# every machine). The run lasts until the report holds 30 frames of the
# stage. A key file or report file the program cannot use gets one stderr
# line naming it, and the game runs on without that probe.
source "$(dirname "$0")/common.sh"

# Down three times from START to RANKING, Z; Z again once the ranking has
# shown more than a second; Z on the title's START.
keys="$work/keys.txt"
printf '# frames counted from the first frame step\n30 30 0xD0\n40 40 0xD0\n50 50 0xD0\n60 60 0x2C\n160 160 0x2C\n230 230 0x2C\n' > "$keys"
report="$work/frames.txt"

stage_frames() { [ -e "$report" ] && [ "$(grep -c ' stage1 ' "$report")" -ge 30 ]; }
start_program VORLY_PLAY_KEYS="$keys" VORLY_FRAME_REPORT="$report"
stop_program_when stage_frames
status=$?
if [ "$status" -ne 0 ]; then echo "exit status $status, expected 0"; fail=1; fi

# Each line "<frame> <screen> <cpu_us> <faults>"; the frames rise; the
# screens in the order they show, each with the frame step it first shows at.
verdict=$(python3 - "$report" <<'PY'
import re, sys
shown, last, problems, lines = [], -1, [], {}
for number, line in enumerate(open(sys.argv[1], encoding="ascii", errors="replace"), 1):
    match = re.fullmatch(r"(\d+) ([!-~]+) (\d+) (\d+)\n", line)
    if not match:
        problems.append("line %d is no report line: %r" % (number, line[:80]))
        continue
    frame, screen = int(match.group(1)), match.group(2)
    if frame <= last:
        problems.append("line %d: frame %d after frame %d" % (number, frame, last))
    last = frame
    lines[frame] = screen
    if not shown or shown[-1][0] != screen:
        shown.append((screen, frame))
# A later scene's reset step shows the scene before it once more.
for (old, _), (new, frame) in zip(shown, shown[1:]):
    if lines.get(frame - 1) != old:
        problems.append("reset step %d showed %s, expected %s" % (frame - 1, lines.get(frame - 1, "nothing"), old))
print("\n".join(problems) if problems else " ".join("%s@%d" % each for each in shown))
PY
)
expected="title@1 ranking@72 title@173 stage1@242"
if [ "$verdict" != "$expected" ]; then
  echo "the report's screens: $verdict"
  echo "expected:             $expected"
  fail=1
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
