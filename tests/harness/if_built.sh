#!/bin/sh
# Runs the rest of the command line when the file it needs from another build exists; otherwise
# the test is skipped (77).
[ -f "$1" ] || { echo "skipped: $1 is not built"; exit 77; }
shift
exec "$@"
