// Bytes as a ".pda" declaration file and a script of presses on the PDA
// opened over it. The input's first two bytes are the text's length; the
// text is parsed through the declaration manager, every PDA and video it
// yields goes into the player's inventory (empty entries among them), and the
// shipped "pda" movie opens over them. The rest of the input presses PDA,
// audio, e-mail and video rows and command prompts, steps and presses tabs,
// scrolls every screen by keys and sticks, moves the pointer over the reading
// pane, silences the playback channels, gives and takes objectives and shuts
// the PDA and opens it again (twice at most an input), with the movie's
// frames run between. Nothing may crash,
// leak, or read past a list, a PDA's logs, e-mails or the videos.
//
// The declaration manager, the movie and the player live for the whole
// process: each input reads its own file into the manager, which is rewound
// to its mark afterwards, and takes the movie as it was made, rewound after.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclManagerLocal.h"
#include "framework/decls/DeclPDA.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/ByteReader.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/FuzzFont.h"
#include "fuzz/support/KeptGui.h"
#include "fuzz/support/MovieClock.h"
#include "fuzz/support/SameOutcome.h"
#include "game/Game_local.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/menus/MenuScreen_PDA_UserData.h"
#include "game/menus/MenuScreen_PDA_UserEmails.h"
#include "game/menus/MenuScreen_PDA_VideoDisks.h"
#include "game/player/Player.h"
#include "kulib/CVar.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/SWFSpriteInstance.h"
#include "tests/support/TestPaths.h"

extern kuCVar g_useOldPDAStrings;
extern kuCVar swf_timescale;

