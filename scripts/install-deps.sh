#!/usr/bin/env bash
# Installs every build and test dependency from Debian 12's packages. Idempotent: when all
# packages are present it only checks and returns within seconds.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache git
    clang libclang-rt-14-dev
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-svg-dev
    libgl-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri mesa-utils
    libavcodec-dev libavformat-dev libavutil-dev libswscale-dev ffmpeg
    libspdlog-dev libfmt-dev nlohmann-json3-dev
    zlib1g-dev libexpat1-dev libjpeg-dev
    libraw-dev libraw-bin libimage-exiftool-perl dcraw
    libgtest-dev libgmock-dev libbenchmark-dev
    libdw-dev libssl-dev libxcb1-dev
    xvfb xauth xdotool dbus-daemon desktop-file-utils shared-mime-info
    fonts-dejavu-core
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all ${#PACKAGES[@]} packages present"
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
