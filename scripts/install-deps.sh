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
    xvfb xauth xdotool openbox dbus-daemon desktop-file-utils shared-mime-info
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

# Another apt or dpkg run (the unattended upgrades of a fresh machine's first minutes, say) holds
# the package manager's locks while it works, and apt-get then fails at once. Wait for it a
# while, saying so, and give up plainly when the lock never comes free.
lock_wait=${INSTALL_DEPS_LOCK_WAIT_SECONDS:-600}
lock_poll=${INSTALL_DEPS_LOCK_POLL_SECONDS:-5}
deadline=$((SECONDS + lock_wait))
apt_errors=$(mktemp)
trap 'rm -f "$apt_errors"' EXIT

apt_get() {
    local status said_waiting=
    while :; do
        status=0
        $SUDO apt-get "$@" 2>"$apt_errors" || status=$?
        if [ "$status" -eq 0 ] || ! grep -q 'Could not get lock' "$apt_errors"; then
            cat "$apt_errors" >&2
            return "$status"
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            cat "$apt_errors" >&2
            echo "install-deps: the package manager's lock is still held after ${lock_wait} s; run this again once the other apt or dpkg run has finished" >&2
            return "$status"
        fi
        if [ -z "$said_waiting" ]; then
            echo "install-deps: waiting up to ${lock_wait} s for another package manager run to finish:" \
                "$(grep -m1 -o 'Could not get lock.*' "$apt_errors")" >&2
            said_waiting=1
        fi
        sleep "$lock_poll"
    done
}

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
