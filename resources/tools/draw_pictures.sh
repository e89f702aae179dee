#!/usr/bin/env bash
# Rebuilds the program's pictures in resources/pictures from draw_pictures.cpp.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/../pictures"
bin="$(mktemp -d)/draw_pictures"
g++ -std=c++20 -O1 -fPIC "$here/draw_pictures.cpp" -o "$bin" $(pkg-config --cflags --libs Qt6Widgets)
QT_QPA_PLATFORM=offscreen "$bin" "$out"
rm -rf "$(dirname "$bin")"
ls "$out"
