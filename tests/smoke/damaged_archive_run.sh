#!/usr/bin/env bash
# The whole program on copies of the bundled game whose archive data is
# damaged while its index still fits it (the same size, entries back to
# back): all of "arc.dat" or one entry's bytes overwritten with "J". A
# script or a picture that cannot be decoded ends the game with status 1,
# the log keeping its line "<name> が見つかりません", and standard error's
# one line naming the archive, the entry and the codec's fault; a mesh that
# does not load leaves the game running, its log naming the archive, the
# entry and why. The play-through's keys take the game into the stage,
# whose scripts the loader threads read and whose background is the mesh.
# Arguments: the program, the bundled game and the archive packer.
source "$(dirname "$0")/common.sh"
pack=$3
name=$(basename "$program")
keys="$(cd "$(dirname "$0")/../fixtures/playthrough" && pwd)/input.txt"

# Overwrites entry $3 of folder $2 of copy $1 with "J", or all of its
# "arc.dat" when $3 is "-".
damage() {
  local data="$work/$1/$2/arc.dat" offset=0 size
  size=$(stat -c %s "$data")
  if [ "$3" != - ]; then
    read -r offset size < <("$pack" list "$work/$1/$2" | awk -F '\t' -v n="$3" '$1 == n { print $2, $3 }')
  fi
  head -c "$size" /dev/zero | tr '\0' J | dd of="$data" bs=64K seek="$offset" oflag=seek_bytes conv=notrunc status=none
}

# copy|folder|entry damaged|exit status|the entry whose "が見つかりません"
# line the log keeps|the line naming archive, entry and fault: in the log,
# and for status 1 all of standard error (but the frame capture's line)
expected=$(cat <<'TABLE'
script|script|-|1|init.xml|script\arc.dat の init.xml を展開できません（Huffman decoded length exceeds the output buffer）
stage|script|stage1.xml|1|stage1.xml|script\arc.dat の stage1.xml を展開できません（Huffman decoded length exceeds the output buffer）
texture|texture|-|1|ship.bmp|texture\arc.dat の ship.bmp を展開できません（run-length length exceeds the output buffer）
mesh|mesh|-|0|-|mesh\arc.dat の board.x を読み込めません（not an X file header at offset 0）
TABLE
)
while IFS='|' read -r copy folder entry want missing line; do
  rm -rf "${work:?}/$copy"
  cp -r "$game" "$work/$copy"
  rm -f "$work/$copy/debug.txt"
  damage "$copy" "$folder" "$entry"
  # Frame 100 is well into the stage: its scripts and its mesh are loaded.
  env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy VORLY_PLAY_KEYS="$keys" VORLY_CAPTURE=100 \
    VORLY_CAPTURE_EXIT=1 VORLY_CAPTURE_DIR="$work" timeout -s TERM "$bound" "$program" "$work/$copy" \
    2>"$work/$copy.err"
  status=$?
  said=$(grep -v '^saved frame-' "$work/$copy.err")
  log="$work/$copy/debug.txt"
  if [ "$status" -ne "$want" ]; then
    echo "$copy: exit status $status, expected $want"; cat "$work/$copy.err"; fail=1
  elif [ "$want" -ne 0 ] && [ "$said" != "$name: $line" ]; then
    echo "$copy: standard error is not '$name: $line':"; cat "$work/$copy.err"; fail=1
  elif [ "$missing" != - ] && ! grep -qxF "$missing が見つかりません" "$log"; then
    echo "$copy: the log lost its line '$missing が見つかりません'"; fail=1
  elif ! grep -qxF "$line" "$log"; then
    echo "$copy: the log does not hold '$line'"; fail=1
  else
    echo "ok: $copy"
  fi
  rm -f "$work"/frame-*.png
done <<<"$expected"
finish
