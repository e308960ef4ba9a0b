#!/usr/bin/env bash
# Runs one test command on a private X display (xvfb-run), in a process group of its
# own, and ends whatever the command leaves behind in that group. JUCE looks up the
# desktop theme by forking /usr/bin/gsettings; under AddressSanitizer such a child can
# hang in the allocator before it reaches exec, and would otherwise spin on for ever.
#
# usage: tests/xvfb-run-test.sh COMMAND [ARG...]
set -u

setsid xvfb-run -a -s "-screen 0 1280x1024x24" "$@" &
leader=$!
wait "$leader"
status=$?
kill -KILL -- "-$leader" 2>/dev/null
exit "$status"
