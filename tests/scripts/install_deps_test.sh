#!/usr/bin/env bash
# scripts/install-deps.sh on a machine that has every package: it only checks, as root and as a
# user without admin rights, and never reaches apt-get or sudo (stand-ins on PATH record any call
# and fail, as they would without the network or the rights). dpkg-query is the machine's own.
# Usage: install_deps_test.sh <the checkout>
set -uo pipefail

checkout=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

mkdir -p "$work/bin" "$work/user-bin"
for tool in apt-get sudo; do
    printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\nexit 100\n' "$tool" "$work" > "$work/bin/$tool"
    chmod +x "$work/bin/$tool"
done
# A user without admin rights: not root.
printf '#!/bin/sh\n[ "$1" = -u ] && { echo 1000; exit 0; }\nexec /usr/bin/id "$@"\n' > "$work/user-bin/id"
chmod +x "$work/user-bin/id"

listed=$(sed -n '/^PACKAGES=(/,/^)/p' "$checkout/scripts/install-deps.sh" | sed '1d;$d' | wc -w)

for who in root user; do
    path="$work/bin:$PATH"
    [ "$who" = root ] || path="$work/user-bin:$path"
    rm -f "$work/calls"
    output=$(PATH=$path "$checkout/scripts/install-deps.sh" 2>&1)
    status=$?
    if [ "$status" -ne 0 ]; then
        echo "FAIL ($who): exit $status"
        failures=$((failures + 1))
    fi
    if [ -s "$work/calls" ]; then
        echo "FAIL ($who): called $(tr '\n' ';' < "$work/calls")"
        failures=$((failures + 1))
    fi
    if [ "$output" != "install-deps: all $listed packages present" ]; then
        echo "FAIL ($who): said: $output"
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ] && echo "install-deps: checked only, as root and as a user ($listed packages)"
exit $((failures != 0))
