/*
 * Moves the scoreboard between its screens and turns player entries into the rows they show.
 * SetActivationScreen stores the wanted screen, ActivateMenu resets the screen indices and
 * registers a movie callback, that callback's TriggerMenu copies the stored screen into
 * nextScreen, and the following Update hides the old screen and shows the new one.
 * UpdateScoreboard rebuilds the rows from the entries it is given and keeps a copy, which the
 * position lookups walk in red-then-blue order. SetTeamScores only stores its numbers, so it has
 * to run before the UpdateScoreboard call that should show them.
 */
#include "game/menus/MenuHandler_Scoreboard.h"

#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/menus/MenuScreen_Scoreboard.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/player/Player.h"
#include "kulib/Lib.h"
#include "sound/SoundShader.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"

namespace {

// The movie's "activateMenus": the screen chosen for this opening comes up.
class kuScoreboardGUIActivate : public kuSWFScriptFunction_RefCounted {
public:
	explicit kuScoreboardGUIActivate(kuMenuHandler_Scoreboard* handler) : handler(handler) {}
	kuSWFScriptVar Call(kuSWFScriptObject*, const kuSWFParmList&) override {
		if (handler != nullptr) {
			handler->TriggerMenu();
		}
		return kuSWFScriptVar();
	}

private:
	// A plain pointer: this object neither owns nor deletes the handler.
	kuMenuHandler_Scoreboard* handler;
};

// The movie's "closeScoreboard", once the board has rolled off.
class kuScoreboardGUIClose : public kuSWFScriptFunction_RefCounted {
public:
	explicit kuScoreboardGUIClose(kuMenuHandler_Scoreboard* handler) : handler(handler) {}
	kuSWFScriptVar Call(kuSWFScriptObject*, const kuSWFParmList&) override {
		if (handler != nullptr) {
			handler->CloseFromMovie();
		}
		return kuSWFScriptVar();
	}

private:
	kuMenuHandler_Scoreboard* handler;
};

// Initialize uses the menuSounds_t value as the index, so the order here must follow that enum.
// The null first entry has no sound to look up, and the loop there starts at MENU_SOUND_SCROLL.
const char* const MENU_SOUND_NAMES[NUM_MENU_SOUNDS] = {nullptr,
                                                       "gui/list_scroll",
                                                       "gui/btn_PDA_advance",
                                                       "gui/btn_PDA_back",
                                                       "gui/pda_next_tab",
                                                       "gui/pda_prev_tab",
                                                       "gui/btn_set_focus",
                                                       "gui/btn_roll_over",
                                                       "gui/btn_roll_out"};

// Accepts 0 to 2. Slot 2 gets no screen in Initialize, so a valid index can still lead to a null
// screen.
bool ValidScreen(int index) {
	return index >= 0 && index < kuMenuHandler_Scoreboard::SCOREBOARD_NUM_AREAS;
}

// Padding rows are default ones, with index -1 and no column texts. A list that already holds upTo
// rows or more is left as it is.
void AppendEmpty(kuList<scoreboardInfo_t>& rows, int upTo) {
	while (rows.Num() < upTo) {
		rows.Append(scoreboardInfo_t());
	}
}

}  // namespace

kuMenuHandler_Scoreboard::kuMenuHandler_Scoreboard() {
	cachedEntries.SetGranularity(16);
	redRows.SetGranularity(16);
	blueRows.SetGranularity(16);
	displayRows.SetGranularity(16);
}

kuMenuHandler_Scoreboard::~kuMenuHandler_Scoreboard() {
	cachedEntries.Clear();
	redRows.Clear();
	blueRows.Clear();
	displayRows.Clear();
	Cleanup();
}

