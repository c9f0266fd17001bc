#!/usr/bin/env bash
# Runs the program headless on a copy of the bundled game twice. With SDL's
# disk audio driver the mix goes to a file: the title music must be in it
# (samples that are not zero; the run lasts until it is), with the device
# report and no failure block in the log. With a driver that does not exist
# the device fails: the failure lines are logged and the program still runs
# (to its frame 60), ends with status 0 and writes the whole release block.
source "$(dirname "$0")/common.sh"

# The mix file's samples (16-bit) that are not zero.
sounding_samples() {
  python3 -c '
import array, sys
data = open(sys.argv[1], "rb").read()
samples = array.array("h", data[:len(data) // 2 * 2])
print(len(samples) - samples.count(0))' "$work/mix.raw" 2>/dev/null || echo 0
}
music_in_mix() { [ "$(sounding_samples)" -ge 4410 ]; }

start_program SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/mix.raw" 2>/dev/null
stop_program_when music_in_mix
status=$?
if [ "$status" -ne 0 ]; then echo "disk driver: exit status $status, expected 0"; fail=1; fi
for line in "サウンドボードの能力を調査中" "Primary Stereo supported" "Sound Memory : 0/0" \
            "DirectSound Manager を開放しました"; do
  if ! grep -qxF "$line" "$log"; then echo "disk driver: no line '$line'"; fail=1; fi
done
if grep -q "FAILED" "$log"; then echo "disk driver: a failure was logged"; fail=1; fi
sounding=$(sounding_samples)
if [ "$sounding" -lt 4410 ]; then echo "disk driver: $sounding sounding samples, the music is missing"; fail=1; fi

rm -f "$log"
start_program SDL_AUDIODRIVER=nosuchdriver
stop_program_when frame_reached 60
status=$?
if [ "$status" -ne 0 ]; then echo "no driver: exit status $status, expected 0"; fail=1; fi
for line in "DirectSound の初期化に失敗しました。" '.\Src\DSoundManager:46  FAILED' \
            '.\Src\DSoundObjectManager:17  FAILED' "DirectSound Manager を開放しました" "開放処理が終了しました"; do
  if ! grep -qxF "$line" "$log"; then echo "no driver: no line '$line'"; fail=1; fi
done
finish
