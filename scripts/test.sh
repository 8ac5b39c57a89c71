#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: once in the normal build,
# then again built with AddressSanitizer and UndefinedBehaviorSanitizer
# (QUORVEL_SKIP_SANITIZERS=1 skips the second pass).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

run_suite() {
    local preset=$1 dir=$2
    cmake --preset "$preset" >/dev/null
    cmake --build "$dir" -j"$jobs"
    (cd "$dir" && ctest --output-on-failure -j"${TEST_JOBS:-2}" ${CTEST_ARGS:-})
}

echo "== tests: normal build"
run_suite default build-test
echo "== translations: every text of the user interface has its English"
# A new text without its English fails the run (i18n/check-translations.sh --update adds it).
i18n/check-translations.sh
echo "== packaging: the .deb builds, holds its files, installs, runs and purges cleanly"
packaging/check-package.sh build-test
if [ "${QUORVEL_SKIP_SANITIZERS:-0}" != 1 ]; then
    echo "== tests: AddressSanitizer + UndefinedBehaviorSanitizer build"
    # Leaks of third-party libraries we cannot mend are named, one by one, in tests/lsan.supp.
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_suite asan build-asan
    echo "== sanitizer self-check with a 200-character settings folder"
    # A leak outside our code that depends on where the tests run shows up here, with the
    # suppression that covers it, instead of as a crash in a test.
    long=$(mktemp -d)
    deep="$long/$(printf 'q%.0s' $(seq 1 $((200 - ${#long} - 1))))"
    mkdir -p "$deep"
    QUORVEL_SELF_CHECK=1 XDG_CONFIG_HOME="$deep" \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=1" \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        build-asan/bin/quorvel-config
    rm -rf "$long"
fi
