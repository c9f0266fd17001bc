#!/usr/bin/env bash
# The balance of the bundled stage's sound, mixed by SDL's disk audio driver
# into a file: the stage's first seconds once with no key held (the music
# alone) and once watching the play-through's replay, whose shot button is
# held from the stage's first second (the music with the shots). From one
# second after the music starts, the shots must lift the mix's RMS by a
# tenth at least, and neither mix may reach full scale. (At full speed the
# shots lift it by about two fifths, which the whole-game sound balance test
# checks in virtual time; a slow machine steps fewer frames, so fewer shots,
# a second of sound; with the music at full level they lift it by 1%.)
# Arguments: the program, the bundled game, vorly-pack, the replay file.
source "$(dirname "$0")/common.sh"
pack=$3
replay=$4

# Runs the program on the copy with the disk driver until it has stepped
# 150 frames, before the first miss of a ship that does not move (it closes
# its window after saving the last one);
# prints "RMS PEAK" of the mix from one second after its first sound to its
# end. Frames, not seconds of sound, so a slow machine plays as far.
measure() {
  local mix="$work/mix-$1.raw"
  rm -f "$mix"
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$mix" VORLY_CAPTURE=150 VORLY_CAPTURE_EXIT=1 \
    VORLY_CAPTURE_DIR="$work" timeout 600 "$program" "$work/game" >/dev/null 2>&1
  python3 - "$mix" <<'PY'
import math, struct, sys
data = open(sys.argv[1], "rb").read()
samples = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
onset = next((i for i, v in enumerate(samples) if v), len(samples))
window = samples[onset - onset % 2 + 44100 * 2 :]
if not window:
    print("0 0")
else:
    print("%d %d" % (round(math.sqrt(sum(v * v for v in window) / len(window))), max(abs(v) for v in window)))
PY
}

# The first scene is the stage (with its scenery), no key held.
init="$work/game/script/init.xml"
cp "$init" "$work/init.xml"
sed -i 's|<exefile>title.xml</exefile>|<exefile>stage1.xml</exefile><exefile>background.xml</exefile>|' "$init"
"$pack" build "$work/game/script" >/dev/null 2>&1
read -r alone alonePeak < <(measure alone)

# The title starts watching slot 1 at once: the play-through's keys.
cp "$work/init.xml" "$init"
sed -i 's|<replay>0</replay>|<replay>1</replay>|' "$init"
"$pack" build "$work/game/script" >/dev/null 2>&1
mkdir -p "$work/game/replay"
cp "$replay" "$work/game/replay/replay1.rpy"
read -r shots shotsPeak < <(measure shots)

echo "stage mix RMS: music alone $alone (peak $alonePeak), with shots $shots (peak $shotsPeak)"
if [ "$alone" -eq 0 ]; then echo "the music alone is silent"; fail=1; fi
if [ $((shots * 10)) -lt $((alone * 11)) ]; then echo "the shots are buried under the music"; fail=1; fi
for peak in "$alonePeak" "$shotsPeak"; do
  if [ "$peak" -ge 32767 ]; then echo "the mix reaches full scale"; fail=1; fi
done
finish
