#!/usr/bin/env bash
# The whole program on copies of the bundled game whose archives are caught
# in a pair switch, and on one without its texture index:
# - a copy that cannot be written, whose "texture" and "script" markers name
#   the pairs already in place, shows the title (frame 60 as a writable copy
#   draws it) and keeps its markers;
# - the same copy writable shows it too and removes them;
# - "script" with its new data renamed in but the temporary index not
#   copied ends with status 1, its damage named on standard error and in the
#   log, which never says that the original pair is used;
# - the same with an earlier build's empty marker and the temporary index
#   there finishes the switch and shows the title;
# - without "texture/idx.dat", and with no debug.txt that can be written, the
#   game ends with status 1 and the cause on standard error.
# A root process gives up root for the run that must not write ("nobody").
# Arguments: the program, the bundled game and the archive packer.
source "$(dirname "$0")/common.sh"
pack=$3
name=$(basename "$program")
chmod 755 "$work"
shots="$work/shots"
mkdir -p "$shots"
chmod 777 "$shots"

# A copy of the game named $1.
copy_game() { rm -rf "${work:?}/$1"; cp -r "$game" "$work/$1"; rm -f "$work/$1/debug.txt"; }

# Packs folder $2 of copy $1 up to the rename of its index: the new data in
# place, the new index under its temporary name, the marker written.
interrupted_pack() {
  local folder="$work/$1/$2"
  rm -f "$folder/idx.dat"
  mkdir "$folder/idx.dat"
  "$pack" build "$folder" >/dev/null 2>&1
  rmdir "$folder/idx.dat"
  [ -f "$folder/arc.switch" ] && [ -f "$folder/idx.dat.tmp" ] || { echo "no interrupted pack of $1/$2"; fail=1; }
}

# Runs copy $1 until it saved frame 60 as "$shots/$1.png" or ended;
# standard error goes to "$work/$1.err"; answers the exit status (124 when
# it was still running after $bound seconds). Further words run the program
# (setpriv and its options).
run_copy() {
  local copy=$1
  shift
  rm -f "$shots/frame-60.png"
  env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy VORLY_CAPTURE=60 VORLY_CAPTURE_EXIT=1 \
    VORLY_CAPTURE_DIR="$shots" timeout -s TERM "$bound" "$@" "$program" "$work/$copy" \
    2>"$work/$copy.err"
  local status=$?
  [ -f "$shots/frame-60.png" ] && mv "$shots/frame-60.png" "$shots/$copy.png"
  return $status
}

# Every line of the program's standard error but the frame capture's.
said() { grep -v '^saved frame-' "$work/$1.err"; }

# The reference: frame 60 of an untouched copy.
copy_game plain
run_copy plain || { echo "the untouched copy ended with $?"; fail=1; }

# Markers naming the pairs in place: the last rename done, the marker left.
copy_game ro
for folder in texture script; do
  interrupted_pack ro "$folder"
  mv "$work/ro/$folder/idx.dat.tmp" "$work/ro/$folder/idx.dat"
done
cp -r "$work/ro" "$work/rw"
chmod -R a-w "$work/ro"
runner=()
if [ "$(id -u)" -eq 0 ]; then
  runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  # The user the program runs as reads the sanitizers' suppressions from here.
  if [ -n "${LSAN_OPTIONS:-}" ] && [ -f "${LSAN_OPTIONS#suppressions=}" ]; then
    cp "${LSAN_OPTIONS#suppressions=}" "$work/lsan.supp"
    chmod 644 "$work/lsan.supp"
    runner=(env "LSAN_OPTIONS=suppressions=$work/lsan.supp" "${runner[@]}")
  fi
fi
if "${runner[@]}" touch "$work/ro/texture/probe" 2>/dev/null; then
  echo "the read-only copy could be written"; fail=1
fi
run_copy ro "${runner[@]}"
status=$?
chmod -R u+w "$work/ro"
[ "$status" -eq 0 ] || { echo "the read-only copy ended with $status:"; cat "$work/ro.err"; fail=1; }
cmp -s "$shots/plain.png" "$shots/ro.png" || { echo "the read-only copy did not show the title"; fail=1; }
for folder in texture script; do
  [ -f "$work/ro/$folder/arc.switch" ] || { echo "the read-only copy lost its $folder marker"; fail=1; }
done
[ -e "$work/ro/debug.txt" ] && { echo "the read-only copy was written"; fail=1; }

run_copy rw || { echo "the writable copy ended with $?"; fail=1; }
cmp -s "$shots/plain.png" "$shots/rw.png" || { echo "the writable copy did not show the title"; fail=1; }
for folder in texture script; do
  [ -f "$work/rw/$folder/arc.switch" ] && { echo "the $folder marker was not removed"; fail=1; }
  grep -qx "$folder のアーカイブの入れ替えを完了しました" "$work/rw/debug.txt" ||
    { echo "no line finishing the $folder switch"; fail=1; }
done

# A pack that adds one entry, cut short after its data was renamed in.
copy_game mixed
cp "$work/mixed/script/idx.dat" "$work/old-idx.dat"
cp "$work/mixed/script/title.xml" "$work/mixed/script/added.xml"
interrupted_pack mixed script
cp "$work/old-idx.dat" "$work/mixed/script/idx.dat"
cp -r "$work/mixed" "$work/earlier"
rm "$work/mixed/script/idx.dat.tmp"
run_copy mixed
status=$?
damage="script のアーカイブが壊れています（script\\arc.dat は入れ替え後、script\\idx.dat は入れ替え前のもので、script\\idx.dat.tmp がありません）"
[ "$status" -eq 1 ] || { echo "the mixed pair ended with $status"; fail=1; }
[ "$(said mixed)" = "$name: $damage" ] || { echo "standard error of the mixed pair:"; cat "$work/mixed.err"; fail=1; }
grep -qxF "$damage" "$work/mixed/debug.txt" || { echo "the log does not name the damage"; fail=1; }
grep -q '元のアーカイブを使います' "$work/mixed/debug.txt" && { echo "the log claims the original pair"; fail=1; }

# Earlier builds wrote an empty marker.
: >"$work/earlier/script/arc.switch"
run_copy earlier || { echo "the earlier build's switch ended with $?"; cat "$work/earlier.err"; fail=1; }
grep -qx "script のアーカイブの入れ替えを完了しました" "$work/earlier/debug.txt" || { echo "the switch was not finished"; fail=1; }
cmp -s "$shots/plain.png" "$shots/earlier.png" || { echo "the finished switch did not show the title"; fail=1; }

# No texture index, and no log that can be written.
copy_game noindex
rm "$work/noindex/texture/idx.dat"
mkdir "$work/noindex/debug.txt"
run_copy noindex
status=$?
[ "$status" -eq 1 ] || { echo "without the texture index the game ended with $status"; fail=1; }
[ "$(said noindex)" = "$name: texture\idx.dat がありません（ship.bmp が見つかりません）" ] ||
  { echo "standard error without the texture index:"; cat "$work/noindex.err"; fail=1; }

log="$work/mixed/debug.txt"
finish
