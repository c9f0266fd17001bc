#!/usr/bin/env bash
# The balance of the bundled stage's sound, mixed by SDL's disk audio driver
# into a file: the stage's first seconds once with no key held (the music
# alone) and once watching the play-through's replay, whose shot button is
# held from the stage's first second (the music with the shots). Neither
# mix may reach full scale, and the shots must be heard over the music.
#
# The mix runs in real time and the game as fast as the machine lets it, so
# a second of sound holds as many shots as the program got frames in it:
# at full speed a 50 ms shot every tenth of a second, half the mix; on a
# busy machine a shot now and then, and the music too may fall silent while
# its stream waits for frames. The mixes are therefore compared where the
# sound is loudest, not over their whole length: each is cut into 25 ms
# windows from one second after its first sound, and the loudest window with
# the shots (one with a shot in it, however few frames the program got) must
# be half as loud again as the loudest of the music alone. The same balance over whole
# half seconds at full speed is the whole-game sound balance test's, in the
# program's virtual time.
# Arguments: the program, the bundled game, vorly-pack, the replay file.
source "$(dirname "$0")/common.sh"
pack=$3
replay=$4

# Runs the program on the copy with the disk driver until it has stepped
# 150 frames, before the first miss of a ship that does not move (it closes
# its window after saving the last one); prints "LOUD PEAK STATUS": of the
# mix from one second after its first sound to its end, the RMS of its
# loudest 25 ms window and the largest sample; the
# exit status of the run (124 when it did not end by itself).
measure() {
  local mix="$work/mix-$1.raw"
  rm -f "$mix"
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$mix" VORLY_CAPTURE=150 VORLY_CAPTURE_EXIT=1 \
    VORLY_CAPTURE_DIR="$work" timeout "$bound" "$program" "$work/game" >/dev/null 2>&1
  local status=$?
  echo "$(python3 - "$mix" <<'PY'
import array, math, sys
data = open(sys.argv[1], "rb").read()
samples = array.array("h", data[: len(data) // 2 * 2])
onset = next((i for i, v in enumerate(samples) if v), len(samples))
window = samples[onset - onset % 2 + 44100 * 2 :]
# 25 ms of stereo samples.
size = 2 * 1102
loudness = sorted(math.sqrt(sum(v * v for v in window[at : at + size]) / size)
                  for at in range(0, len(window) - size + 1, size))
if not loudness:
    print("0 0")
else:
    print("%d %d" % (round(loudness[-1]), max(abs(v) for v in window)))
PY
) $status"
}

# The first scene is the stage (with its scenery), no key held.
init="$work/game/script/init.xml"
cp "$init" "$work/init.xml"
sed -i 's|<exefile>title.xml</exefile>|<exefile>stage1.xml</exefile><exefile>background.xml</exefile>|' "$init"
"$pack" build "$work/game/script" >/dev/null 2>&1
read -r alone alonePeak aloneStatus < <(measure alone)

# The title starts watching slot 1 at once: the play-through's keys.
cp "$work/init.xml" "$init"
sed -i 's|<replay>0</replay>|<replay>1</replay>|' "$init"
"$pack" build "$work/game/script" >/dev/null 2>&1
mkdir -p "$work/game/replay"
cp "$replay" "$work/game/replay/replay1.rpy"
read -r shots shotsPeak shotsStatus < <(measure shots)

echo "stage mix, loudest 25 ms window: music alone $alone (peak $alonePeak)," \
  "with shots $shots (peak $shotsPeak)"
for status in "$aloneStatus" "$shotsStatus"; do
  if [ "$status" -ne 0 ]; then echo "a run ended with status $status, not by itself with 0"; fail=1; fi
done
if [ "$alone" -eq 0 ]; then echo "the music alone is silent"; fail=1; fi
if [ $((shots * 2)) -lt $((alone * 3)) ]; then echo "the shots are buried under the music"; fail=1; fi
for peak in "$alonePeak" "$shotsPeak"; do
  if [ "$peak" -ge 32767 ]; then echo "the mix reaches full scale"; fail=1; fi
done
finish
