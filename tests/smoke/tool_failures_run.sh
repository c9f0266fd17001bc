#!/usr/bin/env bash
# The command-line tools on broken input and on input they used to misname,
# run from a copy of the game folder (its archives packed by the tools) with
# a few small junk files: each row's exit status, the most lines standard
# error may hold (the engine's log stays out of it unless asked for), and a
# pattern (grep -E) the last line of standard error must match, or the first
# line of standard output when the pattern starts with "out:".
#   tool_failures_run.sh SOURCE_DIR TOOLS_DIR
set -u
source_dir=$1
tools_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source_dir/game" "$work/game"
mkdir -p "$work/tests"
cp -r "$source_dir/tests/fixtures" "$work/tests/fixtures"
ln -s "$tools_dir" "$work/tools"
cd "$work" || exit 1
for folder in texture script raw; do tools/vorly-pack build "game/$folder" || exit 1; done
printf 'not a script at all\n' >notxml.txt
printf 'JUNKJUNK' >junk.dat
printf 'RIFF is what this is not\n' >notsound.ogg
fail=0

# status|most stderr lines|pattern|command
expected=$(cat <<'TABLE'
1|1|^vorly-texture: nosuch\.png が見つかりません$|tools/vorly-texture info game nosuch.png
1|9999|^vorly-texture: nosuch\.png が見つかりません$|tools/vorly-texture info game nosuch.png --log
0|0|^$|tools/vorly-frame game tests/fixtures/frame/scene.txt out.png
0|0|^$|tools/vorly-texture png game bullet.png out.png
1|1|^vorly-scriptdump: notxml\.txt: not XML from offset 0 on|tools/vorly-scriptdump notxml.txt
0|1|^vorly-input: junk\.dat が短すぎます \(8 バイト\)$|tools/vorly-input keyconfig junk.dat
1|1|^vorly-sound: notsound\.ogg is not a sound vorly-sound can read|tools/vorly-sound info notsound.ogg
1|1|^vorly-sound: notsound\.ogg is not a sound vorly-sound can read|tools/vorly-sound render notsound.ogg
1|1|^vorly-sound: cannot read nosuch\.ogg: no such file$|tools/vorly-sound info nosuch.ogg
1|1|^vorly-scriptrun: label "stage1_scenery" \(object\) is in none of the scripts read \(game/script/stage1\.xml\)|tools/vorly-scriptrun game/script/stage1.xml --frames 1
1|1|^vorly-scriptrun: action "ring" reads \$1, \$2, not given|tools/vorly-scriptrun game/script/stage1.xml game/script/background.xml --label ring --frames 1
0|0|out:^b 1 1 [0-9.]+ [0-9.]+ [0-9.]+ 3$|tools/vorly-scriptrun game/script/stage1.xml game/script/background.xml --label ring --frames 1 --param 1=8 --param 2=3
TABLE
)

while IFS='|' read -r want_status most pattern command; do
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy bash -c "$command" >out.txt 2>err.txt
  status=$?
  lines=$(wc -l <err.txt)
  if [ "${pattern#out:}" != "$pattern" ]; then
    pattern=${pattern#out:}
    checked=$(head -n 1 out.txt)
  else
    checked=$(tail -n 1 err.txt)
  fi
  if [ "$status" -ne "$want_status" ]; then
    echo "exit status $status, expected $want_status: $command"; tail -n 3 err.txt; fail=1
  elif [ "$lines" -gt "$most" ]; then
    echo "$lines lines on standard error, at most $most expected: $command"; head -n 3 err.txt; fail=1
  elif ! grep -qE -- "$pattern" <<<"$checked"; then
    echo "'$checked' does not match '$pattern': $command"; fail=1
  elif grep -q nan out.txt; then
    echo "a number that is not one in the output: $command"; fail=1
  else
    echo "ok: $command"
  fi
done <<<"$expected"
exit $fail
