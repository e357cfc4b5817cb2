// Bytes as settings for the game, system, stereoscopic and display options:
// every console variable their data sources read gets a value from the input
// (an integer, a float's own bits or a short text), the displays answer with
// modes from the input, then each row is shown, read and stepped by amounts
// from the input. Nothing may crash, and after a step each setting is within
// its screen's range.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "fuzz/support/ByteReader.h"
#include "fuzz/support/Fuzz.h"
#include "game/menus/MenuScreen_Shell_GameOptions.h"
#include "game/menus/MenuScreen_Shell_Stereoscopics.h"
#include "game/menus/MenuScreen_Shell_SystemOptions.h"
#include "kulib/CVar.h"
#include "renderer/RenderSystem.h"
#include "sys/GLimp.h"

namespace {

using system_t = kuMenuScreen_Shell_SystemOptions::kuMenuDataSource_SystemSettings;
using game_t = kuMenuScreen_Shell_GameOptions::kuMenuDataSource_GameSettings;
using stereo_t = kuMenuScreen_Shell_Stereoscopics::kuMenuDataSource_StereoSettings;

const char* const VARIABLES[] = {"com_engineHz",
                                 "r_multiSamples",
                                 "r_motionBlur",
                                 "r_swapInterval",
                                 "r_lodBias",
                                 "r_lightScale",
                                 "s_volume_dB",
                                 "r_fullscreen",
                                 "r_vidMode",
                                 "g_fov",
                                 "g_checkpoints",
                                 "ui_autoSwitch",
                                 "ui_autoReload",
                                 "aa_targetAimAssistEnable",
                                 "in_alwaysRun",
                                 "g_weaponShadows",
                                 "stereoRender_enable",
                                 "stereoRender_swapEyes",
                                 "stereoRender_interOccularCentimeters"};
const char* const TEXTS[] = {"nan", "inf", "-inf", "1e39", "-0", "", "x", "2147483648", "-2147483649", "0x10"};

int Int32(KuFuzzByteReader& in) {
	uint32_t v = 0;
	for (int i = 0; i < 4; i++) {
		v = v << 8 | static_cast<uint32_t>(in.Byte());
	}
	int out;
	memcpy(&out, &v, sizeof(out));
	return out;
}

// Up to three displays of up to eight modes each, every number from the input.
std::vector<std::vector<vidMode_t>> displays;
bool FuzzModes(int display, kuList<vidMode_t>& modes) {
	modes.Clear();
	if (display < 0 || display >= static_cast<int>(displays.size())) {
		return false;
	}
	for (const vidMode_t& mode : displays[display]) {
		modes.Append(mode);
	}
	return true;
}

void SetVariable(KuFuzzByteReader& in, const char* name) {
	switch (in.Byte() % 4) {
		case 0:
			cvarSystem->SetCVarInteger(name, Int32(in));
			break;
		case 1: {
			const int bits = Int32(in);
			float f;
			memcpy(&f, &bits, sizeof(f));
			cvarSystem->SetCVarFloat(name, f);
			break;
		}
		case 2:
			cvarSystem->SetCVarString(name, TEXTS[in.Byte() % (sizeof(TEXTS) / sizeof(TEXTS[0]))]);
			break;
		default:
			cvarSystem->SetCVarInteger(name, in.Signed());
			break;
	}
}

bool In(int value, std::initializer_list<int> set) {
	for (int v : set) {
		if (v == value) {
			return true;
		}
	}
	return false;
}

bool Within(const char* name, float low, float high) {
	const float v = cvarSystem->GetCVarFloat(name);
	return v >= low && v <= high;
}

int Amount(KuFuzzByteReader& in) {
	return in.Byte() & 1 ? Int32(in) : in.Signed();
}

void CheckSystemStep(int field) {
	switch (field) {
		case system_t::SYSTEM_FIELD_FRAMERATE:
			KuFuzzCheck(In(cvarSystem->GetCVarInteger("com_engineHz"), {60, 120}));
			break;
		case system_t::SYSTEM_FIELD_VSYNC:
			KuFuzzCheck(In(cvarSystem->GetCVarInteger("r_swapInterval"), {0, 1, 2}));
			break;
		case system_t::SYSTEM_FIELD_ANTIALIASING:
			KuFuzzCheck(In(cvarSystem->GetCVarInteger("r_multiSamples"), {0, 2, 4, 8, 16}));
			break;
		case system_t::SYSTEM_FIELD_MOTIONBLUR:
			KuFuzzCheck(In(cvarSystem->GetCVarInteger("r_motionBlur"), {0, 2, 3, 4, 5}));
			break;
		case system_t::SYSTEM_FIELD_LODBIAS:
			KuFuzzCheck(Within("r_lodBias", -1.0f, 1.0f));
			break;
		case system_t::SYSTEM_FIELD_BRIGHTNESS:
			KuFuzzCheck(Within("r_lightScale", 2.0f, 4.0f));
			break;
		case system_t::SYSTEM_FIELD_VOLUME:
			KuFuzzCheck(Within("s_volume_dB", -60.0f, 0.0f));
			break;
		default:
			break;
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 1024) {
		return 0;
	}
	KuFuzzByteReader in(data, size);
	shellModeListForDisplay = FuzzModes;
	displays.assign(in.Byte() % 4, {});
	for (std::vector<vidMode_t>& display : displays) {
		display.resize(in.Byte() % 9);
		for (vidMode_t& mode : display) {
			mode = {Int32(in), Int32(in), in.Byte() & 1 ? 60 : Int32(in)};
		}
	}
	for (const char* name : VARIABLES) {
		SetVariable(in, name);
	}

	system_t systemData;
	game_t gameData;
	stereo_t stereoData;
	kuMenuDataSource* const sources[] = {&systemData, &gameData, &stereoData};
	for (kuMenuDataSource* source : sources) {
		source->LoadData();
		for (int field = -1; field <= 8; field++) {
			const kuSWFScriptVar shown = source->GetField(field);
			(void)shown.ToString();
		}
	}
	while (in.More()) {
		const int which = in.Byte() % 4;
		if (which == 3) {
			// a variable changed from the console while a screen is open
			SetVariable(in, VARIABLES[in.Byte() % (sizeof(VARIABLES) / sizeof(VARIABLES[0]))]);
			continue;
		}
		const int field = in.Byte() % 10 - 1;
		const int amount = Amount(in);
		kuMenuDataSource* const source = sources[which];
		source->AdjustField(field, amount);
		(void)source->GetField(field).ToString();
		(void)source->IsDataChanged();
		if (which == 0) {
			CheckSystemStep(field);
			(void)systemData.IsRestartRequired();
		} else if (which == 1 && field == game_t::GAME_FIELD_FOV) {
			const int fov = gameData.GetField(field).ToInteger();
			KuFuzzCheck(fov >= game_t::MIN_FOV && fov <= game_t::MAX_FOV);
		} else if (which == 2) {
			(void)stereoData.IsRestartRequired();
			if (field == stereo_t::STEREO_FIELD_ENABLE) {
				const int mode = renderSystem->GetStereoScopicRenderingMode();
				KuFuzzCheck(mode >= 0 && mode < (renderSystem->HasQuadBufferSupport() ? 6 : 5));
			} else if (field == stereo_t::STEREO_FIELD_SEPERATION) {
				const float percent = stereoData.GetField(field).ToFloat();
				KuFuzzCheck(percent >= 0.0f && percent <= 100.0f);
				KuFuzzCheck(Within("stereoRender_interOccularCentimeters", 0.0f, stereo_t::MAX_SEPARATION_CM));
			}
		}
	}
	gameData.CommitData();
	stereoData.CommitData();
	systemData.CommitData();
	shellModeListForDisplay = R_GetModeListForDisplay;
	return 0;
}
