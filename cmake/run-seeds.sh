#!/bin/sh
# run-seeds.sh PROGRAM CORPUS: runs a fuzz target's seed driver over its corpus with a temporary
# folder of its own, and fails when the target leaves anything behind there.
tmp="$(mktemp -d)" || exit 1
TMPDIR="$tmp" "$@"
rc=$?
left="$(ls -A "$tmp")"
rm -rf "$tmp"
if [ -n "$left" ]; then
    echo "left in the temporary folder: $left" >&2
    exit 1
fi
exit $rc
