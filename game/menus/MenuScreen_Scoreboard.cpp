/*
 * Shows the players of a match in a fixed set of rows and keeps the highlight on rows that hold
 * someone. Build creates the list and its buttons once; after that the handler's data comes in
 * through SetPlayerData and the text updates. In a split layout red rows start at 0 and blue rows
 * at TEAM_ROWS, with a possible gap between them, so HighlightMove and UpdateHighlight work from
 * the counts that RowCounts gives. Presses go from a row to a client number and from there to the
 * handler's position for that player. The text methods bind the sprite first and do nothing when
 * that fails.
 */
#include "game/menus/MenuScreen_Scoreboard.h"

#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "kulib/LangDict.h"
#include "kulib/Lib.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"

namespace {

const int ROWS = kuMenuHandler_Scoreboard::NUM_ROWS;
const int TEAM_ROWS = kuMenuHandler_Scoreboard::TEAM_ROWS;

// A missing text field is skipped, so callers can pass the result of a lookup straight in.
void WriteText(kuSWFTextInstance* text, const char* value, float strength, float weight) {
	if (text != nullptr) {
		text->SetText(value);
		text->SetStrokeInfo(true, strength, weight);
	}
}

// The highlight's move for one step d (-1 up, +1 down) from focused row f with R red and B blue rows.
int HighlightMove(int d, int f, int R, int B) {
	// Downwards, the last row of a single block returns the distance to ROWS, one past the last
	// button, and leaves the rest to the list's wrapping. With R at 3 and f at 2 and eight rows,
	// the move is 6.
	if (d > 0) {
		if (B == 0) {
			return f + 1 < R ? d : ROWS - f;
		}
		if (f < TEAM_ROWS) {
			// The last red row jumps over the unused red rows to the first blue one. With
			// TEAM_ROWS at 4, R at 2 and f at 1, the move is 3 and lands on row 4.
			return f + 1 < R ? d : TEAM_ROWS - f;
		}
		// With TEAM_ROWS at 4 this is the same test as f + 1 < TEAM_ROWS + B, which asks whether
		// another blue row follows. The constant 2 depends on that size, so a change to TEAM_ROWS
		// must change it too.
		return f - 2 <= B ? d : ROWS - f;
	}
	if (B == 0) {
		// Upwards from the top of a single block the move goes straight to its last filled row, R
		// - 1.
		return f == 0 ? R - 1 : d;
	}
	if (f == 0) {
		// From the first red row up to the last blue one. With TEAM_ROWS at 4 and B at 3 the move
		// is 6, to row 6.
		return B + TEAM_ROWS - 1;
	}
	if (f == TEAM_ROWS) {
		// From the first blue row up to the last red one: f is TEAM_ROWS, so the sum is R - 1.
		// With TEAM_ROWS at 4 and R at 2 the move is -3, to row 1.
		return R - TEAM_ROWS - 1;
	}
	return d;
}

}  // namespace

void kuMenuScreen_Scoreboard::Initialize(kuMenuHandler* handler) {
	Build(handler, "sbDefault");
}

void kuMenuScreen_Scoreboard_Team::Initialize(kuMenuHandler* handler) {
	Build(handler, "sbTeam");
}

// Shared by both screens, which differ here in the sprite alone. It allocates the list and its
// buttons, so it is meant to run once per screen.
void kuMenuScreen_Scoreboard::Build(kuMenuHandler* handler, const char* sprite) {
	kuMenuScreen::Initialize(handler);
	if (handler != nullptr) {
		SetScreenGui(handler->GetGUI());
	}
	SetSpritePath(sprite);

	playerList = new kuMenuWidget_ScoreboardList;
	playerList->SetSpritePath(GetSpritePath(), "info", "playerList");
	playerList->SetNumVisibleOptions(ROWS);
	playerList->SetAllowWrapping(true);
	// the list owns its buttons from the start, so that one half built is freed with it
	AddChild(playerList);
	for (int n = 0; n < ROWS; n++) {
		kuMenuWidget_ScoreboardButton* button = new kuMenuWidget_ScoreboardButton;
		playerList->AddChild(button);
		// The button's slot travels as the action's one parameter. HandleAction takes it as the
		// row pressed, for both the profile and the mute.
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PRESS_FOCUSED, n);
		button->AddEventAction(WIDGET_EVENT_COMMAND).Set(WIDGET_ACTION_MUTE_PLAYER, n);
		button->Initialize(handler);
	}
	playerList->Initialize(handler);

	static const struct {
		widgetEvent_t event;
		actionHandler_t kind;
	} bindings[] = {
	    {WIDGET_EVENT_SCROLL_UP, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER_VARIABLE},
	    {WIDGET_EVENT_SCROLL_DOWN, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER_VARIABLE},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER_VARIABLE},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER_VARIABLE},
	    {WIDGET_EVENT_SCROLL_UP_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	};
	for (const auto& b : bindings) {
		// The target is this screen and not the list, because a plain list scroll would stop on
		// empty rows. HandleAction works out the real distance first.
		AddEventAction(b.event).Set(new kuWidgetActionHandler(this, b.kind, b.event));
	}
}

