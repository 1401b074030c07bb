#!/usr/bin/env bash
# Configures and builds Skimbrook into build/ (the program lands in build/bin/).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKIMBROOK_WERROR=ON "$@" >/dev/null
cmake --build build -j"$(nproc)"
