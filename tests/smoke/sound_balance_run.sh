#!/usr/bin/env bash
# The balance of the bundled stage's sound, mixed by SDL's disk audio driver
# into a file: the stage's first seconds once with no key held (the music
# alone) and once watching the play-through's replay, whose shot button is
# held from the stage's first second (the music with the shots). Over the
# two seconds from one second after the music starts, the shots must lift
# the mix's RMS by half at least (the effects are heard over the music),
# and neither mix may reach full scale. Each run lasts until its file holds
# those seconds; then the program is closed as a user would.
# Arguments: the program, the bundled game, vorly-pack, the replay file.
source "$(dirname "$0")/common.sh"
pack=$3
replay=$4

# Runs the program on the copy with the disk driver until the mix file
# holds three seconds after its first sound; prints "RMS PEAK" of the two
# seconds from one second after that sound.
measure() {
  local mix="$work/mix-$1.raw"
  rm -f "$mix"
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$mix" "$program" "$work/game" 2>/dev/null &
  local pid=$!
  python3 - "$mix" "$pid" <<'PY'
import math, os, struct, sys, time
path, pid = sys.argv[1], int(sys.argv[2])
rate = 44100 * 4                      # 16-bit stereo frames a second, in bytes
deadline = time.monotonic() + 600     # only a hang gets here
onset = None
while time.monotonic() < deadline:
    try:
        data = open(path, "rb").read()
    except OSError:
        data = b""
    if onset is None:
        samples = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
        onset = next((i * 2 for i, v in enumerate(samples) if v), None)
        if onset is not None:
            onset -= onset % 4
    if onset is not None and len(data) >= onset + 3 * rate:
        window = data[onset + rate : onset + 3 * rate]
        samples = struct.unpack("<%dh" % (len(window) // 2), window)
        rms = math.sqrt(sum(v * v for v in samples) / len(samples))
        print("%d %d" % (round(rms), max(abs(v) for v in samples)))
        sys.exit(0)
    try:
        os.kill(pid, 0)
    except OSError:
        break                          # the program ended before the seconds were mixed
    time.sleep(0.2)
print("0 0")
PY
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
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
if [ $((shots * 2)) -lt $((alone * 3)) ]; then echo "the shots are buried under the music"; fail=1; fi
for peak in "$alonePeak" "$shotsPeak"; do
  if [ "$peak" -ge 32767 ]; then echo "the mix reaches full scale"; fail=1; fi
done
finish
