#!/usr/bin/env bash
# The command-line tools on broken input and on input they used to misname,
# run from a copy of the game folder (its archives packed by the tools) with
# a few small junk files: each row's exit status, the most lines standard
# error may hold (the engine's log stays out of it unless asked for), and a
# pattern (grep -E) the last line of standard error must match, or the first
# line of standard output when the pattern starts with "out:".
#   tool_failures_run.sh SOURCE_DIR TOOLS_DIR
source "$(dirname "$0")/tools_common.sh"
printf 'not a script at all\n' >notxml.txt
printf 'JUNKJUNK' >junk.dat
printf 'RIFF is what this is not\n' >notsound.ogg
: >empty.xml
mkdir -p emptyindex/script badindex/script
cp game/script/arc.dat emptyindex/script/ && : >emptyindex/script/idx.dat
cp game/script/arc.dat badindex/script/ && head -c 300 game/script/arc.dat >badindex/script/idx.dat
mkfifo fifo.ogg
ln -s loop loop
# The first half of a sound: its Ogg stream stops in a page, its last one missing.
head -c 23000 game/sound/title_bgm.ogg >half.ogg
# A key file whose map and threshold are out of range: 260 bytes of name
# "Pad", then map entries 159 and 200 among good ones, threshold 994303858.
{ printf 'Pad'; head -c 257 /dev/zero; printf '\x64\x65\x66\x67\x9f\x01\x02\xc8\x04\x05\x06\x07\x00\x00\x00\x00'
  printf '\x72\xdf\x43\x3b'; } >range.dat
# A keyboard file whose shot key (entry 4) is no key: the preset Z (44) stands in.
printf '\xc8\xd0\xcb\xcd\xff\x2d\x2e\x1d\x2f\x01\x00\x00\x00\x00\x00\x00' >keys.dat
# An input file of raw bytes: the line names them as text.
printf '\x01\x02\x1b[31mred\n' >raw.txt
# Folders whose archive's temporary files cannot be made: a FIFO, a folder in
# their place (no one can write there, root included).
mkdir packfifo packdir && cp game/mesh/board.x packfifo/ && cp game/mesh/board.x packdir/
mkfifo packfifo/arc.dat.tmp && mkdir packdir/idx.dat.tmp
# A script archive whose "init.xml" entry is overwritten with "J".
mkdir -p catbad && cp -r game/script catbad/
read -r offset size < <(tools/vorly-pack list catbad/script | awk -F '\t' '$1 == "init.xml" { print $2, $3 }')
head -c "$size" /dev/zero | tr '\0' J | dd of=catbad/script/arc.dat bs=64K seek="$offset" oflag=seek_bytes \
  conv=notrunc status=none
# A game whose texture data is all "J", its index as it was.
mkdir -p texbad && cp -r game/texture texbad/
size=$(stat -c %s texbad/texture/arc.dat)
head -c "$size" /dev/zero | tr '\0' J >texbad/texture/arc.dat
# A file where the temporary folder should be.
: >afile
# Keys that go up from START to QUIT on the title and pick it.
printf '30 31 0xC8\n40 41 0x2C\n' >quit.txt
# A game whose title runs "exit" in its tenth frame.
cp -r game game-exit
python3 - game-exit/script/title.xml <<'PY'
import sys
path = sys.argv[1]
text = open(path, encoding="cp932").read()
text = text.replace('<action label="top">',
                    '<action label="top"><wait>10</wait><system><command>exit</command></system>', 1)
open(path, "w", encoding="cp932").write(text)
PY
tools/vorly-pack build game-exit/script || exit 1
fail=0

