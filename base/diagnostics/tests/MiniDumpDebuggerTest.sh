#!/usr/bin/env bash
# Opens a crash probe's minidump the way a developer would, in Wine's own
# debugger, and checks that its backtrace starts in the crashing function.
#
#   MiniDumpDebuggerTest.sh SCRIPTS WINE_TREE BIN
#
# Not a gtest program: the Wine world of the tests switches the debugger off
# for every process it starts, and a process started from there cannot switch
# it on again; only the Unix side can start it.
set -euo pipefail
scripts=$1 tree=$2 bin=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
windows() { echo "Z:${1//\//\\}"; }

# The probe ends by its access violation, so its exit code is not 0.
"$scripts/wine-env" exec "$tree" "$bin/CrashProbe.exe" read "$(windows "$work/probe.log")" "$(windows "$work")" \
  >"$work/probe.out" 2>&1 || true
dumps=("$work"/Probe_*.dmp)
[ -f "${dumps[0]}" ] || { echo "no minidump written"; cat "$work/probe.log"; exit 1; }

export WINEPREFIX="$tree/prefix" WINEARCH=win32 WINEDEBUG=-all DISPLAY="$(cat "$tree/display")"
export WINEDLLOVERRIDES="mscoree=d;mshtml=d"
printf 'bt\nquit\n' | timeout 60 wine winedbg.exe "$(windows "${dumps[0]}")" >"$work/winedbg.out" 2>&1 || true
cat "$work/winedbg.out"
grep -Eq '^=>0 0x[0-9a-f]{8} ProbeReadFault\+0x[0-9a-f]+\(\) \[.*CrashProbe\.cpp:[0-9]+\]' "$work/winedbg.out" ||
  { echo "the backtrace does not start in ProbeReadFault"; exit 1; }
grep -Eq '^  1 0x[0-9a-f]{8} main\+' "$work/winedbg.out" || { echo "the backtrace does not go on to main"; exit 1; }