// Null both when there is no handler and when it is of another type, so callers test this result
// even where GetMenuData is known to be set.
kuMenuHandler_Scoreboard* kuMenuScreen_Scoreboard::Handler() {
	return dynamic_cast<kuMenuHandler_Scoreboard*>(GetMenuData());
}

void kuMenuScreen_Scoreboard::RowCounts(int& red, int& blue) {
	red = 0;
	blue = 0;
	if (kuMenuHandler_Scoreboard* handler = Handler()) {
		red = handler->GetNumPlayers(0);
		blue = handler->GetNumPlayers(1);
		// Without a split, players of both teams fill one run of rows from the top. Counts of 3
		// and 2 become 5 and 0, and a blue count of 0 is what the navigation code reads as a
		// single block.
		if (!handler->IsSplitLayout()) {
			red += blue;
			blue = 0;
		}
	}
}

void kuMenuScreen_Scoreboard::FocusRow(int row) {
	// Nothing is set when the row already has the focus. Otherwise the view index takes the scroll
	// offset on top, since the focus index counts visible slots.
	if (row != playerList->GetFocusIndex()) {
		playerList->SetViewIndex(playerList->GetViewOffset() + row);
		playerList->SetFocusIndex(row);
	}
}

int kuMenuScreen_Scoreboard::PositionOfRow(int row) {
	kuMenuHandler_Scoreboard* handler = Handler();
	if (handler == nullptr || playerList == nullptr || row < 0 || row >= playerList->NumChildren()) {
		return -1;
	}
	// the row's own client number: a padding row or one past the players leads nowhere
	const kuMenuWidget_ScoreboardButton* button =
	    dynamic_cast<const kuMenuWidget_ScoreboardButton*>(&playerList->GetChildByIndex(row));
	// A negative index marks a row without a player. It must be caught here, before it is used as
	// a client number.
	if (button == nullptr || button->GetIndex() < 0) {
		return -1;
	}
	return handler->PositionOfClient(button->GetIndex());
}

bool kuMenuScreen_Scoreboard::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                           bool forceHandled) {
	kuMenuHandler_Scoreboard* handler = Handler();
	// Tests the plain handler and not the cast one. The cast may still be null beyond this point,
	// so the cases below check it for themselves.
	if (GetMenuData() == nullptr) {
		return true;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_SCROLL_VERTICAL_VARIABLE: {
			int red = 0;
			int blue = 0;
			RowCounts(red, blue);
			// With fewer than two players there is no other row to go to. The scroll is still
			// reported as handled.
			if (parms.Num() == 0 || playerList == nullptr || red + blue < 2) {
				return true;
			}
			// Just the sign of the parameter is used: -5 gives one step up, and 0 counts as a step
			// down.
			const int step = parms[0].ToInteger() < 0 ? -1 : 1;
			const int move = HighlightMove(step, playerList->GetFocusIndex(), red, blue);
			if (move != 0) {
				playerList->Scroll(move, false);
			}
			return true;
		}
		case WIDGET_ACTION_PRESS_FOCUSED: {
			if (playerList == nullptr) {
				return true;
			}
			// A press on a button brings its own row. The command bar's prompt brings no
			// parameter, and the highlighted row is used.
			const int row = parms.Num() == 1 ? parms[0].ToInteger() : playerList->GetViewIndex();
			FocusRow(row);
			const int position = PositionOfRow(row);
			if (handler != nullptr && position >= 0) {
				handler->ViewPlayerProfile(position);
			}
			return true;
		}
		case WIDGET_ACTION_MUTE_PLAYER: {
			if (parms.Num() == 1) {
				const int position = PositionOfRow(parms[0].ToInteger());
				if (handler != nullptr && position >= 0) {
					handler->MutePlayer(position);
				}
			}
			return true;
		}
		case WIDGET_ACTION_GO_BACK:
			// a board the scoreboard key holds open goes when the key comes up: the held key's own repeats,
			// which the tab prompt takes, would close it at once
			if (Handler() == nullptr || !Handler()->HeldOpen()) {
				GetMenuData()->SetNextScreen(-1, MENU_TRANSITION_SIMPLE);
			}
			return true;
		default:
			return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
	}
}

