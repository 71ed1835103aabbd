#!/usr/bin/env bash
echo "demo.sh: the demo import arrives with the command-line runner; it is not available in this build yet." >&2
exit 1
