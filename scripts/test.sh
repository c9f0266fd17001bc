#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer + UndefinedBehaviorSanitizer
# and runs every test; then runs the threaded suites (those whose name ends in
# "Threads") built with ThreadSanitizer; then runs each libFuzzer target (built
# with clang) for 30 seconds (fuzz/run.sh). Each build makes only what it runs;
# the last two are built while the first suites run. Every step's time is
# printed as it ends.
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
# The ThreadSanitizer and fuzz builds are made while the AddressSanitizer
# suites run, at a lower priority: many of those suites wait on the real
# program's frames and leave processors idle. Their output goes to a file,
# shown when one fails. $1 is what each build runs under ("nice" or "").
# Chained, so that the first failure ends it wherever it is called from.
other_builds() {
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLY_TSAN=ON -DVORLY_BENCH=OFF >/dev/null &&
    $1 cmake --build build-tsan -j "$jobs" --target threaded-tests &&
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLY_FUZZ=ON \
      >/dev/null &&
    $1 cmake --build build-fuzz -j "$jobs"
}
export -f other_builds
export jobs
builds_log=$(mktemp /tmp/vorly-test-builds.XXXXXX)
# A process group of their own, so that stopping them stops the compilers too.
setsid bash -ec 'other_builds nice' > "$builds_log" 2>&1 &
builds=$!
# Stops those builds when a step fails first. The trap's own status must not
# become the command's: once the builds have ended, kill finds nothing.
trap 'kill -TERM -- "-$builds" 2>/dev/null || true' EXIT

# LeakSanitizer's exit-time scan now and then crashes in its own tracer
# ("Tracer caught signal 11") while it suspends the OpenGL driver's threads,
# failing a test that passed. Only a failure whose output shows that crash is
# run once more (and named); any other failure fails the suite at once, so a
# race or a use-after-free that shows half the time stays visible.
if ! (cd build-asan && ctest --output-on-failure -j "$jobs"); then
  bash scripts/rerun-tracer-crashes.sh build-asan
fi
step_done "the AddressSanitizer suites"

# Builds still running are now all that is left to wait for: on a busy
# machine their lowered priority would starve them. They are stopped and
# made again at the normal priority (a lowered priority cannot be raised
# without privileges); what they had made is kept.
if kill -0 "$builds" 2>/dev/null; then
  kill -TERM -- "-$builds" 2>/dev/null || true
  wait "$builds" || true
  echo "test: the ThreadSanitizer and fuzz builds go on at the normal priority"
  builds_ok=0
  other_builds "" >> "$builds_log" 2>&1 || builds_ok=$?
else
  builds_ok=0
  wait "$builds" || builds_ok=$?
fi
if [ "$builds_ok" -ne 0 ]; then
  echo "test: the ThreadSanitizer or fuzz build failed:"
  tail -n 60 "$builds_log"
  exit 1
fi
rm -f "$builds_log"
trap - EXIT
step_done "the rest of the ThreadSanitizer and fuzz builds"

(cd build-tsan && ctest --output-on-failure -j "$jobs" -R 'Threads\.')
step_done "the ThreadSanitizer suites"

bash fuzz/run.sh build-fuzz 30
step_done "the fuzz runs"
echo "all tests passed"
