#!/usr/bin/env bash
# Installs what the build, the tests and the run need on Debian 12; safe to run again.
set -euo pipefail
pkgs=(build-essential cmake qt6-base-dev qt6-base-dev-tools qt6-serialport-dev
      libqt6serialport6 qt6-qpa-plugins libgl-dev fonts-wqy-microhei libbenchmark-dev
      xvfb xauth qt6-charts-dev libqt6opengl6-dev
      qt6-tools-dev qt6-l10n-tools qt6-translations-l10n dpkg-dev appstream desktop-file-utils
      fonts-noto-cjk
      lintian)
# tst_cli_e2e renders the man page of quorvel-cli with groff and fails on any warning.
pkgs+=(groff-base)
# tst_net_ser2net runs the RFC 2217 line through a serial device server on a pty.
pkgs+=(ser2net)
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
