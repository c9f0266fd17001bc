#!/usr/bin/env bash
# Every tool on every kind of bad input in place of each file or folder it
# takes: a folder, a FIFO with no writer, a 3 GiB sparse file (over every
# tool's bound), an empty file and 300 seeded random bytes. Each run must end
# by itself (a hang meets the long bound below and fails), with exit status 1
# (or, where the input is valid after all, the status the row gives), a last
# standard error line that names the bad file, and no raw bytes on standard
# error. A tool in TOOLS_DIR without a row fails: a new tool needs one. Then
# bad files inside a folder a tool is given, bad places for each file a
# tool writes, and standard output on a full device.
#   tool_bad_input_run.sh SOURCE_DIR TOOLS_DIR
source "$(dirname "$0")/tools_common.sh"
# Only a hang reaches this; the tools end at once on all of these.
bound=300
kinds="folder fifo big empty junk"

# Puts the bad kind $1 at path $2.
make_bad() {
  case $1 in
    folder) mkdir -p "$2" ;;
    fifo) mkfifo "$2" ;;
    big) truncate -s 3G "$2" ;;
    empty) : >"$2" ;;
    junk)
      # Seeded: the same 300 bytes on every run. The first is no '<', '#',
      # digit or blank, so the junk is no script, scene or key line.
      RANDOM=52
      printf 'J' >"$2"
      for _ in $(seq 299); do printf "\\x$(printf %02x $((RANDOM % 256)))"; done >>"$2"
      ;;
  esac
}

mkdir bad
for kind in $kinds; do
  make_bad "$kind" "bad/$kind"
  # A game whose data folders hold a whole "arc.dat" and a bad "idx.dat".
  for folder in texture script raw; do
    mkdir -p "idx-$kind/$folder"
    cp "game/$folder/arc.dat" "idx-$kind/$folder/arc.dat"
    make_bad "$kind" "idx-$kind/$folder/idx.dat"
  done
