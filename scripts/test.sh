#!/usr/bin/env bash
# Installs what is missing, checks the C++ formatting, builds everything and runs the whole test
# suite, then again under AddressSanitizer + UndefinedBehaviorSanitizer. Exits non-zero on any
# failure.
# Last, each libFuzzer target runs for a short while from seeds made on the spot.
#   --no-sanitize   skip the sanitizer pass
#   --no-fuzz       skip the short fuzz runs
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=1
fuzz=1
for arg in "$@"; do
  case "$arg" in
    --no-sanitize) sanitize=0 ;;
    --no-fuzz) fuzz=0 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

./scripts/deps.sh test
./scripts/check_format.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPNIX_BENCH=ON
# The Debian package from those binaries: its files, the installed programs, lintian.
./scripts/check_package.sh build/test
if [[ $sanitize -eq 1 ]]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DPNIX_SANITIZE=ON
fi

if [[ $fuzz -eq 1 ]]; then
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPNIX_FUZZ=ON -DPNIX_GUI=OFF -DPNIX_TESTS=OFF >/dev/null
  targets=(fuzz_path_block fuzz_illustrator fuzz_tiff fuzz_bmp fuzz_png fuzz_pnx fuzz_settings_store fuzz_light_file
    fuzz_pen_file fuzz_regsweep_mime fuzz_palette fuzz_gte fuzz_pnix_image fuzz_path_clip
    fuzz_plugin_file fuzz_plugin_cache)
  cmake --build build/fuzz -j "$jobs" --target "${targets[@]}"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  fuzz/make_format_seeds.sh "$work/seeds" build/test/pnixtool/pnixtool >/dev/null
  fuzz/make_tiff_seeds.sh "$work/seeds" build/test/pnixtool/pnixtool >/dev/null
  for t in "${targets[@]}"; do
    seeds=$work/seeds/$t
    [[ -d $seeds ]] || seeds=fuzz/corpus/$t
    dict=()
    [[ $t == fuzz_illustrator ]] && dict=(-dict=fuzz/illustrator.dict)
    mkdir -p "$work/$t"
    echo "fuzzing $t for ${PNIX_FUZZ_SECONDS:-20} s"
    # A crash leaves its input as build/fuzz/<target>-crash-*.
    if ! "build/fuzz/fuzz/$t" "$work/$t" "$seeds" "${dict[@]}" -artifact_prefix="build/fuzz/$t-" \
        -max_total_time="${PNIX_FUZZ_SECONDS:-20}" -print_final_stats=1 2>"$work/$t.log"; then
      tail -60 "$work/$t.log"
      exit 1
    fi
    grep -E "stat::number_of_executed_units" "$work/$t.log"
  done
fi
