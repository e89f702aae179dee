#!/usr/bin/env bash
# Builds the program and starts it on the desktop, passing its arguments on
# (bash scripts/run.sh auto starts it in the notification area).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target quillrane
exec ./build/app/quillrane "$@"
