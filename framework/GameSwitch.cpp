// Switching between the main game and the classic games, and the classic frame.

#include "framework/GameSwitch.h"

#include <cstring>

#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "sound/sound.h"
#include "sys/Session.h"

namespace {

const int CLASSIC_HZ = 35;

class kuGameSwitchLocal : public kuGameSwitch {
public:
	currentGame_t GetCurrentGame() const override { return currentGame; }
	void SwitchToGame(currentGame_t game) override { idealCurrentGame = game; }
	void PerformGameSwitch() override;
	void Frame() override;
	void RunVorkClassicFrame() override;
	bool ProcessKeyEvent(int keyNum, bool down) override;

	int GetEngineHz() const override { return (int)com_engineHz_latched; }
	int GetClassicTics() const override { return classicTics; }
	const uint8_t* GetClassicScreenBuffer() const override { return classicScreenBuffer; }
	int GetClassicScreenCount() const override { return classicScreenCount; }
	kuUserCmdMgr& GetUserCmdMgr() override { return userCmdMgr; }

private:
	bool IsClassic(currentGame_t game) const { return game == CLASSIC_GAME_1 || game == CLASSIC_GAME_2; }
	void SwitchToMainGame();

	currentGame_t currentGame = MAIN_GAME;
	// The requested game; PerformGameSwitch acts when it differs from currentGame, so of several
	// requests within one frame the last one wins.
	currentGame_t idealCurrentGame = MAIN_GAME;
	int classicTics = 0;
	int classicScreenCount = 0;
	kuUserCmdMgr userCmdMgr;
	// Four bytes a pixel, 960 * 600 * 4 = 2,304,000 in all; zero until the first converted frame.
	uint8_t classicScreenBuffer[CLASSIC_SCREEN_WIDTH * CLASSIC_SCREEN_HEIGHT * 4] = {};
};

kuGameSwitchLocal gameSwitchLocal;

// The front end's start screen is not built yet; until it is, its two classic covers are reached from the
// console, through the same request.
void PlayClassic_f(const kuCmdArgs& args) {
	const char* which = args.Argv(1);
	// Argc counts the command name too, so one argument makes 2; strcmp only runs once that count
	// has matched.
	if (args.Argc() != 2 || (strcmp(which, "1") != 0 && strcmp(which, "2") != 0)) {
		common->Printf("usage: playClassic <1|2>\n");
		return;
	}
	gameSwitchLocal.SwitchToGame(which[0] == '1' ? CLASSIC_GAME_1 : CLASSIC_GAME_2);
}

kuCommandLink playClassicLink("playClassic", PlayClassic_f, "switches to the first or the second classic game");

}  // namespace

kuGameSwitch* gameSwitch = &gameSwitchLocal;

void kuGameSwitchLocal::PerformGameSwitch() {
	// A classic request pending now is dropped, not held until the session is idle again.
	if (session->GetState() > SESSION_IDLE) {
		// no classic game during a lobby or a match
		idealCurrentGame = MAIN_GAME;
		if (currentGame != MAIN_GAME) {
			SwitchToMainGame();
		}
		return;
	}
	if (currentGame == idealCurrentGame) {
		return;
	}
	if (!IsClassic(idealCurrentGame)) {
		SwitchToMainGame();
		return;
	}
	if (kuSoundWorld* menu = common->MenuSW()) {
		menu->Pause();
	}
	userCmdMgr.SetDefaults();
	session->UpdateSignInManager();
	session->GetSignInManager().RegisterLocalUser(0);
	// The denominator is a hundred times the rate: 100 * 35 = 3500 here.
	com_engineHz_denominator = 100 * CLASSIC_HZ;
	com_engineHz_latched = CLASSIC_HZ;
	// the classic game starts lazily, on its next frame
	classicGame->SelectGame(idealCurrentGame);
	currentGame = idealCurrentGame;
}

void kuGameSwitchLocal::SwitchToMainGame() {
	classicGame->Shutdown();
	// A com_engineHz of zero or below leaves the latched rate untouched; 60 gives a denominator of
	// 6000.
	const float hz = cvarSystem->GetCVarFloat("com_engineHz");
	if (hz > 0) {
		com_engineHz_latched = hz;
		com_engineHz_denominator = (int64_t)(100.0f * hz);
	}
	// Skipped when a lobby or match forced the switch, since PerformGameSwitch then gets here with
	// the session already past idle.
	if (session->GetState() <= SESSION_IDLE) {
		session->MoveToPressStart();
	}
	if (kuSoundWorld* menu = common->MenuSW()) {
		menu->UnPause();
	}
	// Both are set together so the next PerformGameSwitch finds nothing pending.
	currentGame = MAIN_GAME;
	idealCurrentGame = MAIN_GAME;
}

void kuGameSwitchLocal::Frame() {
	PerformGameSwitch();
	// While the system overlay shows, the classic game gets no frame and classicTics does not
	// advance.
	if (IsClassic(currentGame) && !session->IsSystemUIShowing()) {
		RunVorkClassicFrame();
	}
}

void kuGameSwitchLocal::RunVorkClassicFrame() {
	if (classicGame->IsExpansionDirty()) {
		classicGame->Shutdown();
		classicGame->Startup(1, false);
		// Clearing the flag keeps the next frame from restarting the game again.
		classicGame->ClearExpansionDirty();
	}
	if (classicGame->Frame(classicTics, &userCmdMgr)) {
		const uint32_t* palette = classicGame->GetPalette();
		const uint8_t* screen = classicGame->GetScreen();
		if (palette && screen) {
			uint8_t* out = classicScreenBuffer;
			for (int i = 0; i < CLASSIC_SCREEN_WIDTH * CLASSIC_SCREEN_HEIGHT; i++, out += 4) {
				// Each screen byte picks a palette entry with red in its top byte: 0x11223344
				// becomes 17, 34, 51, 255, its low byte dropped.
				const uint32_t c = palette[screen[i]];
				out[0] = (uint8_t)(c >> 24);
				out[1] = (uint8_t)(c >> 16);
				out[2] = (uint8_t)(c >> 8);
				out[3] = 255;
			}
			classicScreenCount++;
		}
	}
	// Counts frames that drew nothing too, so it can run ahead of classicScreenCount.
	classicTics++;
}

bool kuGameSwitchLocal::ProcessKeyEvent(int keyNum, bool down) {
	// Recorded before the check, so held keys are tracked in the main game as well.
	kuKeyInput::PreliminaryKeyEvent(keyNum, down);
	if (!IsClassic(currentGame)) {
		return false;
	}
	classicGame->PostKeyEvent(keyNum, down);
	return true;
}
