#!/usr/bin/env bash
# The tools that write a file (vorly-frame, vorly-texture, vorly-sound render
# --out), `vorly-pack build` and the program's frame captures, where the write
# fails part way: the file a tool would replace stays byte for byte as it
# was, a new name gets no file, no temporary file is left behind, and a tool
# ends with status 1 and "cannot write OUT: <why>" (a capture with that line,
# the program going on). The writes fail
# - everywhere: under a file size limit of 0 (ulimit -f), as a full disk
#   fails them but with "File too large";
# - where a tmpfs can be mounted (in a mount namespace of this script's own,
#   which needs root, as CI runs): on a full tmpfs, "No space left on device".
#   write_failures_run.sh SOURCE_DIR TOOLS_DIR PROGRAM
if [ -z "${WRITE_FAILURES_NAMESPACE:-}" ] && unshare -m --propagation private true 2>/dev/null; then
  WRITE_FAILURES_NAMESPACE=1 exec unshare -m --propagation private "$BASH" "$0" "$@"
fi
source "$(dirname "$0")/tools_common.sh"
program=$3
full="$work/full"
trap 'umount "$full" 2>/dev/null; rm -rf "$work"' EXIT
fail=0

# The good files the failing writes would replace, made by the tools
# themselves (small: they must fit the tmpfs).
mkdir good
SDL_VIDEODRIVER=offscreen tools/vorly-frame game tests/fixtures/frame/scene.txt good/frame.png &&
  SDL_VIDEODRIVER=offscreen tools/vorly-texture png game bullet.png good/texture.png &&
  tools/vorly-sound render game/sound/stage_bgm.ogg --seconds 0.05 --out good/sound.pcm >/dev/null ||
  { echo "making the good files failed"; exit 1; }

# The writing tools, each as "OUTPUT-NAME|command with @ for the output".
tools=$(cat <<'TABLE'
frame.png|SDL_VIDEODRIVER=offscreen tools/vorly-frame game tests/fixtures/frame/scene.txt @
texture.png|SDL_VIDEODRIVER=offscreen tools/vorly-texture png game board.bmp @
sound.pcm|tools/vorly-sound render game/sound/title_bgm.ogg --seconds 0.2 --out @
TABLE
)

# Runs the command given with its writes failing as $how says ("limit": a
# file size limit of 0; "full": the tmpfs is full); standard error to
# $work/err.txt (through a pipe: the limit would stop writes to a file).
failing() {
  local how=$1
  shift
  if [ "$how" = limit ]; then
    (ulimit -f 0; trap '' XFSZ; "$@") 2>&1 >/dev/null | cat >"$work/err.txt"
  else
    "$@" 2>&1 >/dev/null | cat >"$work/err.txt"
  fi
  return "${PIPESTATUS[0]}"
}

# The names in folder $1 other than the ones the checks put there.
left_behind() { find "$1" -mindepth 1 \( -name '*.tmp' -o -name 'arc.switch*' \) -printf '%P\n'; }

# check_tools HOW FOLDER WHY: each writing tool, once over a good file and
# once to a new name in FOLDER; then a pack of a folder there, over its good
# archive.
check_tools() {
  local how=$1 folder=$2 why=$3
  while IFS='|' read -r name template; do
    for out in "$folder/$name" "$folder/new-$name"; do
      local command=${template//@/\"$out\"}
      failing "$how" bash -c "$command"
      local status=$?
      local last
      last=$(tail -n 1 "$work/err.txt")
      if [ "$status" -ne 1 ] || [ "${last#*: }" != "cannot write $out: $why" ]; then
        echo "$how: exit status $status, last line '$last': $command"; fail=1
      fi
      if [ "$out" = "$folder/$name" ]; then
        cmp -s "$out" "good/$name" || { echo "$how: $name not kept as it was: $command"; fail=1; }
      elif [ -e "$out" ]; then
        echo "$how: a file under a new name: $command"; fail=1
      fi
    done
  done <<<"$tools"

  cp "$folder/pack/mesh/arc.dat" "$work/arc.dat" && cp "$folder/pack/mesh/idx.dat" "$work/idx.dat"
  failing "$how" tools/vorly-pack build "$folder/pack/mesh"
  local status=$?
  [ "$status" -eq 1 ] || { echo "$how: vorly-pack build: exit status $status"; cat "$work/err.txt"; fail=1; }
  cmp -s "$folder/pack/mesh/arc.dat" "$work/arc.dat" && cmp -s "$folder/pack/mesh/idx.dat" "$work/idx.dat" ||
    { echo "$how: vorly-pack build: the archive not kept as it was"; fail=1; }

  local left
  left=$(left_behind "$folder")
  [ -z "$left" ] || { echo "$how: left behind: $left"; fail=1; }
}

# A folder of good files and a packed folder of two loose files, a third
# added after the pack.
fill_folder() {
  cp good/* "$1/"
  mkdir -p "$1/pack/mesh"
  head -c 3000 /dev/urandom >"$1/pack/mesh/a.x"
  head -c 3000 /dev/urandom >"$1/pack/mesh/b.x"
  tools/vorly-pack build "$1/pack/mesh" || { echo "packing $1/pack/mesh failed"; fail=1; }
  head -c 9000 /dev/urandom >"$1/pack/mesh/c.x"
}

mkdir limited
fill_folder limited
check_tools limit "$work/limited" "File too large"
echo "checked: each writing tool and vorly-pack build under a file size limit"

mkdir "$full"
if ! mount -t tmpfs -o size=1m tmpfs "$full" 2>/dev/null; then
  echo "skipped: the full-disk checks need a tmpfs, which only root can mount (unshare -m)"
  exit $fail
fi
fill_folder "$full"
# The frame the program captures, over a good one.
cp good/frame.png "$full/frame-30.png"
# Whatever space is left is taken.
dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null
check_tools full "$full" "No space left on device"

(cd "$work" && env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy VORLY_CAPTURE=30 VORLY_CAPTURE_EXIT=1 \
  VORLY_CAPTURE_DIR="$full" timeout -s KILL 300 "$program" game 2>"$work/err.txt" >/dev/null)
status=$?
[ "$status" -eq 0 ] || { echo "capture on a full disk: exit status $status"; fail=1; }
grep -qxF "cannot write $full/frame-30.png: No space left on device" "$work/err.txt" ||
  { echo "capture on a full disk: no line naming frame-30.png"; fail=1; }
cmp -s "$full/frame-30.png" good/frame.png || { echo "capture on a full disk: frame-30.png not kept"; fail=1; }
left=$(left_behind "$full")
[ -z "$left" ] || { echo "capture on a full disk: left behind: $left"; fail=1; }
echo "checked: each writing tool, vorly-pack build and a frame capture on a full tmpfs"
exit $fail