namespace {

// An emitter that knows which channels play; the input silences them as sounds end.
class ChannelEmitter : public kuSoundEmitter {
public:
	bool on[32] = {};
	void Free(bool) override {}
	void UpdateEmitter(const kuVec3&, int, const soundShaderParms_t*) override {}
	int StartSound(const kuSoundShader*, const int channel, float, int, bool) override {
		on[channel & 31] = true;
		return 0;
	}
	void ModifySound(const int, const soundShaderParms_t*) override {}
	void StopSound(const int channel) override { on[channel & 31] = false; }
	void FadeSound(const int, float, float) override {}
	bool CurrentlyPlaying(const int channel) const override { return on[channel & 31]; }
	float CurrentAmplitude() override { return 0.0f; }
	int Index() const override { return 1; }
	void Reset() override {}
};

class FuzzPlayer : public kuPlayer {
public:
	ChannelEmitter emitter;
	bool StartSoundShader(const kuSoundShader*, int channel, int, bool, int*) override {
		emitter.on[channel & 31] = true;
		return true;
	}
	void StopSound(int channel, bool) override { emitter.on[channel & 31] = false; }
};

class FuzzPda : public KuFuzzKeptGui<kuMenuHandler_PDA> {
public:
	kuPlayer* local = nullptr;
	// the input's clock, so that the action repeater repeats where the input lets time pass, not by the wall
	int now = 0;
	kuPlayer* LocalPlayer() const override { return local; }
	int Milliseconds() const override { return now; }
};

FuzzPlayer* player = nullptr;
// what the declarations held before any input's file, with the movie made over them
kuDeclMark declsOfThen;
kuStr joystickOfThen;

// The kept movie, made while the manager holds only the declarations of then, and the mark taken over it: a
// movie made during an input would keep materials that the input's rewind destroys. A handler made over it first
// finds the menu's sounds, which each input's handler would otherwise find and parse again.
void KeepMovie() {
	{
		FuzzPda pda;
		pda.local = player;
		pda.Initialize("pda", nullptr);
	}
	KuFuzzKeptGuis::Give(KuFuzzKeptGuis::Take("pda", nullptr));
	declManagerLocal.Mark(declsOfThen);
}

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	KuFuzzWriteFont("Arial_Narrow");
	std::ifstream in(std::string(kuTestShippedBase()) + "/swf/pda.swf", std::ios::binary);
	const std::string movie((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	KuFuzzCheck(!movie.empty());
	KuFuzzCheck(fileSystem->WriteFile("swf/pda.swf", movie.data(), static_cast<int>(movie.size()), "fs_basepath") ==
	            static_cast<int>(movie.size()));
	g_useOldPDAStrings.SetBool(true);
	// the movie's timeline moves only where the input runs its frames
	swf_timescale.SetFloat(0.0f);
	joystickOfThen = cvarSystem->GetCVarString("in_useJoystick");
	globalImages->Init();
	kuKeyInput::Init();
	declManager->Init();
	declManager->Init2();
	player = new FuzzPlayer();
	// each input opens a PDA of its own
	delete player->pdaMenu;
	player->pdaMenu = nullptr;
	player->entityNumber = 0;
	player->name = "player1";
	player->refSound.referenceSound = &player->emitter;
	gameLocal.entities[0] = player;
	gameLocal.spawnIds[0] = 1;
	// a movie made again, when an input left the kept one changed, keeps what the first one read
	kuSWF::KeepDictionaries(true);
	KeepMovie();
	atexit([] {
		KuFuzzKeptGuis::FreeAll();
		kuSWF::KeepDictionaries(false);
		gameLocal.entities[0] = nullptr;
		gameLocal.spawnIds[0] = -1;
		player->refSound.referenceSound = nullptr;
		delete player;
		kuKeyInput::Shutdown();
		R_ResetFonts();
		globalImages->Shutdown();
		declManager->Shutdown();
	});
}

const widgetEvent_t SCROLLS[][2] = {
    {WIDGET_EVENT_SCROLL_UP, WIDGET_EVENT_SCROLL_UP_RELEASE},
    {WIDGET_EVENT_SCROLL_DOWN, WIDGET_EVENT_SCROLL_DOWN_RELEASE},
    {WIDGET_EVENT_SCROLL_UP_LSTICK, WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE},
    {WIDGET_EVENT_SCROLL_DOWN_LSTICK, WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE},
    {WIDGET_EVENT_SCROLL_UP_RSTICK, WIDGET_EVENT_SCROLL_UP_RSTICK_RELEASE},
    {WIDGET_EVENT_SCROLL_DOWN_RSTICK, WIDGET_EVENT_SCROLL_DOWN_RSTICK_RELEASE},
    {WIDGET_EVENT_TAB_NEXT, WIDGET_EVENT_TAB_NEXT},
    {WIDGET_EVENT_TAB_PREV, WIDGET_EVENT_TAB_PREV},
};

kuWidgetEvent Event(widgetEvent_t type, int arg = 0) {
	return kuWidgetEvent(type, arg, nullptr, kuSWFParmList());
}

bool Act(FuzzPda& pda, widgetAction_t type, int parm) {
	kuWidgetAction action;
	action.Set(type, parm);
	return pda.HandleAction(action, Event(WIDGET_EVENT_PRESS), nullptr);
}

void PressChild(kuMenuWidget* list, int index) {
	if (list != nullptr && list->NumChildren() > 0) {
		list->GetChildByIndex(index % list->NumChildren()).ReceiveEvent(Event(WIDGET_EVENT_PRESS));
	}
}

// For the seeds' replays, a sum of what the movie showed after each step: the end alone is the same for walks that
// differ, once a walk closes the PDA or comes back to where it began.
uint64_t Run(KuFuzzByteReader& in, FuzzPda& pda) {
	uint64_t shown = KuFuzzSum(nullptr, 0);
	kuMenuScreen_PDA_UserData* userData =
	    dynamic_cast<kuMenuScreen_PDA_UserData*>(pda.GetMenuScreen(kuMenuHandler_PDA::PDA_AREA_USER_DATA));
	kuMenuScreen_PDA_UserEmails* emails =
	    dynamic_cast<kuMenuScreen_PDA_UserEmails*>(pda.GetMenuScreen(kuMenuHandler_PDA::PDA_AREA_USER_EMAIL));
	kuMenuScreen_PDA_VideoDisks* videos =
	    dynamic_cast<kuMenuScreen_PDA_VideoDisks*>(pda.GetMenuScreen(kuMenuHandler_PDA::PDA_AREA_VIDEO_DISKS));
	KuFuzzCheck(userData != nullptr && emails != nullptr && videos != nullptr);
	kuSWFSpriteInstance* root = pda.GetGUI()->GetMainSpriteInstance();
	int reopened = 0;
	for (int step = 0; step < 2000 && in.More(); step++) {
		const int op = in.Byte();
		const int arg = in.Byte();
		switch (op % 13) {
			case 0:
				PressChild(kuMenuHandler_PDA::PdaListOf(&pda), arg);
				break;
			case 1:
				Act(pda, WIDGET_ACTION_SCROLL_TAB, arg % 2 == 0 ? 1 : -1);
				break;
			case 2:
				Act(pda, WIDGET_ACTION_SELECT_TAB, arg % 5 - 1);
				break;
			case 3: {
				const widgetEvent_t* scroll = SCROLLS[arg % (sizeof(SCROLLS) / sizeof(SCROLLS[0]))];
				if (kuMenuScreen* screen = pda.GetMenuScreen(pda.ActiveScreen())) {
					screen->ReceiveEvent(Event(scroll[0]));
					pda.Update();
					screen->ReceiveEvent(Event(scroll[1]));
				}
				break;
			}
			case 4:
				PressChild(userData->AudioFilesWidget().AudioList(), arg);
				break;
			case 5:
				PressChild(emails->InboxWidget().GetEmailList(), arg);
				break;
			case 6:
				PressChild(&videos->VideoList(), arg);
				break;
			case 7:
				if (kuMenuWidget* bar = pda.GetChildFromIndex(kuMenuHandler_PDA::PDA_CHILD_COMMAND_BAR)) {
					bar->ExecuteEvent(Event(WIDGET_EVENT_COMMAND, arg % 6));
				}
				break;
			case 8:
				emails->EmailInfoBox().ReceiveEvent(
				    Event(arg % 2 == 0 ? WIDGET_EVENT_ROLL_OVER : WIDGET_EVENT_ROLL_OUT));
				break;
			case 9:
				player->emitter.on[arg % 2 == 0 ? kuPlayer::SND_CHANNEL_PDA_AUDIO : kuPlayer::SND_CHANNEL_PDA_VIDEO] =
				    false;
				break;
			case 10:
				for (int i = 0; i < arg % 8; i++) {
					root->Run();
					root->RunActions();
				}
				pda.now += arg * 4;
				break;
			case 11:
				if (arg % 4 == 0) {
					player->GiveObjective(va("objective %d", arg), "text", nullptr);
				} else if (arg % 4 == 1 && player->inventory.objectives.Num() > 0) {
					player->inventory.objectives.RemoveIndex(0);
				} else if (arg % 4 == 2) {
					player->primaryObjective.SetEntity(player->primaryObjective.GetEntity() == nullptr ? player
					                                                                                   : nullptr);
				} else {
					cvarSystem->SetCVarInteger("in_useJoystick", arg % 8 == 3 ? 1 : 0);
				}
				break;
			default:
				// each opening builds the whole movie again, some 2 ms, as much as 80 of the other steps on average: a
				// close is always taken, an opening again twice an input (after whatever the screens were left in),
				// later ones run the frame alone
				if (arg % 16 == 0 && (player->objectiveSystemOpen || reopened < 2)) {
					reopened += player->objectiveSystemOpen ? 0 : 1;
					player->TogglePDA();
				}
				pda.Update();
				break;
		}
		if (KuFuzzOutcomesWanted()) {
			const std::string shows = std::to_string(pda.ActiveScreen()) + KuFuzzGuiShows(pda.GetGUI());
			shown = KuFuzzSum(shows.data(), shows.size(), shown);
		}
	}
	return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzInput input;
	if (size < 2 || size > (1 << 16)) {
		return 0;
	}
	// the timeline stays frozen, but the movie's timer and its texts' times read the fuzzing clock
	KuFuzzMovieClock::Start();
	StartOnce();
	const int fresh = KuFuzzKeptGuis::fresh;
	const size_t length = std::min(size - 2, static_cast<size_t>(data[0] | data[1] << 8));
	if (fileSystem->WriteFile("newpdas/fuzz.pda", data + 2, static_cast<int>(length), "fs_basepath") !=
	    static_cast<int>(length)) {
		abort();
	}
	// what an earlier input changed of the player and the variables goes back to what it was
	cvarSystem->SetCVarString("in_useJoystick", joystickOfThen.c_str());
	player->inventory.pdas.Clear();
	player->inventory.videos.Clear();
	player->inventory.emails.Clear();
	player->inventory.objectives.Clear();
	player->primaryObjective.SetEntity(nullptr);
	player->objectiveSystemOpen = false;
	player->tipUp = false;
	for (bool& on : player->emitter.on) {
		on = false;
	}
	declManager->RegisterDeclFolder("newpdas", ".pda", DECL_PDA);
	KuFuzzByteReader in(data + 2 + length, size - 2 - length);
	std::string outcome;
	try {
		for (int i = 0; i < declManager->GetNumDecls(DECL_PDA) && i < 40; i++) {
			player->inventory.pdas.Append(static_cast<const kuDeclPDA*>(declManager->DeclByIndex(DECL_PDA, i)));
		}
		// an entry the inventory lost: the screens skip it
		if (in.Byte() % 4 == 0) {
			player->inventory.pdas.Append(nullptr);
		}
		for (int i = 0; i < declManager->GetNumDecls(DECL_VIDEO) && i < 40; i++) {
			player->inventory.videos.Append(static_cast<const kuDeclVideo*>(declManager->DeclByIndex(DECL_VIDEO, i)));
		}
		if (in.Byte() % 4 == 0) {
			player->inventory.videos.Append(nullptr);
		}
		FuzzPda pda;
		pda.local = player;
		player->pdaMenu = &pda;
		pda.Initialize("pda", nullptr);
		KuFuzzCheck(pda.GetGUI() != nullptr && pda.GetGUI()->IsLoaded());
		player->TogglePDA();
		if (player->objectiveSystemOpen) {
			// the movie's opening hands over to the menus
			kuSWFSpriteInstance* root = pda.GetGUI()->GetMainSpriteInstance();
			for (int i = 0; i < 30 && pda.NextScreen() == -1; i++) {
				root->Run();
				root->RunActions();
			}
			pda.Update();
			outcome = std::to_string(Run(in, pda)) + " ";
		}
		outcome += std::to_string(pda.ActiveScreen()) + " " + std::to_string(player->objectiveSystemOpen) + "\n" +
		           KuFuzzGuiShows(pda.GetGUI());
		player->pdaMenu = nullptr;
		player->objectiveSystemOpen = false;
		player->EndAudioLog();
		player->EndVideoDisk();
		player->primaryObjective.SetEntity(nullptr);
		pda.Cleanup();
	} catch (const kuException&) {
		player->pdaMenu = nullptr;
		outcome = "error";
	}
	// nothing may hold the input's declarations past here
	player->inventory.pdas.Clear();
	player->inventory.videos.Clear();
	player->inventory.emails.Clear();
	player->inventory.objectives.Clear();
	KuFuzzKeptOutcome(data, size, outcome);
	declManagerLocal.RewindTo(declsOfThen);
	if (KuFuzzKeptGuis::fresh != fresh) {
		KeepMovie();
	}
	return 0;
}
