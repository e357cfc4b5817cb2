#!/usr/bin/env bash
# Sets everything up, runs the threading tests under ThreadSanitizer while it
# builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, then
# runs every test there (unit tests and the fuzz seed corpora). Benchmarks are built, not run.
# Each phase's wall time is printed at the end (and added to $KU_PHASE_LOG when set).
set -euo pipefail
cd "$(dirname "$0")"
source tools/phases.sh

phase "set-up" ./setup.sh
jobs=$(nproc)
# in CI (CI=true) every compiler warning fails the build
werror=$([ "${CI:-}" = true ] && echo ON || echo OFF)
threading='sys_ThreadingTest|kulib_ThreadTest|kulib_ParallelJobListTest|kulib_LexerThreadsTest|sys_WindowTest|renderer_FrameMemoryTest|renderer_DynamicModelJobsTest|renderer_LiquidModelTest|renderer_MD5ModelJobsTest|sys_SaveGameThreadTest|sys_SaveGameManagerTest|renderer_MaterialTest|renderer_ShadowVolumeJobsTest|renderer_AddLightsTest|renderer_ModelPassTest|sys_SessionSaveGameTest|renderer_SceneTest|renderer_DeformTest|renderer_DebugDrawThreadTest|renderer_MarkSurfaceTest|game_GameNetworkThreadTest|swf_SWFJournalTest|framework_GameThreadSaveTest|game_ScriptThreadSmpTest|game_AnimProcessTest|game_AnimatedEntityDrawTest|game_HudProcessTest|game_ShellDeleteThreadTest'
threading+='|game_PlayerViewProcessTest|game_SmokeParticlesDrawTest|game_PlayerViewScreenProcessTest|game_AimAssistTest'
# a monster walking through the game thread's frames beside the drawing (com_smp 1)
threading+='|game_SideRoomProcessTest'
# glass shattering in view while the back end rebuilds its model from the game thread's shards (com_smp 1)
threading+='|game_GlassMapProcessTest'
# a host and a client over the loopback, the client walking onto a pickup and shooting, both drawing (com_smp 1)
threading+='|game_NetPickupTsanTest'

# KU_PLANT_RACE=ON (test only) plants a race in our own code: the phase below must then fail
# Both sanitizer builds compile the engine in batches (KU_UNITY), a third less compile time; the fuzz build
# (tools/fuzz-all.sh) compiles each file on its own, so every file still compiles without its batch.
phase "tsan: configure" cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKU_TSAN=ON -DKU_BENCH=OFF \
  -DKU_UNITY=ON -DKU_WERROR="$werror" -DKU_PLANT_RACE="${KU_PLANT_RACE:-OFF}" >/dev/null
phase "tsan: build" cmake --build build/tsan -j "$jobs" --target ${threading//|/ }

# clang compiles the sanitizer build below: the test programs, benchmarks and fuzz replays, at -O0 and three
# quarters of the build under GCC, take half GCC's time there, and the engine at -O1 as long (a cold build,
# measured on 4 cores: 3507 -> 2141 CPU-seconds, 15:08 -> 9:10). GCC still compiles the whole engine and the
# threading tests above, with every warning an error in CI; the fuzz build compiles each engine file on its own
# under clang.
# That build runs beside the threading tests, below them in priority: they wait on engines, windows and
# sockets much of the time, and the last of them run on alone, which left most cores idle.
asan_start=$SECONDS
ku_background 10 bash -c 'cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKU_SANITIZE=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKU_UNITY=ON -DKU_WERROR="$1" >/dev/null &&
  cmake --build build/asan -j "$2"' asan-build "$werror" "$jobs" >build/asan-build.log 2>&1 &
asan_build=$!
# a failing phase ends the run: the build (its own process group) ends with it
trap 'kill -- -"$asan_build" 2>/dev/null || true; ku_phases_end' EXIT
# races wholly inside uninstrumented system libraries are suppressed, each for the reason the file gives;
# engine processes the tests start inherit the same options
export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/support/tsan-suppressions.txt"
# a program split into shards runs as name_1of2 and so on
phase "tsan: tests" ctest --test-dir build/tsan -j "$jobs" --output-on-failure --timeout 600 -R "^($threading)(_[0-9]+of[0-9]+)?\$"
unset TSAN_OPTIONS

status=0
wait "$asan_build" || status=$?
ku_phase_note "asan: build (beside)" $((SECONDS - asan_start)) "$status"
if [ "$status" != 0 ]; then
  cat build/asan-build.log
  exit "$status"
fi
# intercept_tls_get_addr=0: this runtime sizes a library's thread-local block by guessing at the C library's
# layout; a block that lands 16 bytes into a page is read as having an old header, and the leak check at exit
# then scans a made-up range and dies (now and then, in programs that load the GL driver). The C library here
# gives it blocks it cannot size, which it never scans, so nothing is lost by not tracking them.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Two and a half times as many as the cores, where the memory allows a gigabyte each (a test that starts
# engines takes up to two or three, most far less): a good part of these tests waits on engines' ticks, sockets
# and windows, and with fewer at once the cores stand idle then (measured on 8 cores: 252 s with 12 at once,
# 235 s with 16 and 227 s with 20, 13.5 and 16 GB in use at the peak for the last two).
avail_gb=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo)
asan_jobs=$((jobs * 5 / 2 < avail_gb ? jobs * 5 / 2 : avail_gb))
asan_jobs=$((asan_jobs > jobs ? asan_jobs : jobs))
phase "asan: tests" ctest --test-dir build/asan -j "$asan_jobs" --output-on-failure --timeout 600