# status|most stderr lines|pattern|command
expected=$(cat <<'TABLE'
1|1|^vorly-texture: nosuch\.png が見つかりません$|tools/vorly-texture info game nosuch.png
1|9999|^vorly-texture: nosuch\.png が見つかりません$|tools/vorly-texture info game nosuch.png --log
0|0|^$|tools/vorly-frame game tests/fixtures/frame/scene.txt out.png
0|0|^$|tools/vorly-texture png game bullet.png out.png
0|0|^$|env -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR tools/vorly-texture png game bullet.png out.png
0|0|^$|env -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR tools/vorly-frame game tests/fixtures/frame/scene.txt out.png
1|1|^vorly-scriptdump: notxml\.txt: not XML from offset 0 on|tools/vorly-scriptdump notxml.txt
0|1|^vorly-input: junk\.dat が短すぎます \(8 バイト\)$|tools/vorly-input keyconfig junk.dat
1|1|^vorly-sound: notsound\.ogg is not a sound vorly-sound can read|tools/vorly-sound info notsound.ogg
1|1|^vorly-sound: notsound\.ogg is not a sound vorly-sound can read|tools/vorly-sound render notsound.ogg
1|1|^vorly-sound: cannot read nosuch\.ogg: no such file$|tools/vorly-sound info nosuch.ogg
1|1|^vorly-scriptrun: label "stage1_scenery" \(object\) is in none of the scripts read \(game/script/stage1\.xml\)|tools/vorly-scriptrun game/script/stage1.xml --frames 1
1|1|^vorly-scriptrun: action "ring" reads \$1, \$2, not given|tools/vorly-scriptrun game/script/stage1.xml game/script/background.xml --label ring --frames 1
0|0|out:^b 1 1 [0-9.]+ [0-9.]+ [0-9.]+ 3$|tools/vorly-scriptrun game/script/stage1.xml game/script/background.xml --label ring --frames 1 --param 1=8 --param 2=3
1|1|^vorly-scriptdump: empty\.xml: holds no XML element \(the file is empty\)$|tools/vorly-scriptdump empty.xml
1|1|^vorly-scriptrun: notxml\.txt: not XML from offset 0 on|tools/vorly-scriptrun notxml.txt --frames 1
1|1|^vorly-pack: emptyindex/script/idx\.dat: the archive's index holds no entry \(the file is empty\)$|tools/vorly-pack list emptyindex/script
1|1|^vorly-pack: badindex/script/idx\.dat: the archive's index is damaged: .*20 bytes after the last whole record|tools/vorly-pack list badindex/script
1|1|^vorly-frame: empty\.xml: holds no scene line \(the file is empty\)$|tools/vorly-frame game empty.xml out.png
1|1|^vorly-frame: cannot read game: it is a folder, not a file$|tools/vorly-frame game game out.png
0|1|^vorly-input: range\.dat に範囲外の値があります: map 4 番目 159、map 7 番目 200 \(ジョイスティックのボタンではないため、押されることはありません\)、threshold 994303858 \(使われません。ジョイスティックは 500 を使います\)$|tools/vorly-input keyconfig range.dat
0|1|out:^map 200 208 203 205 44 45 46 29 47 1 0 0 0 0 0 0$|tools/vorly-input keyboardconfig keys.dat
1|1|^vorly-rankpeer: --port abc: not a whole number from 0 to 65535$|tools/vorly-rankpeer --port abc
1|1|^vorly-sound: cannot read game: it is a folder, not a file$|tools/vorly-sound info game
1|1|^vorly-sound: cannot read fifo\.ogg: it is not a regular file \(a FIFO, a device or a socket\)$|tools/vorly-sound info fifo.ogg
1|1|^vorly-texture: cannot open the folder nosuchgame: no such folder$|tools/vorly-texture info nosuchgame bullet.png
1|1|^vorly-replay: raw\.txt: line 1: not a number: \\x01\\x02\\x1B\[31mred$|tools/vorly-replay verify game raw.txt
1|1|^vorly-replay: cannot open the folder nosuchgame: no such folder$|tools/vorly-replay play nosuchgame 1
1|1|^vorly-texture: cannot open the folder loop: Too many levels of symbolic links$|tools/vorly-texture info loop bullet.png
1|1|^vorly-sound: cannot open the folder nosuchgame: no such folder$|tools/vorly-sound info nosuchgame se_shot.wav.raw
0|1|^vorly-sound: half\.ogg is cut short: its Ogg stream ends without its last page \(3697 ms decoded\)$|tools/vorly-sound info half.ogg
1|1|^vorly-pack: building the archive of packfifo failed: cannot write packfifo/arc\.dat: packfifo/arc\.dat\.tmp is not a regular file \(a FIFO, a device or a socket\)$|tools/vorly-pack build packfifo
1|1|^vorly-pack: building the archive of packdir failed: cannot write packdir/idx\.dat: packdir/idx\.dat\.tmp is a folder, not a file$|tools/vorly-pack build packdir
1|1|^vorly-pack: init\.xml cannot be read from catbad/script: script\\arc\.dat の init\.xml を展開できません（Huffman decoded length exceeds the output buffer）$|tools/vorly-pack cat catbad/script init.xml
1|1|^vorly-texture: texture\\arc\.dat の bullet\.png を展開できません（run-length length exceeds the output buffer）$|tools/vorly-texture info texbad bullet.png
1|1|^vorly-pack: nosuch\.xml cannot be read from game/script: its index holds no entry of that name$|tools/vorly-pack cat game/script nosuch.xml
1|1|^vorly-texture: cannot make a temporary folder in afile \(TMPDIR\): Not a directory$|TMPDIR=afile tools/vorly-texture info game bullet.png
1|1|^vorly-replay: cannot make a temporary folder in nosuch \(TMPDIR\): No such file or directory$|TMPDIR=nosuch tools/vorly-replay verify game tests/fixtures/playthrough/input.txt
1|1|^vorly-replay: the game ended itself \(its "exit" command\) at frame 40 of the recorded play, before it saved a replay: nothing was compared$|tools/vorly-replay verify game quit.txt
1|1|^vorly-replay: the game ended itself \(its "exit" command\) at frame 11 of the recorded play, before it saved a replay: nothing was compared$|tools/vorly-replay verify game-exit tests/fixtures/playthrough/input.txt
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

# A full disk: a file system too small for the archive, in a mount namespace
# of the run's own (skipped where one cannot be made, as for a user).
if unshare -m true 2>/dev/null; then
  mkdir full
  unshare -m bash -c 'mount -t tmpfs -o size=192k tmpfs full && mkdir full/script &&
    cp game/script/*.xml full/script/ && tools/vorly-pack build full/script' >out.txt 2>err.txt
  status=$?
  if [ "$status" -ne 1 ] || [ "$(wc -l <err.txt)" -ne 1 ] || ! grep -qE \
     '^vorly-pack: building the archive of full/script failed: cannot write full/script/[^:]+: No space left on device$' err.txt
  then
    echo "exit status $status, expected 1 and one line naming the file and the full disk:"; cat err.txt; fail=1
  else
    echo "ok: vorly-pack build on a full disk"
  fi
else
  echo "skipped: vorly-pack build on a full disk (no mount namespace can be made)"
fi

# Inputs named outside ASCII, as the shell gives the names (UTF-8 cp932 can
# spell, UTF-8 it cannot, a byte that is no UTF-8): each copy, named the odd
# name and the original's extension, gives the output and status its
# original gives.
originals=$(cat <<'TABLE'
tests/fixtures/playthrough/replay1.rpy|.rpy|tools/vorly-replay dump @
tests/fixtures/playthrough/replay1.rpy|.rpy|tools/vorly-replay words @ 1
game/sound/stage_bgm.ogg|.ogg|tools/vorly-sound info @
game/script||tools/vorly-pack list @
TABLE
)
for odd in 'リプレイ 試' 'café' $'\xff'; do
  while IFS='|' read -r original extension template; do
    copy="$odd$extension"
    [ -e "$copy" ] || cp -r "$original" "$copy"
    bash -c "${template//@/\"$original\"}" >want.txt 2>/dev/null
    want=$?
    bash -c "${template//@/\"$copy\"}" >out.txt 2>err.txt
    status=$?
    if [ "$status" -ne "$want" ] || ! cmp -s want.txt out.txt || [ ! -s out.txt ]; then
      echo "exit status $status (expected $want) or output unlike the original's: ${template//@/$copy}"
      tail -n 1 err.txt; fail=1
    else
      echo "ok: ${template//@/$copy}"
    fi
  done <<<"$originals"
done
exit $fail