// Brings the highlight back to a filled row after the number of players has changed. When the
// target stays -1 the highlight is left alone.
void kuMenuScreen_Scoreboard::UpdateHighlight() {
	if (playerList == nullptr || Handler() == nullptr) {
		return;
	}
	int red = 0;
	int blue = 0;
	RowCounts(red, blue);
	const int v = playerList->GetViewIndex();
	int target = -1;
	if (blue == 0) {
		// For a single block, with 5 players and the highlight on row 6, the target is row 4. With
		// no players it comes out as -1 and nothing moves.
		if (v >= red) {
			target = red - 1;
		}
	} else if (v > blue + TEAM_ROWS - 1) {
		// Below the last blue row. With TEAM_ROWS at 4, two blue players and the highlight on row
		// 7, the target is row 5.
		target = blue + TEAM_ROWS - 1;
	} else if (v > TEAM_ROWS - 1) {
		target = -1;
	} else if (red == 0) {
		// No red player is left but blue has some, so the highlight crosses to the first blue row.
		target = TEAM_ROWS;
	} else if (v >= red) {
		target = red - 1;
	}
	if (target != -1 && target != v) {
		playerList->SetViewIndex(target);
		playerList->SetFocusIndex(target);
	}
}

// Fills the buttons in order, stopping at the shorter of the data and the list. Buttons past the
// end of the data keep what they showed, so the caller has to send padding rows to blank them. An
// empty list changes nothing.
void kuMenuScreen_Scoreboard::SetPlayerData(const kuList<scoreboardInfo_t>& rows) {
	if (playerList == nullptr || rows.Num() == 0) {
		return;
	}
	for (int n = 0; n < rows.Num() && n < playerList->NumChildren(); n++) {
		if (kuMenuWidget_ScoreboardButton* button =
		        dynamic_cast<kuMenuWidget_ScoreboardButton*>(&playerList->GetChildByIndex(n))) {
			button->SetButtonInfo(rows[n].index, rows[n].values, rows[n].voiceState);
		}
	}
	playerList->Update();
}

void kuMenuScreen_Scoreboard::Update() {
	kuMenuHandler* handler = GetMenuData();
	kuMenuWidget_CommandBar* bar =
	    handler != nullptr ? dynamic_cast<kuMenuWidget_CommandBar*>(handler->GetChildFromIndex(0)) : nullptr;
	if (bar != nullptr) {
		// Clearing comes first, so that prompts from an earlier state, such as back before an
		// in-game review, do not linger.
		bar->ClearAllButtons();
		const bool labels = handler->GetPlatform() != 2;
		kuMenuHandler_Scoreboard* board = Handler();
		// During an in-game review the back and tab prompts are left out, and the profile prompt
		// alone is offered.
		if (board == nullptr || !board->InGameReview()) {
			kuMenuWidget_CommandBar::commandBarButton_t& back = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2);
			if (labels) {
				back.label = "#str_01345";
			}
			back.action.Set(WIDGET_ACTION_GO_BACK);
			kuMenuWidget_CommandBar::commandBarButton_t& tab = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_TAB);
			if (labels) {
				tab.label = "";
			}
			tab.action.Set(WIDGET_ACTION_GO_BACK);
		}
		kuMenuWidget_CommandBar::commandBarButton_t& profile = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1);
		if (labels) {
			profile.label = "#str_swf_view_profile";
		}
		profile.action.Set(WIDGET_ACTION_PRESS_FOCUSED);
	}
	kuMenuScreen::Update();
}

