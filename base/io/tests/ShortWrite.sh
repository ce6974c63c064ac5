#!/usr/bin/env bash
# ShortWrite.sh WINE_ENV TREE PROBE MODE: runs ShortWriteProbe under a
# file-size limit of 80 KiB, so that the system writes only part of its
# 100 KiB, then lifts the limit for the probe's retry. SIGXFSZ is ignored,
# which turns the limit into a short write instead of the end of the process.
set -euo pipefail
wine_env=$1 tree=$2 probe=$3 mode=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(
  trap '' XFSZ
  ulimit -S -f 80
  # Wine's Z: drive is the Unix root.
  exec "$wine_env" exec "$tree" "$probe" "$mode" "Z:$work/data.bin" "Z:$work/held" "Z:$work/go"
) &
job=$!

# The probe says when its first call has raised; 30 s at most.
for _ in $(seq 300); do
  [ -e "$work/held" ] && break
  kill -0 "$job" 2>/dev/null || break
  sleep 0.1
done

if [ -e "$work/held" ]; then
  # Lift the limit wherever the probe may run: below the wine-env script, or,
  # for a 64-bit program that Wine's 32-bit loader hands on, in a process
  # that is no child of it. Each has the work folder on its command line.
  for pid in "$job" $(pgrep -f -- "$work" || true); do
    prlimit --pid "$pid" --fsize=unlimited: 2>/dev/null || true
  done
  touch "$work/go"
fi

status=0
wait "$job" || status=$?
exit "$status"
