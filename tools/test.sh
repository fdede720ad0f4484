#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest; then
# builds again with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# the tests once more, so memory errors and leaks fail the run too. Both
# runs happen inside the private network namespace of tools/netns.sh, where
# the tests run their media server and no media packet leaves the machine.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$top/tools/setup.sh"

# Runs the tests of a build folder. A long failing run is seen by its start
# and its end: it ends by repeating each failure's message and place.
run_tests() {
  local dir="$1"
  shift
  if (cd "$dir" && "$top/tools/netns.sh" ctest --output-on-failure -j "$jobs" "$@"); then
    return 0
  fi
  echo "test: the failures once more, from $dir/Testing/Temporary/LastTest.log:"
  grep -h -A3 -E '^(FAIL!|XPASS|QFATAL)|^==[0-9]+==ERROR|^SUMMARY: ' "$dir/Testing/Temporary/LastTest.log" | head -80 || true
  return 1
}

# Line tables are enough for the stack traces a failing test prints; full
# debug info would make the two builds several gigabytes.
lean=-g1
"$top/tools/build.sh" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 $lean -DNDEBUG"
run_tests "$top/build"

# The sanitized build leaves out the benchmarks: no test runs them, and
# each links a sanitized copy of the whole client, close to two gigabytes
# in all on a disk CI may share.
echo "test: the same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$lean" -DPLOVIX_WERROR=ON \
  -DPLOVIX_SANITIZE=address,undefined -DPLOVIX_BENCHMARKS=OFF >/dev/null
cmake --build "$top/build-asan" -j "$jobs"
run_tests "$top/build-asan" -E '^(format\.check|fuzz\..*)$'
