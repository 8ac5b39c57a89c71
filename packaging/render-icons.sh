#!/usr/bin/env bash
# Renders the PNG sizes of the icon from icons/quorvel-config.svg (Debian package
# librsvg2-bin). The PNGs are kept in the repository, so the build does not need it.
set -euo pipefail
cd "$(dirname "$0")/icons"
for size in 16 24 32 48 64 128 256; do
    mkdir -p "$size"
    rsvg-convert -w "$size" -h "$size" -o "$size/quorvel-config.png" quorvel-config.svg
done
