#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with ASan and UBSan and runs each one in turn, for
# the given seconds, on a copy of the committed corpus; prints the figures of every run.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default: 600 s, all of reply answer strtoint format
#                                             client profile
#   scripts/fuzz.sh --merge [SECONDS] [TARGET...]
#       afterwards minimise each grown corpus into fuzz/corpus/<target>, but only while that
#       stays below 200 files and 300 KB
#
# Exit code: 0 all runs clean, 1 a crash, sanitizer report, broken invariant, timeout or
# out-of-memory in any run, 2 bad arguments or a failed build.
set -uo pipefail
cd "$(dirname "$0")/.."

all_targets=(reply answer strtoint format client profile)
merge=0
if [ "${1:-}" = "--merge" ]; then
    merge=1
    shift
fi
seconds=${1:-600}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
    echo "usage: $0 [--merge] [SECONDS] [TARGET...]" >&2
    exit 2
fi
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
    if [[ ! " ${all_targets[*]} " =~ " $t " ]]; then
        echo "unknown target '$t' (known: ${all_targets[*]})" >&2
        exit 2
    fi
done

# libFuzzer and the sanitizer runtimes for clang 14 come with libclang-rt-14-dev.
pkgs=(build-essential cmake clang libclang-rt-14-dev qt6-base-dev)
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    echo "installing: ${missing[*]}"
    $SUDO apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
            "${missing[@]}" || exit 2
fi

build=build-fuzz
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null || exit 2
cmake --build "$build" -j2 >/dev/null || {
    cmake --build "$build" -j1 2>&1 | tail -30
    exit 2
}

# ASan's fast unwinder walks into Qt and glibc frames built without frame pointers and stores
# a new garbage stack for nearly every allocation: its stack depot then grows by ~80 bytes per
# allocation until the 2 GB RSS limit. Two frames stay exact and bounded. For a finding, rerun
# the crash file with ASAN_OPTIONS=fast_unwind_on_malloc=0 for whole allocation stacks.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=2}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

field() { # field NAME LINE: the number after "NAME: " in a libFuzzer status line
    sed -n "s/.* $1: \([0-9]*\).*/\1/p" <<<"$2"
}

status=0
summary=()
for t in "${targets[@]}"; do
    work="$build/work/$t"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    cp fuzz/corpus/"$t"/* "$work/corpus/"
    echo "== fuzz_$t: $seconds s on $(ls "$work/corpus" | wc -l) seed files (log: $work/fuzz.log)"
    start=$(date +%s)
    # One process: no -jobs/-workers, the machine is shared.
    "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/fuzz.log" 2>&1
    rc=$?
    elapsed=$(($(date +%s) - start))
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/fuzz.log" | tail -1)
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/fuzz.log")
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$work/fuzz.log")
    cov=$(field cov "$done_line")
    ft=$(field ft "$done_line")
    files=$(find "$work/corpus" -type f | wc -l)
    bytes=$(find "$work/corpus" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
    findings=$(find "$work/artifacts" -type f | sort)
    if [ "$rc" -ne 0 ] || [ -n "$findings" ]; then
        status=1
        echo "   FINDING (exit $rc):"
        grep -E 'ERROR|runtime error|invariant broken|SUMMARY|Test unit written' \
            "$work/fuzz.log" | head -20 | sed 's/^/   /'
        for f in $findings; do
            echo "   rerun: ASAN_OPTIONS=fast_unwind_on_malloc=0 $build/fuzz_$t $f"
        done
    fi
    line=$(printf '%-8s %5ss %12s execs %8s/s  cov %-4s ft %-5s corpus %4s files %7s B  rss %5s MB  %s' \
        "$t" "$elapsed" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$files" "$bytes" \
        "${rss:-?}" "$([ -n "$findings" ] && echo "FINDINGS: $findings" || echo clean)")
    echo "   $line"
    summary+=("$line")

    if [ "$merge" -eq 1 ] && [ -z "$findings" ] && [ "$rc" -eq 0 ]; then
        trial="$build/work/$t.merged"
        rm -rf "$trial"
        cp -r fuzz/corpus/"$t" "$trial"
        "$build/fuzz_$t" -merge=1 "$trial" "$work/corpus" >"$work/merge.log" 2>&1
        mfiles=$(find "$trial" -type f | wc -l)
        mbytes=$(find "$trial" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
        if [ "$mfiles" -lt 200 ] && [ "$mbytes" -lt 307200 ]; then
            cp "$trial"/* fuzz/corpus/"$t"/
            echo "   merged into fuzz/corpus/$t: $mfiles files, $mbytes B"
        else
            echo "   not merged: $mfiles files, $mbytes B is too big to commit"
        fi
    fi
done

echo
echo "target   time          execs     rate   coverage        corpus"
printf '%s\n' "${summary[@]}"
exit $status