void kuMenuHandler_Scoreboard::Initialize(const char* swfFile, kuSoundWorld* soundWorld) {
	kuMenuHandler::Initialize(swfFile, soundWorld);
	for (int i = 0; i < SCOREBOARD_NUM_AREAS; i++) {
		SetMenuScreen(i, nullptr);
	}
	// each slot holds its screen before the screen builds, so one whose building fails is freed with it
	kuMenuScreen_Scoreboard* screen = new kuMenuScreen_Scoreboard;
	SetMenuScreen(SCOREBOARD_AREA_DEFAULT, screen);
	screen->Initialize(this);
	kuMenuScreen_Scoreboard_Team* team = new kuMenuScreen_Scoreboard_Team;
	SetMenuScreen(SCOREBOARD_AREA_TEAM, team);
	team->Initialize(this);

	kuMenuWidget_CommandBar* bar = new kuMenuWidget_CommandBar;
	// The command bar has to be child 0, because ActivateMenu and Update fetch it with
	// GetChildFromIndex(0).
	AddChild(bar);
	bar->SetSpritePath("prompts");
	bar->Initialize(this);

	if (gui != nullptr) {
		gui->GetGlobal()->Set("closeScoreboard", new kuScoreboardGUIClose(this));
	}
	for (int i = MENU_SOUND_SCROLL; i < NUM_MENU_SOUNDS; i++) {
		const kuSoundShader* shader =
		    declManager != nullptr ? declManager->FindSound(MENU_SOUND_NAMES[i], true) : nullptr;
		// A missing manager or shader still sets the slot, with an empty name in place of a
		// shader's.
		SetSound(static_cast<menuSounds_t>(i), shader != nullptr ? shader->GetName() : "");
	}
}

kuMenuScreen* kuMenuHandler_Scoreboard::GetMenuScreen(int index) {
	return ValidScreen(index) ? menuScreens[index] : nullptr;
}

// Null for an index out of range, an empty slot or a screen of another type, so one test at the
// caller covers all three.
kuMenuScreen_Scoreboard* kuMenuHandler_Scoreboard::ScoreboardScreen(int index) {
	return dynamic_cast<kuMenuScreen_Scoreboard*>(GetMenuScreen(index));
}

void kuMenuHandler_Scoreboard::SetActivationScreen(int screen, int trans) {
	activationScreen = screen;
	transition = trans;
}

// Shows nothing by itself. If the stored screen is already the active one, Update sees no
// difference and does not show it again.
void kuMenuHandler_Scoreboard::TriggerMenu() {
	nextScreen = activationScreen;
}

void kuMenuHandler_Scoreboard::ActivateMenu(bool show) {
	kuMenuHandler::ActivateMenu(show);
	// Without a local player the base has already switched, but the indices and the movie callback
	// stay as they were.
	if (LocalPlayer() == nullptr) {
		return;
	}
	if (show) {
		if (kuMenuWidget_CommandBar* bar = dynamic_cast<kuMenuWidget_CommandBar*>(GetChildFromIndex(0))) {
			bar->ClearAllButtons();
			bar->Update();
		}
	}
	// Reset on opening as well as on closing, so that a reopened board differs from the active
	// screen again: screen 0 against -1 makes Update show it. The stored activation screen and
	// transition are not reset here, so they may be set before this call.
	activeScreen = -1;
	nextScreen = -1;
	if (gui != nullptr) {
		gui->GetGlobal()->Set("activateMenus", new kuScoreboardGUIActivate(this));
	}
}

void kuMenuHandler_Scoreboard::Update() {
	if (gui == nullptr || !gui->IsActive()) {
		return;
	}
	if (nextScreen != activeScreen) {
		const mainMenuTransition_t trans = static_cast<mainMenuTransition_t>(transition);
		// On a first opening activeScreen is -1, which gives null here, so there is nothing to
		// hide.
		if (kuMenuScreen* active = GetMenuScreen(activeScreen)) {
			active->HideScreen(trans);
		}
		if (nextScreen == -1) {
			if (kuMenuWidget_CommandBar* bar = dynamic_cast<kuMenuWidget_CommandBar*>(GetChildFromIndex(0))) {
				bar->ClearAllButtons();
				bar->Update();
			}
			if (kuSWFSpriteInstance* background = gui->GetRootObject().GetNestedSprite("background")) {
				background->PlayFrame("rollOff");
			}
		} else if (kuMenuScreen* next = GetMenuScreen(nextScreen)) {
			next->UpdateCmds();
			next->ShowScreen(trans);
		}
		// The transition is used up by one change; the next one needs its own from
		// SetActivationScreen.
		transition = MENU_TRANSITION_INVALID;
		activeScreen = nextScreen;
	}
	kuMenuHandler::Update();
}

