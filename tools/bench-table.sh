#!/usr/bin/env bash
# Builds every benchmark in a Release folder of its own and runs each one from a fresh empty
# folder, then writes one table: each ratio with its baseline, its aim and whether it met it,
# each row that failed (with why) or was skipped, and each program that failed or measured no
# ratio. Exits non-zero when any program failed.
#   tools/bench-table.sh [build folder (default build/bench-table)] [filter regex of program names]
# BENCH_ARGS is passed to every program (e.g. --benchmark_min_time=0.1); BENCH_JOBS sets the
# build's -j (default 8); BENCH_TIMEOUT the seconds one program may take (default 900).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/bench-table}"
filter="${2:-.}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKU_BENCH=ON >"$build.configure.log" 2>&1 ||
	{ echo "configure failed: see $build.configure.log" >&2; exit 1; }
targets=$(cd "$root/bench" && ls *Bench.cpp | sed 's/\.cpp$//; s/^/bench_/' | grep -E "$filter")
# shellcheck disable=SC2086
cmake --build "$build" -j "${BENCH_JOBS:-8}" --target $targets >"$build.build.log" 2>&1 ||
	{ echo "build failed: see $build.build.log" >&2; exit 1; }

# thread speed-ups mean little on a busy machine: the table says how busy it was
loadStart=$(cut -d' ' -f1-3 /proc/loadavg)
work="$(mktemp -d)"
table="$work/rows.tsv"
: >"$table"
failed=0
for target in $targets; do
	run="$work/$target"
	mkdir -p "$run"
	before=$(wc -l <"$table")
	# shellcheck disable=SC2086
	(cd "$run" && KU_BENCH_TABLE="$table" timeout "${BENCH_TIMEOUT:-900}" "$build/bench/$target" ${BENCH_ARGS:-} \
		>"$run/out.txt" 2>"$run/err.txt")
	rc=$?
	after=$(wc -l <"$table")
	if [ "$rc" -ne 0 ]; then
		failed=1
		why=$(grep -v '^\s*$' "$run/err.txt" | tail -n 1)
		[ "$rc" -eq 124 ] && why="timed out"
		[ -z "$why" ] && why="exit $rc"
		printf '%s\t-\t-\t-\t%s\tPROGRAM FAILED (exit %d)\n' "${target#bench_}" "$why" "$rc" >>"$table"
	elif [ "$after" -eq "$before" ]; then
		printf '%s\t-\t-\t-\t-\tno ratio\n' "${target#bench_}" >>"$table"
	fi
	echo "${target#bench_}: exit $rc" >&2
done

{
	printf '%-24s %-44s %10s %10s  %-8s %s\n' program row ratio aim verdict baseline
	sed 's/^bench_//' "$table" | while IFS=$'\t' read -r program row ratio aim baseline verdict; do
		printf '%-24s %-44s %10s %10s  %-8s %s\n' "$program" "$row" "$ratio" "$aim" "$verdict" "$baseline"
	done
	echo
	echo "short of their aims: $(grep -c $'\tshort$' "$table")"
	echo "failed rows and programs: $(grep -c $'\tFAILED$\|PROGRAM FAILED' "$table")"
	echo "machine: $(nproc) cores; load average (1, 5, 15 min) at the start $loadStart, at the end $(cut -d' ' -f1-3 /proc/loadavg)"
	echo "outputs of each program: $work"
} | tee "$build.table.txt"
exit "$failed"
