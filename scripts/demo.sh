#!/usr/bin/env bash
# The main job on a fresh machine: run the program.
set -euo pipefail
build_dir=${1:-build}
"$build_dir/bin/quorvex" --help
