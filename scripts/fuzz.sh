#!/bin/sh
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each one for the given
# number of seconds (default 60), side by side. Fails when one crashed; the
# input that crashed is kept in build-fuzz/artifacts/. BRIGHTMOOR_WERROR=1 makes compiler
# warnings errors (as CI does). A target's seed inputs in fuzz/corpus/<target>/
# (inputs that found a fault, or catch one brought back at once) run first on
# every run and are only read: what a run finds goes to
# build-fuzz/corpus/<target>/, the first folder named, the one libFuzzer
# writes to.
set -eu
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-60}"
BUILD_DIR="${FUZZ_BUILD_DIR:-build-fuzz}"
scripts/install-deps.sh
WERROR_FLAG=OFF; [ "${BRIGHTMOOR_WERROR:-0}" = 1 ] && WERROR_FLAG=ON
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DBRIGHTMOOR_TESTS=OFF -DBRIGHTMOOR_BENCH=OFF -DBRIGHTMOOR_FUZZ=ON -DBRIGHTMOOR_WERROR=$WERROR_FLAG >/dev/null
cmake --build "$BUILD_DIR" --target bm_fuzz_all

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
mkdir -p "$BUILD_DIR/artifacts" "$BUILD_DIR/logs"
# The targets run side by side, as many at a time as there are cores (each
# runs on one): the run takes SECONDS_EACH per batch, not per target. Each
# writes its log to $BUILD_DIR/logs/<target>.log, shown once it has ended.
jobs="$(nproc 2>/dev/null || echo 1)"
running=""
failed=""
finish() {
  for entry in $running; do
    pid="${entry%%:*}"
    name="${entry#*:}"
    if wait "$pid"; then
      echo "== $name: no failure"
      grep -E '^(stat::number_of_executed_units|Done)' "$BUILD_DIR/logs/$name.log" || true
    else
      echo "== $name FAILED; its log:"
      cat "$BUILD_DIR/logs/$name.log"
      failed="$failed $name"
    fi
  done
  running=""
}
count=0
while read -r program; do
  [ -n "$program" ] || continue
  name="$(basename "$program")"
  corpus="$BUILD_DIR/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/corpus/$name"
  [ -d "$seeds" ] || seeds=""
  echo "Fuzzing $name for $SECONDS_EACH s"
  "$program" "$corpus" ${seeds:+"$seeds"} -max_total_time="$SECONDS_EACH" -max_len=70000 -len_control=0 -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$BUILD_DIR/artifacts/$name-" -print_final_stats=1 </dev/null >"$BUILD_DIR/logs/$name.log" 2>&1 &
  running="$running $!:$name"
  count=$((count + 1))
  if [ "$count" -ge "$jobs" ]; then
    finish
    count=0
  fi
done < "$BUILD_DIR/fuzz_targets.txt"
finish
if [ -n "$failed" ]; then
  echo "Fuzz targets that failed:$failed (inputs kept in $BUILD_DIR/artifacts/)"
  exit 1
fi
