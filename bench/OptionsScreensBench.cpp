// Stepping and reading every row of the system, game and stereoscopic
// options through their data sources, against setting and formatting the
// same console variables directly. The data sources add a table walk, the
// single-precision conversions and the configuration-write bookkeeping of
// each step; after the table the program prints each data-source case's
// time over its direct twin.

#include <benchmark/benchmark.h>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "game/menus/MenuScreen_Shell_GameOptions.h"
#include "game/menus/MenuScreen_Shell_Stereoscopics.h"
#include "game/menus/MenuScreen_Shell_SystemOptions.h"
#include "kulib/CVar.h"
#include "kulib/Lib.h"
#include "tests/support/TestCommon.h"

namespace {

using system_t = kuMenuScreen_Shell_SystemOptions::kuMenuDataSource_SystemSettings;
using game_t = kuMenuScreen_Shell_GameOptions::kuMenuDataSource_GameSettings;
using stereo_t = kuMenuScreen_Shell_Stereoscopics::kuMenuDataSource_StereoSettings;

bool NoModes(int, kuList<vidMode_t>& modes) {
	modes.Clear();
	return false;
}

void KuStepRows(benchmark::State& state) {
	system_t systemData;
	game_t gameData;
	stereo_t stereoData;
	systemData.LoadData();
	gameData.LoadData();
	stereoData.LoadData();
	int amount = 1;
	for (auto _ : state) {
		for (int field = 1; field < system_t::MAX_SYSTEM_FIELDS; field++) {
			systemData.AdjustField(field, amount);
		}
		for (int field = 0; field < game_t::MAX_GAME_FIELDS; field++) {
			gameData.AdjustField(field, amount);
		}
		for (int field = 1; field < stereo_t::MAX_STEREO_FIELDS; field++) {
			stereoData.AdjustField(field, amount);
		}
		amount = -amount;
		benchmark::ClobberMemory();
	}
}

// The same variables stepped by hand: the next table entry, the slider's new value, a flipped flag.
void StdStepRows(benchmark::State& state) {
	static const int rates[] = {60, 120};
	static const int swaps[] = {0, 1, 2};
	static const int samples[] = {0, 2, 4, 8, 16};
	static const int blurs[] = {0, 2, 3, 4, 5};
	int step = 0;
	bool flag = false;
	for (auto _ : state) {
		step++;
		flag = !flag;
		cvarSystem->SetCVarInteger("com_engineHz", rates[step % 2]);
		cvarSystem->SetCVarInteger("r_swapInterval", swaps[step % 3]);
		cvarSystem->SetCVarInteger("r_multiSamples", samples[step % 5]);
		cvarSystem->SetCVarInteger("r_motionBlur", blurs[step % 5]);
		cvarSystem->SetCVarFloat("r_lodBias", flag ? 0.6f : 0.5f);
		cvarSystem->SetCVarFloat("r_lightScale", flag ? 3.02f : 3.0f);
		cvarSystem->SetCVarFloat("s_volume_dB", flag ? -0.3f : 0.0f);
		cvarSystem->SetCVarFloat("stereoRender_interOccularCentimeters", flag ? 3.065f : 3.0f);
		cvarSystem->SetCVarBool("stereoRender_swapEyes", flag);
		benchmark::ClobberMemory();
	}
	cvarSystem->ClearModifiedFlags(CVAR_ARCHIVE);
}

void KuReadRows(benchmark::State& state) {
	system_t systemData;
	game_t gameData;
	stereo_t stereoData;
	systemData.LoadData();
	gameData.LoadData();
	stereoData.LoadData();
	for (auto _ : state) {
		for (int field = 0; field < system_t::MAX_SYSTEM_FIELDS; field++) {
			benchmark::DoNotOptimize(systemData.GetField(field));
		}
		for (int field = 0; field < game_t::MAX_GAME_FIELDS; field++) {
			benchmark::DoNotOptimize(gameData.GetField(field));
		}
		for (int field = 0; field < stereo_t::MAX_STEREO_FIELDS; field++) {
			benchmark::DoNotOptimize(stereoData.GetField(field));
		}
	}
}

// The rows' values read and formatted by hand.
void StdReadRows(benchmark::State& state) {
	for (auto _ : state) {
		benchmark::DoNotOptimize(kuSWFScriptVar(cvarSystem->GetCVarInteger("r_fullscreen") == 0 ? "off" : "???"));
		benchmark::DoNotOptimize(kuSWFScriptVar(va("%d FPS", cvarSystem->GetCVarInteger("com_engineHz"))));
		benchmark::DoNotOptimize(kuSWFScriptVar(cvarSystem->GetCVarInteger("r_swapInterval") == 1 ? "smart" : "off"));
		benchmark::DoNotOptimize(kuSWFScriptVar(va("%dx", cvarSystem->GetCVarInteger("r_multiSamples"))));
		benchmark::DoNotOptimize(kuSWFScriptVar(va("%dx", 1 << (cvarSystem->GetCVarInteger("r_motionBlur") & 7))));
		benchmark::DoNotOptimize(kuSWFScriptVar((cvarSystem->GetCVarFloat("r_lodBias") + 1.0f) * 50.0f));
		benchmark::DoNotOptimize(kuSWFScriptVar((cvarSystem->GetCVarFloat("r_lightScale") - 2.0f) * 50.0f));
		const float level = cvarSystem->GetCVarFloat("s_volume_dB") / 60.0f + 1.0f;
		benchmark::DoNotOptimize(kuSWFScriptVar(level * level * 100.0f));
		for (const char* name : {"g_fov", "g_checkpoints", "ui_autoSwitch", "ui_autoReload", "aa_targetAimAssistEnable",
		                         "in_alwaysRun", "g_weaponShadows"}) {
			benchmark::DoNotOptimize(kuSWFScriptVar(cvarSystem->GetCVarInteger(name)));
		}
		benchmark::DoNotOptimize(kuSWFScriptVar(cvarSystem->GetCVarInteger("stereoRender_enable") ? "on" : "off"));
		benchmark::DoNotOptimize(
		    kuSWFScriptVar(cvarSystem->GetCVarFloat("stereoRender_interOccularCentimeters") / 6.5f * 100.0f));
		benchmark::DoNotOptimize(kuSWFScriptVar(cvarSystem->GetCVarInteger("stereoRender_swapEyes") != 0));
	}
}

BENCHMARK(KuStepRows);
BENCHMARK(StdStepRows);
BENCHMARK(KuReadRows);
BENCHMARK(StdReadRows);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	shellModeListForDisplay = NoModes;
	const int result = kuBenchRatioMain(argc, argv, "options data source time / direct console variable time:", 12);
	kuTestStopServices();
	return result;
}
