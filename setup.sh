#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Safe to run again: it only calls apt when something is missing.
set -euo pipefail

packages=(
  # build: compilers, CMake, Ninja, ccache, and lld, which links the test programs faster
  build-essential cmake ninja-build ccache lld
  # */tests/, bench/: GoogleTest, Google Benchmark
  libgtest-dev libgmock-dev libbenchmark-dev
  # fuzz/, tools/fuzz-all.sh: clang with libFuzzer and its sanitizer runtimes
  clang libclang-rt-dev
  # tools/check-format.sh
  clang-format
  # kulib/ tests and bench/: zlib's checksums to compare with; framework/: compressed archives
  zlib1g-dev libminizip-dev
  # renderer/: images
  libjpeg62-turbo-dev
  # sound/OpenAL/
  libopenal-dev
  # sys/posix/: window, input and GL context
  libsdl2-dev
  # renderer/OpenGL/: OpenGL, with Mesa's software driver and a virtual display for headless tests
  libgl-dev libgl1-mesa-dri libegl-mesa0 xvfb xauth
  # game/ tests: clicks on a virtual display through the X test extension
  libxtst6
  # game/menus/tests/: a player's pointer and keys on the virtual display
  xdotool
  # bench/: yardstick of the DXT encoder benchmark
  libsquish-dev
  # bench/: yardstick of the MS-ADPCM decoding benchmark
  libsndfile1-dev
  # bench/: yardstick of the dense matrix and LCP benchmarks
  liblapack-dev
  # bench/: yardstick of the script compiler benchmark
  liblua5.4-dev
  # classic/midi/ tests, tools/midi/: write the MIDI renderer's test songs and measure its output
  python3-mido python3-numpy
  # sound/tests/: write the wave fixtures and read back what the wave writers make
  sox
  # classic/tests/: an independent decoder of picture lumps to compare the screens with;
  # renderer/tests/: reads back written TGA files; tools/make_base_data.py: renders the fonts
  python3-pil
  # classic/tests/: an independent node builder completes the maps our tests write
  glbsp
  # renderer/images/tests/: an independent decoder of the image cache's DXT blocks; the video test's clips
  ffmpeg
  # renderer/images/tests/: djpeg decodes the video test's key frames independently
  libjpeg-turbo-progs
  # tools/make_base_data.py: the free fonts the game's fonts and start-up pictures are rendered from
  fonts-dejavu-core
  # tools/make_classic_music.py: the free GF1 instrument patches the classic games' music plays with
  freepats
  # renderer/models/tests/: an independent reader of the md3 and LightWave files tools/models/ writes
  assimp-utils
  # swf/tests/: an independent reader of the action records tools/swf_asm.py assembles
  python3-yaswfp
  # game/tests/: an independent check that glass shards tile their pane (tools/glass_tiling_check.py)
  python3-shapely
  # sys/session/tests/harness/: capture two lobby processes' traffic and read the capture back
  tcpdump python3-dpkt iproute2
  # game/ai/tests/: an independent shortest-path computation of the navigation routes (tools/aas_route_model.py)
  python3-networkx
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
