#!/usr/bin/env bash
# The program where what it writes cannot be written and where its archives
# cannot be read, on a copy of the bundled game:
# - "debug.txt" a FIFO: refused at once, the program runs without its log to
#   its frame 60 and ends on SIGTERM with status 0;
# - "data/score.dat.tmp" a FIFO: the save at the end is refused at once, the
#   program ends on SIGTERM and "data/score.dat" keeps its bytes;
# - "data/score.dat.tmp" and "data/gameconfig.dat.tmp" links to a file
#   elsewhere: each link removed with a line naming it, never written through;
# - a lock another process holds on "data/score.dat.tmp": the saves of
#   "data/score.dat" give up after their bound with a line naming it, the
#   file keeps its bytes, and the lock delays the end after SIGTERM by at most
#   5 s (against the run with the links);
# - a data folder's index missing, or a folder in its place: the program, its
#   title sent straight to the stage (which reads the board mesh), ends by
#   itself with status 1 and a last standard error line naming the index;
# - a game folder that cannot be entered: "sorvanthe: ... <folder>: <reason>";
# - a relative capture folder is taken from where the command ran.
source "$(dirname "$0")/common.sh"
pack=$3
# The program's end is bounded too (a hang in its release is killed and fails).
start_bounded() { start_program timeout -s KILL "$bound"; }

mkfifo "$work/game/debug.txt"
start_bounded
stop_program_when frame_reached 60
status=$?
[ "$status" -eq 0 ] || { echo "debug.txt a FIFO: exit status $status"; fail=1; }
rm -f "$work/game/debug.txt"

mkdir -p "$work/game/data"
run_program >/dev/null
score="$work/game/data/score.dat"
cp "$score" "$work/score-before.dat"
mkfifo "$score.tmp"
start_bounded
stop_program_when frame_reached 60
status=$?
[ "$status" -eq 0 ] || { echo "score.dat.tmp a FIFO: exit status $status"; fail=1; }
cmp -s "$score" "$work/score-before.dat" || { echo "score.dat.tmp a FIFO: score.dat changed"; fail=1; }
grep -qF 'data\score.dat.tmp は通常のファイルではないため開きません' "$log" ||
  { echo "score.dat.tmp a FIFO: no line naming it"; fail=1; }
rm -f "$score.tmp"

printf 'elsewhere' >"$work/elsewhere.dat"
for name in score.dat gameconfig.dat; do ln -s "$work/elsewhere.dat" "$work/game/data/$name.tmp"; done
start_bounded
stop_program_when frame_reached 60
status=$?
unlocked_ms=$stopped_after_ms
[ "$status" -eq 0 ] || { echo "links at temporary names: exit status $status"; fail=1; }
[ "$(cat "$work/elsewhere.dat")" = elsewhere ] || { echo "links at temporary names: written through"; fail=1; }
for name in score.dat gameconfig.dat; do
  [ ! -L "$work/game/data/$name.tmp" ] || { echo "$name.tmp: the link is still there"; fail=1; }
  grep -qF "data\\$name.tmp はリンクのため、リンク先には書き込まずに削除しました" "$log" ||
    { echo "$name.tmp a link: no line naming it"; fail=1; }
done

cp "$score" "$work/score-before.dat"
# The holder is the sleep itself, so that ending it lets the lock go.
(exec 9>>"$score.tmp" && flock 9 && exec sleep "$bound") &
holder=$!
wait_until eval '! flock -n "$score.tmp" true' || { echo "the lock on score.dat.tmp was never taken"; fail=1; }
start_bounded
stop_program_when frame_reached 60
status=$?
kill "$holder"
wait "$holder" 2>/dev/null
[ "$status" -eq 0 ] || { echo "score.dat.tmp locked: exit status $status"; fail=1; }
[ "$stopped_after_ms" -le $((unlocked_ms + 5000)) ] ||
  { echo "score.dat.tmp locked: ended $stopped_after_ms ms after SIGTERM (${unlocked_ms} ms unlocked)"; fail=1; }
cmp -s "$score" "$work/score-before.dat" || { echo "score.dat.tmp locked: score.dat changed"; fail=1; }
grep -qF 'data\score.dat.tmp を他のプロセスがロックしたまま 1000 ミリ秒たったため、data\score.dat を書き換えません' "$log" ||
  { echo "score.dat.tmp locked: no line naming it"; fail=1; }
echo "after SIGTERM: ${unlocked_ms} ms, ${stopped_after_ms} ms with score.dat.tmp locked"
rm -f "$score.tmp"

python3 - "$work/game/script/title.xml" <<'PY'
import sys
path = sys.argv[1]
text = open(path, "rb").read()
top = b'<action label="top">'
assert text.count(top) == 1
text = text.replace(top, top + b'<exefile><file>stage1.xml</file></exefile>'
                    b'<exefile><file>background.xml</file></exefile><wait>-1</wait></action>'
                    b'<action label="title_top">')
open(path, "wb").write(text)
PY
"$pack" build "$work/game/script" >/dev/null || { echo "packing the script folder failed"; fail=1; }
# The index, how it is made bad, and how the last line names it.
indexes=$(cat <<'TABLE'
texture/idx.dat|missing|texture\idx.dat がありません
mesh/idx.dat|folder|mesh\idx.dat はフォルダーのため読めません
TABLE
)
while IFS='|' read -r index kind named; do
  mv "$work/game/$index" "$work/index.dat"
  [ "$kind" = folder ] && mkdir "$work/game/$index"
  run_program_to_end 2>"$work/err.txt"
  status=$?
  last=$(tail -n 1 "$work/err.txt")
  if [ "$status" -ne 1 ] || ! grep -qF -- "$named" <<<"$last"; then
    echo "$index $kind: exit status $status, last line '$last', expected 1 and a line naming it"; fail=1
  fi
  rm -rf "${work:?}/game/$index"
  mv "$work/index.dat" "$work/game/$index"
done <<<"$indexes"

"$program" "$work/nosuch" 2>"$work/err.txt"
status=$?
last=$(tail -n 1 "$work/err.txt")
if [ "$status" -ne 1 ] || [ "$last" != "$(basename "$program"): cannot enter the game folder $work/nosuch: No such file or directory" ]; then
  echo "a missing game folder: exit status $status, last line '$last'"; fail=1
fi

mkdir "$work/caps"
(cd "$work" && env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy VORLY_CAPTURE=30 VORLY_CAPTURE_DIR=caps \
  VORLY_CAPTURE_EXIT=1 timeout -s KILL "$bound" "$program" game >/dev/null 2>&1)
status=$?
[ "$status" -eq 0 ] && [ -f "$work/caps/frame-30.png" ] ||
  { echo "VORLY_CAPTURE_DIR=caps: exit status $status, frame-30.png not in the folder the command ran in"; fail=1; }
finish
