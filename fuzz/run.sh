#!/usr/bin/env bash
# Runs the fuzz targets side by side, each for SECONDS, and reports executions and
# findings. The targets start from their seed corpus (corpus/<target>/, left unchanged);
# what they add and any crash, leak or time-out input are kept under OUT/<target>/.
#   fuzz/run.sh BUILD_DIR SECONDS [OUT [TARGET...]]
# BUILD_DIR is configured with CC=clang CXX=clang++ -DFUZZ=ON; the targets are built here.
# Exit status 1 when any target found something.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 seconds=$2 out=${3:-$build/fuzz-runs}
shift $(( $# < 3 ? $# : 3 ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(s3d palette image font sync_scan module)

declare -A max_len=([s3d]=16384 [palette]=8192 [image]=70000 [font]=24000 [sync_scan]=8192 [module]=8192)

cmake --build "$build" --target fuzz_all -j"${JOBS:-8}" >/dev/null || { echo "fuzz build failed"; exit 2; }
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

for t in "${targets[@]}"; do
  work=$out/$t
  rm -rf "$work"; mkdir -p "$work/corpus"
  "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="${max_len[$t]}" -artifact_prefix="$work/" -print_final_stats=1 \
    "$work/corpus" "$here/corpus/$t" >"$work/log" 2>&1 &
done
wait

found=0
for t in "${targets[@]}"; do
  work=$out/$t
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$' | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$work/log" | tail -1)
  artifacts=$(find "$work" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'leak-*' -o -maxdepth 1 -name 'timeout-*' -o -maxdepth 1 -name 'oom-*' | wc -l)
  printf '%-10s %10s executions  %-10s corpus %5s  findings %s\n' "$t" "${execs:-?}" "${cov:-}" \
    "$(ls "$work/corpus" | wc -l)" "$artifacts"
  if [ "$artifacts" -gt 0 ] || [ -z "$execs" ]; then
    found=1
    grep -m3 -E 'ERROR|runtime error|SUMMARY' "$work/log" | sed 's/^/    /'
  fi
done
exit $found
