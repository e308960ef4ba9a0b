#!/usr/bin/env bash
# Runs one test command on a private X display (xvfb-run), in a process group of its
# own, and ends whatever the command leaves behind in that group. JUCE looks up the
# desktop theme by forking /usr/bin/gsettings; under AddressSanitizer such a child can
# hang in the allocator before it reaches exec, and would otherwise spin on for ever.
#
# The command gets an empty home folder of its own, so that nothing a plug-in remembers
# for the user (the editor's size) comes from or goes into the real one. The screen is
# large enough for the editor's largest window, and for a window at twice the scale.
#
# usage: tests/xvfb-run-test.sh COMMAND [ARG...]
set -u

home=$(mktemp -d)
HOME=$home setsid xvfb-run -a -s "-screen 0 2560x1600x24" "$@" &
leader=$!
wait "$leader"
status=$?
kill -KILL -- "-$leader" 2>/dev/null
rm -rf "$home"
exit "$status"
