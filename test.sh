#!/usr/bin/env bash
# Sets everything up, runs the threading tests under ThreadSanitizer, then
# builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test (unit tests and the fuzz seed corpora). Benchmarks are built, not run.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
jobs=$(nproc)
# in CI (CI=true) every compiler warning fails the build
werror=$([ "${CI:-}" = true ] && echo ON || echo OFF)
threading='sys_ThreadingTest|kulib_ThreadTest|kulib_ParallelJobListTest|kulib_LexerThreadsTest|sys_WindowTest|renderer_FrameMemoryTest|renderer_DynamicModelJobsTest|renderer_LiquidModelTest|renderer_MD5ModelJobsTest|sys_SaveGameThreadTest|sys_SaveGameManagerTest|renderer_MaterialTest|renderer_ShadowVolumeJobsTest|renderer_AddLightsTest|renderer_ModelPassTest|sys_SessionSaveGameTest|renderer_SceneTest|renderer_DeformTest|renderer_DebugDrawThreadTest|renderer_MarkSurfaceTest|game_GameNetworkThreadTest|swf_SWFJournalTest|framework_GameThreadSaveTest'

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKU_BENCH=OFF -DKU_WERROR="$werror" \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build/tsan -j "$jobs" --target ${threading//|/ }
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan -j "$jobs" --output-on-failure --timeout 600 -R "^($threading)\$"

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKU_SANITIZE=ON -DKU_WERROR="$werror" >/dev/null
cmake --build build/asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 600
