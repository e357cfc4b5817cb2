// Bytes as settings for the game, system, stereoscopic and display options:
// every console variable their data sources read gets a value from the input
// (an integer, a float's own bits or a short text), the displays answer with
// modes from the input, then each row is shown, read and stepped by amounts
// from the input, through the data sources or through the four screens on the
// shipped shell movies, shown up to MAX_SCREEN_CHANGES times. Nothing may crash,
// and after a step each setting is within its screen's range.

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/ByteReader.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/FuzzFont.h"
#include "fuzz/support/KeptCVars.h"
#include "fuzz/support/KeptGui.h"
#include "fuzz/support/MovieClock.h"
#include "fuzz/support/QueuedCommands.h"
#include "fuzz/support/SameOutcome.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_GameOptions.h"
#include "game/menus/MenuScreen_Shell_Stereoscopics.h"
#include "game/menus/MenuScreen_Shell_SystemOptions.h"
#include "game/menus/MenuScreens_Shell.h"
#include "kulib/CVar.h"
#include "renderer/Font.h"
#include "renderer/RenderSystem.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "sys/GLimp.h"
#include "tests/support/TestPaths.h"

namespace {

class FuzzShell : public KuFuzzKeptShellGui<kuMenuHandler_Shell> {
public:
	int now = 0;
	int Milliseconds() const override { return now; }

protected:
	int SystemMilliseconds() const override { return now; }
};

// A movie the build put into the shipped base folder.
std::string ShippedMovie(const char* name) {
	std::ifstream in(std::string(kuTestShippedBase()) + "/swf/" + name, std::ios::binary);
	std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	KuFuzzCheck(!bytes.empty());
	return bytes;
}

const int SCREENS[] = {SHELL_SCREEN_GAME_OPTIONS, SHELL_SCREEN_SYSTEM_OPTIONS, SHELL_SCREEN_STEREOSCOPICS,
                       SHELL_SCREEN_RESOLUTION};
// How often an input's screen steps may change the screen shown; the screen steps past it are skipped. A change
// hides one screen and builds the next one's widget tree, about 0.6 ms, as long as a dozen frames: the seeds'
// mutations changed screens a median of 16 times and up to 72, and spent most of their time on it. Capped at
// 4 to 8, 60 s of fuzzing from the seeds reached 10,600-11,300 edges with 1.4 to 1.7 times the inputs, against
// 9,500-10,000 uncapped, beside each other on the same machine; 4 ran the most inputs and reached as far as 6 or 8.
const int MAX_SCREEN_CHANGES = 4;
const widgetAction_t ACTIONS[] = {WIDGET_ACTION_COMMAND,      WIDGET_ACTION_START_REPEATER, WIDGET_ACTION_STOP_REPEATER,
                                  WIDGET_ACTION_ADJUST_FIELD, WIDGET_ACTION_PRESS_FOCUSED,  WIDGET_ACTION_GO_BACK};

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

// The four screens on a shell movie: shown in any order, their rows pressed, pushed and stepped, the
// variables changed under them, the clock moved on so that the repeater runs.
void RunScreens(KuFuzzByteReader& in, const uint8_t* data, size_t size) {
	static bool started = false;
	if (!started) {
		KuFuzzWriteFont(DEFAULT_FONT);
		for (const char* name : {"shell.swf", "pause.swf"}) {
			const std::string movie = ShippedMovie(name);
			KuFuzzCheck(fileSystem->WriteFile(va("swf/%s", name), movie.data(), static_cast<int>(movie.size()),
			                                  "fs_basepath") == static_cast<int>(movie.size()));
		}
		declManager->Init();
		globalImages->Init();
		kuKeyInput::Init();
		// each input makes the shell's movie again: what it read is kept from one to the next
		kuSWF::KeepDictionaries(true);
		atexit([] {
			FuzzShell::GiveIntros();
			KuFuzzKeptGuis::FreeAll();
			kuSWF::KeepDictionaries(false);
			kuKeyInput::Shutdown();
			R_ResetFonts();
			globalImages->Shutdown();
			declManager->Shutdown();
		});
		started = true;
	}
	FuzzShell shell;
	const bool inGame = in.Byte() % 2 == 1;
	shell.SetInGame(inGame);
	shell.Initialize(inGame ? "pause" : "shell", nullptr);
	KuFuzzCheck(shell.GetGUI()->IsLoaded());
	shell.ActivateMenu(true);
	int changes = 0;
	while (in.More()) {
		switch (in.Byte() % 5) {
			case 0: {
				const int screen = SCREENS[in.Byte() % 4];
				// the screen shown, with no other on its way, would only play a frame, as a time step of no time
				// does: the seeds' mutations picked it nearly two times in three
				if (screen == shell.ActiveScreen() && shell.NextScreen() == screen) {
					break;
				}
				if (screen != shell.ActiveScreen() && ++changes > MAX_SCREEN_CHANGES) {
					break;
				}
				shell.SetNextScreen(screen, MENU_TRANSITION_SIMPLE);
				shell.Update();
				break;
			}
			case 1: {
				kuMenuScreen* const screen = shell.GetMenuScreen(shell.ActiveScreen());
				if (screen == nullptr) {
					break;
				}
				kuWidgetAction action;
				const widgetAction_t type = ACTIONS[in.Byte() % 6];
				switch (in.Byte() % 3) {
					case 0:
						action.Set(type);
						break;
					case 1:
						action.Set(type, in.Byte() % 12 - 2);
						break;
					default:
						action.Set(type, WIDGET_ACTION_ADJUST_FIELD, in.Signed(), in.Byte(), in.Byte() % 12 - 2);
						break;
				}
				screen->HandleAction(action, kuWidgetEvent(), nullptr);
				break;
			}
			case 2:
				SetVariable(in, VARIABLES[in.Byte() % (sizeof(VARIABLES) / sizeof(VARIABLES[0]))]);
				break;
			case 3: {
				sysEvent_t event = {};
				event.type = SEV_KEY;
				const int keys[] = {K_UPARROW, K_DOWNARROW, K_LEFTARROW, K_RIGHTARROW, K_ENTER, K_ESCAPE};
				event.value = keys[in.Byte() % 6];
				event.value2 = in.Byte() % 2;
				shell.HandleGuiEvent(&event);
				break;
			}
			default:
				shell.now += in.Byte() * 4;
				shell.Update();
				break;
		}
	}
	const std::string shown = std::to_string(shell.ActiveScreen()) + " " + std::to_string(shell.GetState()) + "\n" +
	                          KuFuzzGuiShows(shell.GetGUI());
	shell.Cleanup();
	KuFuzzQueuedCommands::Run();
	KuFuzzKeptOutcome(data, size, shown + KuFuzzQueuedCommands::RecordedText());
}

// What an input set goes with it: its displays' lists too, which a later input of more or fewer displays
// made or freed outside its own run, and the commands it queued.
void EndInput(const KuFuzzKeptCVars& variables) {
	shellModeListForDisplay = R_GetModeListForDisplay;
	KuFuzzQueuedCommands::Run();
	KuFuzzQueuedCommands::Forget();
	displays.clear();
	displays.shrink_to_fit();
	variables.SetBack();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzMovieClock::Start();
	const KuFuzzInput input;
	if (size > 1024) {
		return 0;
	}
	static KuFuzzKeptCVars variables;
	variables.Keep();
	KuFuzzQueuedCommands::Record();
	KuFuzzQueuedCommands::CheckEmpty();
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

	if (in.Byte() % 2 == 1) {
		RunScreens(in, data, size);
		EndInput(variables);
		return 0;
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
	std::string shown;
	if (KuFuzzOutcomesWanted()) {
		for (kuMenuDataSource* source : sources) {
			for (int field = -1; field <= 8; field++) {
				shown += std::string(source->GetField(field).ToString().c_str()) + "\n";
			}
		}
	}
	KuFuzzKeptOutcome(data, size, shown);
	gameData.CommitData();
	stereoData.CommitData();
	systemData.CommitData();
	EndInput(variables);
	return 0;
}
