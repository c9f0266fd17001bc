#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer + UndefinedBehaviorSanitizer
# and runs every test; then builds the threaded suites (those whose name ends in
# "Threads") with ThreadSanitizer and runs them; then builds the libFuzzer
# targets with clang and runs each for 30 seconds (fuzz/run.sh). Each build
# makes only what it runs. Every step's time is printed as it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
started=$SECONDS
step_started=$SECONDS
# Prints how long the step just finished took, and the whole so far.
step_done() {
  echo "test: $1 took $((SECONDS - step_started)) s ($((SECONDS - started)) s in all)"
  step_started=$SECONDS
}

bash scripts/setup.sh
step_done "set-up"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLY_SANITIZE=ON -DVORLY_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
step_done "the AddressSanitizer build"
# The layers are judged on what this build's compiler resolved.
tools/check-layers . build-asan
step_done "the layer check"
# LeakSanitizer's exit-time scan now and then crashes in its own tracer
# ("Tracer caught signal 11") while it suspends the OpenGL driver's threads,
# failing a test that passed. Only a failure whose output shows that crash is
# run once more (and named); any other failure fails the suite at once, so a
# race or a use-after-free that shows half the time stays visible.
if ! (cd build-asan && ctest --output-on-failure -j "$jobs"); then
  bash scripts/rerun-tracer-crashes.sh build-asan
fi
step_done "the AddressSanitizer suites"

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLY_TSAN=ON -DVORLY_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target threaded-tests
step_done "the ThreadSanitizer build"
(cd build-tsan && ctest --output-on-failure -j "$jobs" -R 'Threads\.')
step_done "the ThreadSanitizer suites"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLY_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
step_done "the fuzz build"
bash fuzz/run.sh build-fuzz 30
step_done "the fuzz runs"
echo "all tests passed"
