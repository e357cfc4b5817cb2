#!/usr/bin/env bash
# Times the shipped four-room demo and a lit-room demo (tools/make_render_demo.py --lit) at 1280 x 720
# on the software rasteriser under a virtual X server, each from a fresh save folder, and prints the
# engine's timeDemo lines: frames a second and the shares of the front end, the back end and the wait
# for the GPU.
#   tools/time-demos.sh [engine program (default build/bench-table/vork3, built Release if missing)]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exe="${1:-$root/build/bench-table/vork3}"
if [ ! -x "$exe" ]; then
	cmake -S "$root" -B "$root/build/bench-table" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKU_BENCH=ON >/dev/null
	cmake --build "$root/build/bench-table" -j "${BENCH_JOBS:-8}" --target vork3 >/dev/null
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/vork3/base/demos"
python3 "$root/tools/make_render_demo.py" --lit "$work/data/vork3/base/demos/lit.demo"
for demo in rooms lit; do
	echo "== $demo"
	# the engine reads the shipped data from the source tree's base folder
	(cd "$root" && XDG_DATA_HOME="$work/data" LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
		"$exe" +set r_fullscreen 0 +set r_windowWidth 1280 +set r_windowHeight 720 +timeDemoQuit "$demo" \
		</dev/null 2>&1) | grep -E 'frames rendered|front end,|ERROR|couldn.t open' || echo "$demo: no timing printed"
done
