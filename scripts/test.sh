#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer + UndefinedBehaviorSanitizer
# and runs every test; then builds with ThreadSanitizer and runs the threaded
# suites (those whose name ends in "Threads"); then builds the libFuzzer
# targets with clang and runs each for 30 seconds (fuzz/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLY_SANITIZE=ON -DVORLY_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
# The layers are judged on what this build's compiler resolved.
tools/check-layers . build-asan
# LeakSanitizer's exit-time scan now and then crashes in its own tracer
# ("Tracer caught signal 11") while it suspends the OpenGL driver's threads,
# failing a test that passed. Only a failure whose output shows that crash is
# run once more (and named); any other failure fails the suite at once, so a
# race or a use-after-free that shows half the time stays visible.
if ! (cd build-asan && ctest --output-on-failure -j "$jobs"); then
  bash scripts/rerun-tracer-crashes.sh build-asan
fi

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLY_TSAN=ON -DVORLY_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs"
(cd build-tsan && ctest --output-on-failure -j "$jobs" -R 'Threads\.')

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLY_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
bash fuzz/run.sh build-fuzz 30
echo "all tests passed"
