#!/usr/bin/env bash
# The test command on a busy machine: runs scripts/test.sh beside three busy
# processes for each processor it may use (so `taskset -c 0,1 bash
# scripts/test-busy.sh` loads those two only). The busy processes end with it.
# A test that passes only on an idle machine fails here.
set -uo pipefail
cd "$(dirname "$0")/.."
busy=()
trap 'kill "${busy[@]}" 2>/dev/null' EXIT
trap 'exit 1' INT TERM
for _ in $(seq $((3 * $(nproc)))); do
  sh -c 'while :; do :; done' &
  busy+=($!)
done
echo "test-busy: ${#busy[@]} busy processes beside the test command"
bash scripts/test.sh