done
# A data folder holding a file too large for its archive.
mkdir -p big-in/mesh
cp game/mesh/* big-in/mesh/
truncate -s 3G big-in/mesh/huge.x

# The rows: the kinds a row runs, the status expected for each kind (the
# same order; "-" skips a kind where the input is valid for the tool), and
# the command with the bad path for @ (bad/<kind>), @game (bad/<kind> as the
# game folder) or @idx (idx-<kind>, whose data folders' idx.dat is bad).
# The last line of standard error must name: bad/<kind>, or for @idx the
# folder's idx.dat.
expected=$(cat <<'TABLE'
1 1 1 1 1|tools/vorly-scriptdump @
1 1 1 1 1|tools/vorly-scriptrun @ --frames 1
1 1 1 1 1|tools/vorly-mesh info @
1 1 1 1 1|tools/vorly-mesh dump @
1 1 1 1 1|tools/vorly-frame game @ out.png
- 1 1 1 1|tools/vorly-frame @game tests/fixtures/frame/scene.txt out.png
1 1 1 1 1|tools/vorly-frame @idx tests/fixtures/frame/scene.txt out.png
- 1 1 1 1|tools/vorly-texture info @game bullet.png
1 1 1 1 1|tools/vorly-texture info @idx bullet.png
1 1 1 1 1|tools/vorly-texture png @idx bullet.png out.png
1 1 1 - -|tools/vorly-texture text out.png 64 32 16 @
1 1 1 0 0|tools/vorly-input keyconfig @
1 1 1 0 0|tools/vorly-input keyboardconfig @
1 1 1 1 1|tools/vorly-sound info @
1 1 1 1 1|tools/vorly-sound render @ --seconds 1
1 1 1 1 1|tools/vorly-sound info @idx se_shot.wav.raw
1 1 1 1 1|tools/vorly-replay dump @
1 1 1 1 1|tools/vorly-replay words @ 1
1 1 1 1 1|tools/vorly-replay verify game @
- 1 1 1 1|tools/vorly-replay verify @game tests/fixtures/playthrough/input.txt
- 1 1 1 1|tools/vorly-replay play @game 1
1 1 1 1 1|tools/vorly-replay drawstates game @
- 1 1 1 1|tools/vorly-replay drawstates @game tests/fixtures/playthrough/input.txt
- 1 1 1 1|tools/vorly-pack build @game
1 1 1 1 1|tools/vorly-pack list @idx
1 1 1 1 1|tools/vorly-pack cat @idx init.xml
1 1 1 - -|tools/vorly-rankpeer --replay @ --timeout 1
TABLE
)
fail=0

for tool in "$tools_dir"/vorly-*; do
  name=$(basename "$tool")
  grep -q "tools/$name " <<<"$expected" || { echo "no row for $name"; fail=1; }
done

while IFS='|' read -r statuses template; do
  set -- $statuses
  for kind in $kinds; do
    want=$1
    shift
    [ "$want" = "-" ] && continue
    case $template in
      *@idx*)
        folder=texture
        case $template in *vorly-pack*) folder=script ;; *vorly-sound*) folder=raw ;; esac
        command=${template//@idx/idx-$kind}
        named="idx-$kind/$folder/idx.dat"
        # pack works on the data folder itself.
        case $template in *vorly-pack*) command=${template//@idx/idx-$kind/script} ;; esac
        ;;
      *@game*) command=${template//@game/bad/$kind}; named="bad/$kind" ;;
      *) command=${template//@/bad/$kind}; named="bad/$kind" ;;
    esac
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout -s KILL "$bound" bash -c "$command" \
      >out.txt 2>err.txt </dev/null
    status=$?
    last=$(tail -n 1 err.txt)
    if [ "$status" -ne "$want" ]; then
      echo "exit status $status, expected $want: $command"; tail -n 3 err.txt; fail=1
    elif ! grep -qF -- "$named" <<<"$last"; then
      echo "the last line '$last' does not name $named: $command"; fail=1
    elif LC_ALL=C tr -d '\n' <err.txt | LC_ALL=C grep -q '[[:cntrl:]]'; then
      echo "raw bytes on standard error: $command"; fail=1
    else
      echo "ok ($kind): $command"
    fi
    rm -f out.png
  done
done <<<"$expected"

# Bad files inside a folder a tool is given: status 1 and a last line naming
# the file, which is never read.
cp -r game game-fifo && mkfifo game-fifo/sound/fifo.ogg
cp -r game game-big && truncate -s 3G game-big/sound/huge.ogg
cp -r game game-link && ln -s nowhere game-link/sound/dangling.ogg
inside=$(cat <<'TABLE'
mesh/huge.x|tools/vorly-pack build big-in/mesh
game-fifo/sound/fifo.ogg|tools/vorly-replay verify game-fifo tests/fixtures/playthrough/input.txt
game-big/sound/huge.ogg|tools/vorly-replay verify game-big tests/fixtures/playthrough/input.txt
game-link/sound/dangling.ogg: No such file or directory|tools/vorly-replay verify game-link tests/fixtures/playthrough/input.txt
TABLE
)
while IFS='|' read -r named command; do
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout -s KILL "$bound" bash -c "$command" \
    >out.txt 2>err.txt </dev/null
  status=$?
  if [ "$status" -ne 1 ] || ! grep -qF -- "$named" <<<"$(tail -n 1 err.txt)"; then
    echo "exit status $status, expected 1 and a last line naming $named: $command"; tail -n 3 err.txt; fail=1
  else
    echo "ok: $command"
  fi
done <<<"$inside"

# Bad places for what a tool writes: a FIFO with no reader (which would hold
# an open for writing for good), a folder, a path in a folder that does not
# exist, and one under a file (no one can write there, root included). Each
# run ends with status 1 and a last line naming the path and why.
mkfifo out-fifo && mkdir out-folder && : >out-file && printf 'abc' >text.txt
places=$(cat <<'TABLE'
out-fifo|it is not a regular file (a FIFO, a device or a socket)
out-folder|it is a folder, not a file
nosuch/out.png|its folder does not exist
out-file/out.png|Not a directory
TABLE
)
writers=$(cat <<'TABLE'
tools/vorly-frame game tests/fixtures/frame/scene.txt @
tools/vorly-texture png game bullet.png @
tools/vorly-texture text @ 64 32 16 text.txt
tools/vorly-sound render game/sound/title_bgm.ogg --seconds 1 --out @
TABLE
)
while IFS='|' read -r place why; do
  while read -r template; do
    command=${template//@/$place}
    tool=${template%% *}
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout -s KILL "$bound" bash -c "$command" \
      >out.txt 2>err.txt </dev/null
    status=$?
    last=$(tail -n 1 err.txt)
    if [ "$status" -ne 1 ] || [ "$last" != "${tool#tools/}: cannot write $place: $why" ]; then
      echo "exit status $status, expected 1 and a last line naming $place and why: $command"; tail -n 3 err.txt
      fail=1
    else
      echo "ok: $command"
    fi
  done <<<"$writers"
done <<<"$places"

# Standard output that cannot be written (a full disk): a tool that prints
# must end with status 1 and one line saying so, never 0 with what it
# printed lost. A tool that prints nothing (vorly-frame writes its picture)
# has nothing to lose. Every tool needs a row here too.
printers=$(cat <<'TABLE'
0|tools/vorly-frame game tests/fixtures/frame/scene.txt out.png
1|tools/vorly-input keys
1|tools/vorly-mesh info game/mesh/board.x
1|tools/vorly-pack list game/script
1|tools/vorly-pack cat game/script init.xml
1|tools/vorly-rankpeer --port 0 --timeout 1
1|tools/vorly-replay dump tests/fixtures/playthrough/replay1.rpy
1|tools/vorly-replay words tests/fixtures/playthrough/replay1.rpy 1
1|tools/vorly-scriptdump game/script/title.xml
1|tools/vorly-scriptrun tests/fixtures/runtime/repeat_wait.xml --frames 60 --trace
1|tools/vorly-sound info game/sound/title_bgm.ogg
1|tools/vorly-texture info game bullet.png
TABLE
)
for tool in "$tools_dir"/vorly-*; do
  name=$(basename "$tool")
  grep -q "tools/$name " <<<"$printers" || { echo "no /dev/full row for $name"; fail=1; }
done
while IFS='|' read -r want command; do
  tool=${command%% *}
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout -s KILL "$bound" bash -c "$command" \
    >/dev/full 2>err.txt </dev/null
  status=$?
  said=$(cat err.txt)
  if [ "$want" -eq 0 ] && { [ "$status" -ne 0 ] || [ -n "$said" ]; }; then
    echo "exit status $status, expected 0 and nothing on standard error: $command >/dev/full"; cat err.txt; fail=1
  elif [ "$want" -ne 0 ] && { [ "$status" -ne 1 ] ||
       [ "$said" != "${tool#tools/}: cannot write the standard output: No space left on device" ]; }; then
    echo "exit status $status, expected 1 and one line naming the full output: $command >/dev/full"
    cat err.txt; fail=1
  else
    echo "ok: $command >/dev/full"
  fi
  rm -f out.png
done <<<"$printers"
exit $fail
