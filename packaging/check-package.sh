#!/usr/bin/env bash
# Packaging check, run by scripts/test.sh after the tests of the normal build:
#  1. the .deb builds (cpack, dependencies from dpkg-shlibdeps);
#  2. its contents hold every file an installation needs, and its control data is sound;
#     lintian finds nothing (what it would report otherwise is explained, one by one, in
#     packaging/debian/lintian-overrides);
#  3. where the machine allows (root, apt, the package not installed already), it installs
#     with apt, quorvel-config starts offscreen from /usr and finds every asset
#     (QUORVEL_SELF_CHECK=1), the simulator answers --help, and a purge leaves nothing behind.
# Usage: packaging/check-package.sh <build folder>     (QUORVEL_PACKAGE_INSTALL=0 skips step 3)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: check-package.sh <build folder>}" && pwd)
fail() { echo "check-package: FAIL: $*" >&2; exit 1; }

echo "-- building the package"
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack failed"
deb=$(ls -t "$build"/quorvel-config_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "no quorvel-config_*.deb in $build"
echo "   $deb"

echo "-- contents"
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
expected=(
    /usr/bin/quorvel-config
    /usr/bin/quorvel-sim
    /usr/share/quorvel/help.htm
    /usr/share/quorvel/help_en.htm
    /usr/share/quorvel/img/banner.jpg
    /usr/share/applications/org.quorvel.QuorvelConfig.desktop
    /usr/share/metainfo/org.quorvel.QuorvelConfig.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/quorvel-config.svg
    /usr/share/doc/quorvel-config/copyright
    /usr/share/doc/quorvel-config/changelog.gz
    /usr/share/lintian/overrides/quorvel-config
    /usr/share/man/man1/quorvel-config.1.gz
    /usr/share/man/man1/quorvel-sim.1.gz
)
for size in 16 24 32 48 64 128 256; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/quorvel-config.png")
done
for picture in "$src"/assets/img/*; do
    expected+=("/usr/share/quorvel/img/$(basename "$picture")")
done
if [ -f "$src/cli/CMakeLists.txt" ]; then
    expected+=(/usr/bin/quorvel-cli)
fi
if [ -f "$src/cli/quorvel-cli.1" ]; then
    expected+=(/usr/share/man/man1/quorvel-cli.1.gz)
fi
for f in "${expected[@]}"; do
    grep -qxF "$f" <<<"$contents" || fail "$f is not in the package"
done
echo "   ${#expected[@]} expected files present"
# Nothing of the build or the tests slips in.
if grep -E '/(tst_|bench_|soak|fuzz_)|\.a$|/include/' <<<"$contents"; then
    fail "the package holds files that are not part of an installation (above)"
fi

echo "-- control data"
control=$(dpkg-deb --field "$deb")
grep -q '^Package: quorvel-config$' <<<"$control" || fail "package name"
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libqt6widgets6 libqt6serialport6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib (found: $depends)"
done
echo "   Depends: $depends"

echo "-- lintian"
if command -v lintian >/dev/null; then
    # Errors, warnings and the informational tags too; overridden tags do not count.
    lintian --info --display-info --fail-on error,warning,info "$deb" ||
        fail "lintian (fix the package, or explain an override in packaging/debian/lintian-overrides)"
    echo "   lintian: clean"
else
    fail "lintian is not installed (scripts/deps.sh installs it)"
fi

work=$(mktemp -d)
cleanup_work() { rm -rf "$work"; }
trap cleanup_work EXIT
dpkg-deb -x "$deb" "$work/root"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$work/root/usr/share/applications/org.quorvel.QuorvelConfig.desktop" ||
        fail "desktop entry"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --pedantic \
        "$work/root/usr/share/metainfo/org.quorvel.QuorvelConfig.metainfo.xml" >"$work/as.log" 2>&1 ||
        { cat "$work/as.log" >&2; fail "metainfo"; }
fi
# The unpacked tree runs on its own too: assets found under <prefix>/share/quorvel.
QT_QPA_PLATFORM=offscreen QUORVEL_SELF_CHECK=1 timeout 60 "$work/root/usr/bin/quorvel-config" \
    >"$work/self.log" 2>&1 || { cat "$work/self.log" >&2; fail "self-check of the unpacked tree"; }
grep -q "^assets  $work/root/usr/share/quorvel/$" "$work/self.log" ||
    { cat "$work/self.log" >&2; fail "the unpacked program did not take its assets from share/quorvel"; }
echo "   unpacked tree: self-check passed"

if [ "${QUORVEL_PACKAGE_INSTALL:-1}" = 0 ]; then
    echo "-- install step skipped (QUORVEL_PACKAGE_INSTALL=0)"; exit 0
fi
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    echo "-- install step skipped (needs root and apt)"; exit 0
fi
if dpkg-query -W -f='${Status}' quorvel-config 2>/dev/null | grep -q 'install ok installed'; then
    echo "-- install step skipped: quorvel-config is installed on this machine already, left as it is"
    exit 0
fi

echo "-- install, run, purge"
installed=0
cleanup() {
    if [ "$installed" = 1 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq quorvel-config >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# Files of the package that the machine already has from elsewhere would be removed by the
# purge: refuse rather than disturb them.
for f in $(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./|/|'); do
    [ -e "$f" ] && fail "$f exists on this machine already; not installing over it"
done
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" \
    >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install"; }
installed=1
[ "$(command -v quorvel-config)" = /usr/bin/quorvel-config ] || fail "quorvel-config not on the PATH"
QT_QPA_PLATFORM=offscreen QUORVEL_SELF_CHECK=1 timeout 60 quorvel-config >"$work/self.log" 2>&1 ||
    { cat "$work/self.log" >&2; fail "installed quorvel-config did not find its assets"; }
grep -q '^assets  /usr/share/quorvel/$' "$work/self.log" ||
    { cat "$work/self.log" >&2; fail "installed program did not take its assets from /usr/share/quorvel"; }
echo "   installed: self-check passed"
quorvel-sim --help >/dev/null || fail "quorvel-sim --help"
files=$(dpkg -L quorvel-config | sort -r)
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq quorvel-config >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get purge"; }
installed=0
left=()
while IFS= read -r f; do
    [ -f "$f" ] || [ -L "$f" ] && left+=("$f")
done <<<"$files"
[ -d /usr/share/quorvel ] && left+=(/usr/share/quorvel)
[ ${#left[@]} -eq 0 ] || fail "left behind after purge: ${left[*]}"
dpkg-query -W quorvel-config >/dev/null 2>&1 && fail "dpkg still knows quorvel-config"
echo "   purged: nothing left behind"
echo "check-package: passed"