void kuMenuScreen_Scoreboard::ShowScreen(mainMenuTransition_t transition) {
	kuMenuScreen::ShowScreen(transition);
	// The base class has shown the screen by now, and the texts can be written once its sprite is
	// bound.
	if (menuGUI == nullptr || !BindSprite(menuGUI->GetRootObject())) {
		return;
	}
	kuSWFScriptObject* info = boundSprite->GetScriptObject()->GetNestedObj("info");
	if (info == nullptr) {
		return;
	}
	WriteText(info->GetText("txtScoreboard"), "#str_02618", 0.9f, 2.0f);

	kuStr mode;
	if (common != nullptr) {
		const kuList<kuStr>& modes = common->GetModeDisplayList();
		if (modes.Num() > 0) {
			int index = gameLocal.gameType;
			// Clamps the game type to the list, so an unknown mode still gets a name. With three
			// modes, -1 becomes 0 and 5 becomes 2.
			index = index < 0 ? 0 : (index >= modes.Num() ? modes.Num() - 1 : index);
			mode = kuLocalization::GetString(modes[index].c_str());
		}
	}
	// The parts are translated here because they are joined into one string. A single text is
	// passed as its key instead.
	const kuStr gameType = kuStr(kuLocalization::GetString("#str_02376")) + ": " + mode;
	WriteText(info->GetText("txtGameType"), gameType.c_str(), 0.9f, 1.8f);

	const char* scoreKey = "#str_04243";
	if (gameLocal.gameType == kuMultiplayerGame::GAME_LASTMAN) {
		scoreKey = "#str_04242";
	} else if (gameLocal.gameType == kuMultiplayerGame::GAME_CTF) {
		scoreKey = "#str_11112";
	}
	// Held in a variable for the whole loop below, which keeps a pointer into it.
	const kuStr score = kuLocalization::GetString(scoreKey);
	// Each heading exists twice in the movie, and both copies get the same text. The null key
	// marks the score, whose wording depends on the game type and so cannot stand in a static
	// table.
	static const struct {
		const char* name;
		const char* name2;
		const char* key;
	} headings[] = {{"txtNameHeading", "txtNameHeading2", "#str_02181"},
	                {"txtScore", "txtScore2", nullptr},
	                {"txtWins", "txtWins2", "#str_02619"},
	                {"txtPing", "txtPing2", "#str_02048"}};
	for (const auto& h : headings) {
		const char* value = h.key != nullptr ? h.key : score.c_str();
		WriteText(info->GetText(h.name), value, 0.75f, 1.75f);
		WriteText(info->GetText(h.name2), value, 0.75f, 1.75f);
	}
}

void kuMenuScreen_Scoreboard::UpdateGameInfo(const kuStr& gameInfo) {
	if (menuGUI == nullptr || !BindSprite(menuGUI->GetRootObject())) {
		return;
	}
	WriteText(boundSprite->GetScriptObject()->GetNestedText("info", "txtGameInfo"), gameInfo.c_str(), 0.75f, 1.75f);
}

void kuMenuScreen_Scoreboard::UpdateTeamScores(int r, int b) {
	if (menuGUI == nullptr || !BindSprite(menuGUI->GetRootObject())) {
		return;
	}
	kuSWFScriptObject* object = boundSprite->GetScriptObject();
	WriteText(object->GetNestedText("info", "txtRedScore"), va("%i", r), 0.75f, 1.75f);
	WriteText(object->GetNestedText("info", "txtBlueScore"), va("%i", b), 0.75f, 1.75f);
}

void kuMenuScreen_Scoreboard::UpdateSpectating(const kuStr& spectating, const kuStr& follow) {
	if (menuGUI == nullptr || !BindSprite(menuGUI->GetRootObject())) {
		return;
	}
	kuSWFScriptObject* object = boundSprite->GetScriptObject();
	// Fetched into a variable because the tooltip flag is set as well, which needs its own null
	// check beyond the one in WriteText.
	if (kuSWFTextInstance* text = object->GetNestedText("info", "txtSpectating")) {
		WriteText(text, spectating.c_str(), 0.75f, 1.75f);
		text->tooltip = true;
	}
	WriteText(object->GetNestedText("info", "txtFollow"), follow.c_str(), 0.75f, 1.75f);
}
