#!/bin/sh
# Runs a link command with its notes on the error stream written to the file
# named first (the reach check reads them); on a failed link they are shown.
out=$1
shift
if "$@" 2>"$out.tmp"; then
  mv "$out.tmp" "$out"
else
  status=$?
  cat "$out.tmp" >&2
  exit $status
fi