bool kuMenuHandler_Scoreboard::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                            bool forceHandled) {
	// With no screen up, the action is dropped but reported as handled.
	if (activeScreen == -1) {
		return true;
	}
	kuMenuScreen* screen = GetMenuScreen(activeScreen);
	// The active screen gets a command event first, unless forceHandled is set; whatever it does
	// not take falls through to the base handler.
	if (event.type == WIDGET_EVENT_COMMAND && screen != nullptr && !forceHandled) {
		if (screen->HandleAction(action, event, widget, true)) {
			PlaySoundA(action.GetType() == WIDGET_ACTION_GO_BACK ? MENU_SOUND_BACK : MENU_SOUND_ADVANCE);
			return true;
		}
	}
	return kuMenuHandler::HandleAction(action, event, widget, forceHandled);
}

kuMenuScreen_Scoreboard* kuMenuHandler_Scoreboard::TargetScreen() {
	// Looking at activationScreen as well lets rows reach the screen while nextScreen is still -1,
	// before the movie has called back. Screen 0 wins when the two indices disagree.
	if (nextScreen == SCOREBOARD_AREA_DEFAULT || activationScreen == SCOREBOARD_AREA_DEFAULT) {
		return ScoreboardScreen(SCOREBOARD_AREA_DEFAULT);
	}
	if (activationScreen == SCOREBOARD_AREA_TEAM || nextScreen == SCOREBOARD_AREA_TEAM) {
		return ScoreboardScreen(SCOREBOARD_AREA_TEAM);
	}
	return nullptr;
}

void kuMenuHandler_Scoreboard::SetTeamScores(int r, int b) {
	redTeamScore = r;
	blueTeamScore = b;
}

int kuMenuHandler_Scoreboard::GetNumPlayers(int team) const {
	return team == 1 ? blueRows.Num() : redRows.Num();
}

// Four red and four blue rows are split; five red and one blue are not. No red and two blue rows
// still count as split, so the blue ones start at 4 below four empty rows.
bool kuMenuHandler_Scoreboard::IsSplitLayout() const {
	return blueRows.Num() > 0 && redRows.Num() <= TEAM_ROWS && blueRows.Num() <= TEAM_ROWS;
}

void kuMenuHandler_Scoreboard::AddPlayerInfo(int clientNum, voiceStateDisplay_t voiceState, int team, const kuStr& name,
                                             int score, int wins, int ping, const kuStr& spectateText) {
	scoreboardInfo_t row;
	row.values.Append(name);
	// The spectate text takes the score's column, except in the game review, where the score
	// shows. The order of the appends is the order of the columns.
	if (spectateText.Length() > 0 && !InGameReview()) {
		row.values.Append(spectateText);
	} else {
		row.values.Append(va("%i", score));
	}
	row.values.Append(va("%i", wins));
	row.values.Append(va("%i", ping));
	row.index = clientNum;
	row.voiceState = voiceState;
	(team == 1 ? blueRows : redRows).Append(row);
}

void kuMenuHandler_Scoreboard::UpdateScoreboard(kuList<mpScoreboardInfo>& data, const kuStr& gameInfo) {
	// Game info and scores go to nextScreen alone, so before TriggerMenu they reach no screen; the
	// rows below use the wider choice of TargetScreen.
	if (nextScreen == SCOREBOARD_AREA_DEFAULT || nextScreen == SCOREBOARD_AREA_TEAM) {
		if (kuMenuScreen_Scoreboard* screen = ScoreboardScreen(nextScreen)) {
			screen->UpdateGameInfo(gameInfo);
			screen->UpdateTeamScores(redTeamScore, blueTeamScore);
		}
	}
	// Rebuilt from nothing on each call, so a player who left or changed team does not linger in
	// the old list.
	redRows.Clear();
	blueRows.Clear();
	for (int i = 0; i < data.Num(); i++) {
		const mpScoreboardInfo& e = data[i];
		AddPlayerInfo(e.clientNum, e.voiceState, e.team, e.name, e.score, e.wins, e.ping, e.spectateText);
	}
	displayRows.Clear();
	for (int i = 0; i < redRows.Num(); i++) {
		displayRows.Append(redRows[i]);
	}
	// With two red and three blue players, red takes rows 0-1, 2-3 are padding and blue takes 4-6.
	// With five red and two blue there is no padding, and blue takes 5-6.
	if (blueRows.Num() > 0) {
		// the blue team starts at row 4 only while both teams fit their halves; else every player shows
		if (IsSplitLayout()) {
			AppendEmpty(displayRows, TEAM_ROWS);
		}
		for (int i = 0; i < blueRows.Num(); i++) {
			displayRows.Append(blueRows[i]);
		}
	}
	// Fills up to eight rows; with more players the list is longer and is handed over whole.
	AppendEmpty(displayRows, NUM_ROWS);
	if (kuMenuScreen_Scoreboard* screen = TargetScreen()) {
		screen->SetPlayerData(displayRows);
	}
	cachedEntries = data;
}

