#!/usr/bin/env bash
# The main job on a fresh machine: synthesise a sample clip, export it headless to a CinemaDNG
# sequence and to an H.264 MP4, and print where they are.
set -euo pipefail
build_dir=${1:-build}
bin="$build_dir/bin"
demo_dir="$build_dir/demo"
clip="$demo_dir/sample.qvxc"
dng_root="$demo_dir/dng"
mp4_root="$demo_dir/mp4"

mkdir -p "$dng_root" "$mp4_root"
"$bin/qvxc-tool" synth "$clip" --width 640 --height 360 --frames 24 --pattern bars --force

# Headless modes log to the log file only; the exit code says whether every file succeeded.
"$bin/quorvex" --headless-export --input "$clip" --out "$dng_root" --format dng
"$bin/quorvex" --headless-export --input "$clip" --out "$mp4_root" --format mp4

dng_folder=$(ls -td "$dng_root"/*/ | head -n 1)
mp4_file=$(ls -t "$mp4_root"/*.mp4 | head -n 1)
echo
echo "Sample clip:       $(realpath "$clip")"
echo "CinemaDNG frames:  $(realpath "$dng_folder") ($(ls "$dng_folder" | grep -c '\.DNG$') DNG files and manifest.txt)"
echo "H.264 video:       $(realpath "$mp4_file")"
