#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UBSan) into build/fuzz and runs each for
# FUZZ_SECONDS (60) from its committed seeds; a crash, leak or sanitizer report fails the run and leaves
# the input under test-artifacts/fuzz/<target>/. Inputs may grow to 64 KiB, well past the 129 levels and
# the few hundred bytes that reach the JSON nesting limit (the seeds sit on both sides of it).
#   bash tests/fuzz/run.sh [target ...]     (targets: page_message asset_path minisign update_manifest)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-60}
targets=("$@")
((${#targets[@]})) || targets=(page_message asset_path minisign update_manifest)

# The build runs tools made with the sanitizers; their exit must not fail on leak reports.
export ASAN_OPTIONS=detect_leaks=0
if [[ ! -f build/fuzz/CMakeCache.txt ]]; then
  cmake -S host -B build/fuzz -G Ninja -DLEAFMARK_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build/fuzz --parallel "$(nproc)" --target "${targets[@]/%/_fuzz}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Each target fuzzes on one core for its whole time; as many run at once as there are cores.
fuzz_target() {
  local target=$1 artifacts="test-artifacts/fuzz/$1" work status=0
  work=$(mktemp -d)
  # New inputs go to a scratch corpus, so the committed seeds stay small.
  build/fuzz/"${target}_fuzz" -max_total_time="$seconds" -timeout=10 -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work" "tests/fuzz/corpus/$target" >"$artifacts/log.txt" 2>&1 || status=$?
  rm -rf "$work"
  echo "$status" >"$artifacts/status"
}
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= $(nproc))); do wait -n || true; done
  mkdir -p "test-artifacts/fuzz/$target"
  rm -f "test-artifacts/fuzz/$target/status"
  echo "fuzzing $target for ${seconds}s"
  fuzz_target "$target" &
done
wait
failed=()
for target in "${targets[@]}"; do
  artifacts="test-artifacts/fuzz/$target"
  if [[ "$(cat "$artifacts/status" 2>/dev/null)" != 0 ]]; then
    failed+=("$target")
    echo "-- $target" >&2
    tail -40 "$artifacts/log.txt" >&2
  else
    echo "-- $target: $(grep -E "^stat::number_of_executed_units" "$artifacts/log.txt" | tail -1)"
  fi
done
if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]} (inputs under test-artifacts/fuzz/)" >&2
  exit 1
fi
echo "fuzzing clean: ${targets[*]}"
