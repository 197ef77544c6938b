#!/usr/bin/env bash
# Writes scripts/startup_sections.txt: the code sections of the functions the
# program runs from its start to a few idle seconds later. The program's link
# lays them side by side, so a start touches a few pages of its code instead
# of every page (each page brought in maps its neighbours too).
#
# Usage: scripts/startup_sections.sh [path/to/kest]
# Needs valgrind. Runs the program twice on the offscreen platform in a fresh
# settings folder (the first start fills the folder, the second reads it),
# each time until a timer of its START event ends it. Run it again when the
# start-up changes much: names no longer found are skipped at the link, and
# functions missing from the list are laid out with the rest.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
kest="${1:-$here/build/kest}"
out="$here/scripts/startup_sections.txt"
command -v valgrind >/dev/null || { echo "valgrind is needed"; exit 1; }
[[ -x $kest ]] || { echo "no program at $kest"; exit 1; }

work=$(mktemp -d /tmp/kest-sections.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/settings"
printf '[rfiles]\nn0=users.ini\nn1=vars.ini\nn2=bench.kst\n' >"$work/settings/kest.ini"
printf 'on *:START:{\n.timerbye -m 1 3000 exit -n\n}\n' >"$work/settings/bench.kst"

for run in 1 2; do
    QT_QPA_PLATFORM=offscreen timeout 600 valgrind --tool=callgrind --demangle=no \
        --callgrind-out-file="$work/run$run.out" "$kest" -r"$work/settings/" >/dev/null 2>&1 || true
done

# The functions with costs of their own in the program's object: "ob=" names
# the object of the "fn=" entries after it; names are given once with their
# number and later by the number alone.
kest_real=$(readlink -f "$kest")
cat "$work"/run*.out | awk -v prog="$kest_real" '
    function id_of(spec) { sub(/\).*/, ")", spec); return spec }
    function name_of(spec) { sub(/^\([0-9]+\) ?/, "", spec); return spec }
    /^c?ob=/ {
        spec = substr($0, index($0, "=") + 1)
        if (name_of(spec) != "") obname[id_of(spec)] = name_of(spec)
        if ($0 ~ /^ob=/) in_prog = (obname[id_of(spec)] == prog)
        next
    }
    /^c?fn=/ {
        spec = substr($0, index($0, "=") + 1)
        if (name_of(spec) != "") fnname[id_of(spec)] = name_of(spec)
        if ($0 ~ /^fn=/ && in_prog) {
            name = fnname[id_of(spec)]
            if (name != "" && name !~ /^0x/) print name
        }
    }' | sort -u >"$work/functions"

# Each function lies in a section named for it under one of the prefixes
# (".text.", or ".text.unlikely." and the like when the compiler found it
# cold or run once); a split-off cold part "f.cold" lies in
# ".text.unlikely.f". A constructor or destructor whose complete and base
# forms are one body lies in the section of the base form ("C2", "D2") while
# the run may name the complete form ("C1", "D1"). The sections are read from
# the program's libraries.
build=$(dirname "$kest_real")
for lib in "$build"/libkest_*.a "$build"/CMakeFiles/kest.dir/src/*.o; do
    [[ -e $lib ]] && readelf -SW "$lib" 2>/dev/null
done | awk '{ for (i = 1; i <= NF; ++i) if ($i ~ /^\.text\./) { print $i; break } }' | sort -u >"$work/all"
awk 'NR == FNR {
        want[$0] = 1
        base = $0
        if (sub(/C1E/, "C2E", base) || sub(/D1Ev/, "D2Ev", base)) want[base] = 1
        next
    }
    {
        name = $0
        sub(/^\.text\.(unlikely|startup|hot|exit)\./, ".text.", name)
        name = substr(name, 7)
        if ((name in want) || ((name ".cold") in want)) print
    }' "$work/functions" "$work/all" >"$work/sections"
[[ -s $work/sections ]] || { echo "no functions found: is $kest built with symbols?"; exit 1; }
mv "$work/sections" "$out"
echo "$(wc -l <"$out") sections in $out"
