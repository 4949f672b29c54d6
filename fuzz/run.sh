#!/usr/bin/env bash
# Runs the fuzz targets side by side, each for SECONDS, and reports executions and
# findings. The targets start from their seed corpus (corpus/<target>/, left unchanged);
# what they add and any crash, leak or time-out input are kept under OUT/<target>/.
#   fuzz/run.sh BUILD_DIR SECONDS [OUT [TARGET...]]
# BUILD_DIR is configured with CC=clang CXX=clang++ -DFUZZ=ON; the targets are built here.
# Exit status 1 when any target found something.
# Environment:
#   FUZZ_DATA=DIR          a data folder (build/data) whose files join the seeds of the
#                          targets that read them (a seed longer than the target's
#                          longest input is cut to it)
#   FUZZ_SECONDS_<target>  that target's time instead of SECONDS
#   FUZZ_FORK_<target>=N   that target in N processes (libFuzzer's -fork=N)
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

# The data files each target reads.
declare -A data_files=([s3d]='*.s3d' [palette]='*.pal' [image]='[!f]*.raw' [font]='font.raw'
                       [sync_scan]='*.xm' [module]='*.xm')

for t in "${targets[@]}"; do
  work=$out/$t
  rm -rf "$work"; mkdir -p "$work/corpus" "$work/seeds"
  if [ -n "${FUZZ_DATA:-}" ]; then
    for f in "$FUZZ_DATA"/${data_files[$t]}; do [ -f "$f" ] && cp "$f" "$work/seeds/"; done
  fi
  time_var=FUZZ_SECONDS_$t fork_var=FUZZ_FORK_$t
  fork=()
  [ "${!fork_var:-1}" -gt 1 ] && fork=(-fork="${!fork_var}")
  "$build/fuzz/${t}_fuzz" "${fork[@]}" -max_total_time="${!time_var:-$seconds}" -timeout=10 -rss_limit_mb=2048 \
    -max_len="${max_len[$t]}" -artifact_prefix="$work/" -print_final_stats=1 \
    "$work/corpus" "$here/corpus/$t" "$work/seeds" >"$work/log" 2>&1 &
done
wait

found=0
for t in "${targets[@]}"; do
  work=$out/$t
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$' | tail -1)
  # Several processes (-fork) give no final statistics, only the running count.
  [ -n "$execs" ] || execs=$(grep -o '^#[0-9]*' "$work/log" | tr -d '#' | tail -1)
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
