#!/usr/bin/env bash
# scripts/install-deps.sh with a package missing while another package manager run holds the
# lock: it waits, saying so once, then installs; when the lock never comes free it gives up
# plainly; any other apt-get failure fails at once. apt-get, sudo and dpkg-query are stand-ins
# on PATH, so nothing is installed.
# Usage: install_deps_lock_wait_test.sh <the checkout>
set -uo pipefail

checkout=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL ($case): $*"; failures=$((failures + 1)); }

mkdir -p "$work/bin"
# Every package present but xdotool.
cat > "$work/bin/dpkg-query" <<'STANDIN'
#!/bin/sh
case "$*" in *" xdotool") exit 1 ;; esac
printf 'install ok installed'
STANDIN
# apt-get: the lock is held for its first $LOCKED_CALLS calls (all when "always"); a call after
# that fails with $OTHER_ERROR when it is set, and succeeds otherwise.
cat > "$work/bin/apt-get" <<STANDIN
#!/bin/sh
echo "\$*" >> "$work/calls"
calls=\$(wc -l < "$work/calls")
if [ "\$LOCKED_CALLS" = always ] || [ "\$calls" -le "\$LOCKED_CALLS" ]; then
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
    exit 100
fi
if [ -n "\$OTHER_ERROR" ]; then echo "E: \$OTHER_ERROR" >&2; exit 100; fi
exit 0
STANDIN
printf '#!/bin/sh\nexec "$@"\n' > "$work/bin/sudo"
chmod +x "$work/bin/"*

run() {  # run <locked calls> <other error> <wait seconds>
    rm -f "$work/calls"
    output=$(PATH="$work/bin:$PATH" LOCKED_CALLS=$1 OTHER_ERROR=$2 \
        INSTALL_DEPS_LOCK_WAIT_SECONDS=$3 INSTALL_DEPS_LOCK_POLL_SECONDS=0.1 \
        "$checkout/scripts/install-deps.sh" 2>&1)
    status=$?
    calls=$(wc -l < "$work/calls" 2>/dev/null || echo 0)
    waits=$(grep -c '^install-deps: waiting up to' <<< "$output")
}

case="lock freed"
run 3 "" 60
[ "$status" -eq 0 ] || fail "exit $status: $output"
[ "$waits" -eq 1 ] || fail "said it waits $waits times: $output"
[ "$calls" -eq 5 ] || fail "$calls apt-get calls, expected 3 locked + update + install"
tail -n 1 "$work/calls" | grep -q '^install .* xdotool$' || fail "last call: $(tail -n 1 "$work/calls")"
grep -q 'It is held by process 4242 (apt-get)' <<< "$output" || fail "does not name the holder: $output"

case="lock never freed"
run always "" 1
[ "$status" -ne 0 ] || fail "exit 0"
grep -q "lock is still held after 1 s" <<< "$output" || fail "said: $output"
grep -q '^install ' "$work/calls" && fail "installed without the lock"

case="other failure"
run 0 "Unable to locate package xdotool" 60
[ "$status" -eq 100 ] || fail "exit $status"
[ "$waits" -eq 0 ] || fail "waited: $output"
[ "$calls" -eq 1 ] || fail "$calls apt-get calls, expected 1"
grep -q 'E: Unable to locate package xdotool' <<< "$output" || fail "hid apt's error: $output"

[ "$failures" -eq 0 ] && echo "install-deps: waits for a held lock, gives up when it stays held, fails at once otherwise"
exit $((failures != 0))