void kuMenuHandler_Scoreboard::UpdateScoreboardSelection() {
	if (kuMenuScreen_Scoreboard* screen = TargetScreen()) {
		screen->UpdateHighlight();
	}
}

void kuMenuHandler_Scoreboard::UpdateSpectating(const kuStr& spectate, const kuStr& follow) {
	if (nextScreen == SCOREBOARD_AREA_DEFAULT || nextScreen == SCOREBOARD_AREA_TEAM) {
		if (kuMenuScreen_Scoreboard* screen = ScoreboardScreen(nextScreen)) {
			screen->UpdateSpectating(spectate, follow);
		}
	}
}

// The first pass counts the players outside team 1, the second those in it. For client 3 in team
// 1, client 5 in team 0 and client 7 in team 1, client 5 is at 0, client 3 at 1 and client 7 at 2.
int kuMenuHandler_Scoreboard::PositionOfClient(int clientNum) const {
	int position = 0;
	for (int pass = 0; pass < 2; pass++) {
		for (int i = 0; i < cachedEntries.Num(); i++) {
			const bool blue = cachedEntries[i].team == 1;
			if (blue != (pass == 1)) {
				continue;
			}
			if (cachedEntries[i].clientNum == clientNum) {
				return position;
			}
			position++;
		}
	}
	return -1;
}

// Must walk the entries exactly as PositionOfClient does, or a position would lead to another
// player. A position is not a display row: in a split layout with two red players the first blue
// one stands in row 4 but has position 2.
void kuMenuHandler_Scoreboard::GetUserID(int position, lobbyUserID_t& id) {
	int at = 0;
	for (int pass = 0; pass < 2; pass++) {
		for (int i = 0; i < cachedEntries.Num(); i++) {
			const bool blue = cachedEntries[i].team == 1;
			if (blue != (pass == 1)) {
				continue;
			}
			if (at == position) {
				id = LobbyUserOfClient(cachedEntries[i].clientNum);
				return;
			}
			at++;
		}
	}
}

void kuMenuHandler_Scoreboard::ViewPlayerProfile(int position) {
	lobbyUserID_t id;
	GetUserID(position, id);
	if (id.IsValid() && session != nullptr) {
		session->ShowLobbyUserProfilecardUI(id);
	}
}

void kuMenuHandler_Scoreboard::MutePlayer(int position) {
	lobbyUserID_t id;
	GetUserID(position, id);
	if (id.IsValid() && session != nullptr) {
		session->ToggleLobbyUserVoiceMute(id);
	}
}

bool kuMenuHandler_Scoreboard::InGameReview() const {
	return gameLocal.mpGame.GetGameState() == kuMultiplayerGame::GAMEREVIEW;
}

bool kuMenuHandler_Scoreboard::HeldOpen() const {
	const kuPlayer* player = LocalPlayer();
	return player != nullptr && player->forceScoreBoard;
}

kuPlayer* kuMenuHandler_Scoreboard::LocalPlayer() const {
	return gameLocal.GetLocalPlayer();
}

lobbyUserID_t kuMenuHandler_Scoreboard::LobbyUserOfClient(int clientNum) const {
	// Padding rows carry client number -1, so the range is tested before the number indexes the
	// array.
	if (clientNum < 0 || clientNum >= MAX_CLIENTS) {
		return lobbyUserID_t();
	}
	return gameLocal.clientLobbyUsers[clientNum];
}

// Goes through the multiplayer rules instead of calling ActivateMenu(false) here, so that they
// learn of the closing.
void kuMenuHandler_Scoreboard::CloseFromMovie() {
	gameLocal.mpGame.SetScoreboardActive(false);
}
