/*
 * Builds the four PDA screens and their shared widgets, turns widget actions into tab, list and
 * playback changes, and follows the sound channels. To change screens, HandleAction and
 * TriggerMenu only store a wanted screen and a transition; the next Update on an active movie
 * makes the change and clears the transition. A wanted screen of -1 rolls the movie off, and its
 * script then calls back to have the player shut the PDA. Initialize makes the screens before the
 * widgets they are wired to, and Cleanup undoes both. Rows of the PDA list are inventory indices
 * throughout.
 */
#include "game/menus/MenuHandler_PDA.h"

#include <memory>

#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclPDA.h"
#include "game/Game_local.h"
#include "game/menus/MenuScreen_PDA_Inventory.h"
#include "game/menus/MenuScreen_PDA_UserData.h"
#include "game/menus/MenuScreen_PDA_UserEmails.h"
#include "game/menus/MenuScreen_PDA_VideoDisks.h"
#include "game/player/Player.h"
#include "kulib/LangDict.h"
#include "sound/SoundShader.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"

namespace {

// The movie's "closePDA", called once the close path has rolled off: the player shuts the PDA.
class kuPDAGGUIClose : public kuSWFScriptFunction_RefCounted {
public:
	explicit kuPDAGGUIClose(kuMenuHandler_PDA* handler) : handler(handler) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (kuPlayer* player = handler != nullptr ? handler->LocalPlayer() : nullptr) {
			player->TogglePDA();
		}
		return kuSWFScriptVar();
	}

private:
	// Not owned; the handler has to outlive any call the movie makes through this object.
	kuMenuHandler_PDA* handler;
};

// In the order of pdaArea_t, because a tab's number is used directly as the number of the screen
// it opens.
const char* const TAB_HEADINGS[kuMenuHandler_PDA::PDA_NUM_AREAS] = {"#str_04190", "#str_01442", "#str_01440",
                                                                    "#str_01414"};

// Indexed by menuSounds_t, so the order must follow that enum: entry 4, the next-tab sound, is
// MENU_SOUND_SCREEN_FORWARD. The music entry is null and must not be looked up.
const char* const MENU_SOUND_NAMES[NUM_MENU_SOUNDS] = {nullptr,
                                                       "gui/list_scroll",
                                                       "gui/btn_PDA_advance",
                                                       "gui/btn_PDA_back",
                                                       "gui/pda_next_tab",
                                                       "gui/pda_prev_tab",
                                                       "gui/btn_set_focus",
                                                       "gui/btn_roll_over",
                                                       "gui/btn_roll_out"};

// Wraps a tab position into 0 .. count - 1 the one step a tab move can take past either end.
int WrapTab(int index, int count) {
	// With four tabs, -1 becomes 3 and 4 becomes 0. This is no modulo: any larger step past an end
	// also lands on the tab at the opposite end.
	if (index < 0) {
		return count - 1;
	}
	return index >= count ? 0 : index;
}

}  // namespace

kuMenuHandler_PDA::~kuMenuHandler_PDA() {
	// Called here while the widget members and this class's override still exist; the base
	// destructor could only reach the base cleanup, which does not delete the screens.
	Cleanup();
}

kuPlayer* kuMenuHandler_PDA::LocalPlayer() const {
	return gameLocal.GetLocalPlayer();
}

kuPlayer* kuMenuHandler_PDA::LocalPlayerOf(kuMenuHandler* handler) {
	// A null handler fails the cast as well and so gets the game's player.
	if (kuMenuHandler_PDA* pda = dynamic_cast<kuMenuHandler_PDA*>(handler)) {
		return pda->LocalPlayer();
	}
	return gameLocal.GetLocalPlayer();
}

const kuDeclPDA* kuMenuHandler_PDA::PdaAtRow(const kuPlayer* player, int row) {
	if (player == nullptr || row < 0 || row >= player->inventory.pdas.Num()) {
		return nullptr;
	}
	return player->inventory.pdas[row];
}

kuMenuWidget_DynamicList* kuMenuHandler_PDA::PdaListOf(kuMenuHandler* handler) {
	return handler != nullptr ? dynamic_cast<kuMenuWidget_DynamicList*>(handler->GetChildFromIndex(PDA_CHILD_LIST))
	                          : nullptr;
}

kuMenuWidget_CommandBar* kuMenuHandler_PDA::ResetCommandBar(kuMenuHandler* handler) {
	kuMenuWidget_CommandBar* bar =
	    handler != nullptr ? dynamic_cast<kuMenuWidget_CommandBar*>(handler->GetChildFromIndex(PDA_CHILD_COMMAND_BAR))
	                       : nullptr;
	if (bar == nullptr) {
		return nullptr;
	}
	bar->ClearAllButtons();
	kuMenuWidget_CommandBar::commandBarButton_t& back = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2);
	if (handler->GetPlatform() != 2) {
		back.label = "#str_01345";
	}
	// Both close buttons send the same action, so the pad button and the tab key leave by one
	// path. The bar is not updated here; the caller does that once its own prompts are in.
	back.action.Set(WIDGET_ACTION_GO_BACK);
	kuMenuWidget_CommandBar::commandBarButton_t& tab = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_TAB);
	tab.label = "";
	tab.action.Set(WIDGET_ACTION_GO_BACK);
	return bar;
}

void kuMenuHandler_PDA::Initialize(const char* swfFile, kuSoundWorld* soundWorld) {
	kuMenuHandler::Initialize(swfFile, soundWorld);
	for (int i = 0; i < PDA_NUM_AREAS; i++) {
		SetMenuScreen(i, nullptr);
	}

	// Kept beside the slots so that the widget wiring below can reach the new screens by area.
	kuMenuScreen* screens[PDA_NUM_AREAS] = {};
	for (int i = 0; i < PDA_NUM_AREAS; i++) {
		// the slot's reference is the handler's and Cleanup deletes the screens itself; taken before the
		// screen builds, so that one whose building runs out of memory is deleted once
		switch (i) {
			case PDA_AREA_USER_DATA:
				screens[i] = new kuMenuScreen_PDA_UserData();
				break;
			case PDA_AREA_USER_EMAIL:
				screens[i] = new kuMenuScreen_PDA_UserEmails();
				break;
			case PDA_AREA_VIDEO_DISKS:
				screens[i] = new kuMenuScreen_PDA_VideoDisks();
				break;
			default:
				screens[i] = new kuMenuScreen_PDA_Inventory();
				break;
		}
		screens[i]->SetNoAutoFree(true);
		screens[i]->AddRef();
		menuScreens[i] = screens[i];
		screens[i]->Initialize(this);
	}

	pdaScrollBar.SetSpritePath("pda_persons", "info", "scrollbar");
	pdaScrollBar.Initialize(this);
	// This widget and the three others set up below are members of the handler, so dropping the
	// last reference must not delete them.
	pdaScrollBar.SetNoAutoFree(true);

	pdaList.SetSpritePath("pda_persons", "info", "list");
	pdaList.SetNumVisibleOptions(MAX_PDA_ITEMS);
	pdaList.SetAllowWrapping(true);
	pdaList.SetNoAutoFree(true);
	while (pdaList.NumChildren() < MAX_PDA_ITEMS) {
		// held here until its list owns it, so that a button half built when memory runs out is freed
		std::unique_ptr<kuMenuWidget_Button> button(new kuMenuWidget_Button());
		// The press carries the button's place among the visible rows, 0 to 14, not a PDA index;
		// the view offset is added when the action is handled.
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_SELECT_ENTRY, pdaList.NumChildren());
		button->Initialize(this);
		if (kuMenuScreen_PDA_UserData* userData =
		        dynamic_cast<kuMenuScreen_PDA_UserData*>(screens[PDA_AREA_USER_DATA])) {
			// A press on a PDA row also notifies the parts of the screens that show that PDA's
			// contents. These are raw links into the screens made above, which is why Cleanup has
			// to drop the buttons before new screens replace the old ones.
			button->RegisterEventObserver(&userData->UserDataWidget());
			button->RegisterEventObserver(&userData->ObjectiveWidget());
			button->RegisterEventObserver(&userData->AudioFilesWidget());
		}
		if (kuMenuScreen_PDA_UserEmails* emails =
		        dynamic_cast<kuMenuScreen_PDA_UserEmails*>(screens[PDA_AREA_USER_EMAIL])) {
			button->RegisterEventObserver(&emails->InboxWidget());
		}
		button->RegisterEventObserver(screens[PDA_AREA_USER_EMAIL]);
		button->RegisterEventObserver(&pdaScrollBar);
		pdaList.AddChild(button.get());
		button.release();
	}
	// Added after the rows: as an earlier child it would shift their press numbers by one and
	// leave the loop above one button short.
	pdaList.AddChild(&pdaScrollBar);
	pdaList.Initialize(this);

	pdaNavBar.SetSpritePath("navBar", "options");
	pdaNavBar.Initialize(this);
	pdaNavBar.SetNumVisibleOptions(MAX_NAV_OPTIONS);
	pdaNavBar.SetAllowWrapping(true);
	pdaNavBar.SetInitialXPos(40.0f);
	pdaNavBar.SetButtonSpacing(20.0f, 25.0f, 75.0f);
	pdaNavBar.SetNoAutoFree(true);
	// a tab left of the focused one is drawn by button j, right of it by j + 2, the focused one by the last
	static const int navTabs[7] = {0, 1, 2, 1, 2, 3, -1};
	// Seven buttons serve four tabs, three for each side and one for the focus. With tab 1
	// focused, tab 0 uses button 0, tabs 2 and 3 use buttons 4 and 5, and button 6 is the focused
	// one. Its -1 tells HandleAction that the tab already open was pressed.
	for (int tab : navTabs) {
		std::unique_ptr<kuMenuWidget_NavButton> button(new kuMenuWidget_NavButton());
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_SELECT_TAB, tab);
		button->Initialize(this);
		pdaNavBar.AddChild(button.get());
		button.release();
	}

	pdaCommandBar.SetSpritePath("prompts");
	pdaCommandBar.Initialize(this);
	pdaCommandBar.SetAlignment(0);
	pdaCommandBar.SetNoAutoFree(true);

	// The order must match pdaChild_t, since the widgets are fetched by that index everywhere
	// else; a swap would make the casts there yield null.
	AddChild(&pdaNavBar);
	AddChild(&pdaList);
	AddChild(&pdaScrollBar);
	AddChild(&pdaCommandBar);

	// Each scroll press starts a repeater on the list, and its release event stops it. A start
	// without its matching stop would keep the list scrolling after the key is let go.
	static const struct {
		widgetEvent_t event;
		actionHandler_t kind;
	} listBindings[] = {
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	};
	for (const auto& b : listBindings) {
		pdaList.AddEventAction(b.event).Set(new kuWidgetActionHandler(&pdaList, b.kind, b.event));
	}
	// the up and down keys of the user-data and e-mail screens move the PDA selection
	screens[PDA_AREA_USER_DATA]->RegisterEventObserver(&pdaList);
	screens[PDA_AREA_USER_EMAIL]->RegisterEventObserver(&pdaList);

	if (kuPlayer* player = LocalPlayer()) {
		// the inventory screen shows these icons; load them before it does
		for (int slot = 0; slot < kuInventory::MAX_WEAPONS; slot++) {
			const char* weaponName = player->spawnArgs.GetString(va("def_weapon%d", slot));
			if (weaponName[0] == '\0') {
				continue;
			}
			const kuDeclEntityDef* def = gameLocal.FindEntityDef(weaponName, false);
			if (def == nullptr) {
				continue;
			}
			// an absent key names no material: a default made for the empty name would be shown as an icon
			for (const char* key : {"pdaIcon", "hudIcon"}) {
				const char* icon = def->dict.GetString(key);
				if (icon[0] != '\0') {
					declManager->FindMaterial(icon, true);
				}
			}
		}
	}

	if (gui != nullptr) {
		gui->GetGlobal()->Set("closePDA", new kuPDAGGUIClose(this));
	}

	// Starts past the music entry, whose name is null. A sound that is not found is stored as an
	// empty name.
	for (int i = MENU_SOUND_SCROLL; i < NUM_MENU_SOUNDS; i++) {
		const kuSoundShader* shader = declManager->FindSound(MENU_SOUND_NAMES[i], true);
		SetSound(static_cast<menuSounds_t>(i), shader != nullptr ? shader->GetName() : "");
	}
}

void kuMenuHandler_PDA::Cleanup() {
	// The slots are copied before the base cleanup, which may empty them, and the screens are
	// deleted after it, so that whatever it does with them still meets live objects.
	kuMenuScreen* owned[MAX_SCREEN_AREAS];
	for (int i = 0; i < MAX_SCREEN_AREAS; i++) {
		owned[i] = menuScreens[i];
	}
	// The widgets held by value outlive a cleanup: without this their buttons, observers and bindings, made for
	// the screens deleted below, would still point at them after the next Initialize. Their sprites go with
	// the movie.
	for (kuMenuWidget* widget :
	     {static_cast<kuMenuWidget*>(&pdaNavBar), static_cast<kuMenuWidget*>(&pdaList),
	      static_cast<kuMenuWidget*>(&pdaScrollBar), static_cast<kuMenuWidget*>(&pdaCommandBar)}) {
		widget->Cleanup();
		widget->ClearEventActions();
		widget->ClearSprite();
		widget->SetParent(nullptr);
	}
	kuMenuHandler::Cleanup();
	for (kuMenuScreen*& screen : owned) {
		// Unused slots are null, and deleting null does nothing.
		delete screen;
		screen = nullptr;
	}
	// Emptied so that a second cleanup, such as the destructor's after an explicit one, finds
	// nothing left to delete.
	for (kuMenuScreen*& screen : menuScreens) {
		screen = nullptr;
	}
	playingAudio = nullptr;
	activeScreen = -1;
	nextScreen = -1;
	transition = MENU_TRANSITION_INVALID;
}

kuMenuScreen* kuMenuHandler_PDA::GetMenuScreen(int index) {
	return index >= 0 && index < PDA_NUM_AREAS ? menuScreens[index] : nullptr;
}

void kuMenuHandler_PDA::TriggerMenu() {
	// Only a request: the screen appears in the next Update that finds the movie active.
	nextScreen = PDA_AREA_USER_DATA;
	transition = MENU_TRANSITION_FORCE;
}

void kuMenuHandler_PDA::ActivateMenu(bool show) {
	kuMenuHandler::ActivateMenu(show);
	if (!show) {
		// With both at -1 Update sees no change, so neither HideScreen nor the roll-off runs from
		// here. The animated close is the other route, where only nextScreen becomes -1.
		activeScreen = -1;
		nextScreen = -1;
		return;
	}
	kuPlayer* player = LocalPlayer();
	if (player == nullptr) {
		return;
	}
	// Opening fills the list and the tabs but chooses no screen; that is left to TriggerMenu.
	pdaRows.Clear();
	for (int i = 0; i < player->inventory.pdas.Num(); i++) {
		const kuDeclPDA* pda = player->inventory.pdas[i];
		kuList<kuStr> row;
		// An empty inventory entry still gets a row, with a blank name. Skipping it would shift
		// the rows after it, and PdaAtRow and PlayPDAAudioLog use the row as the inventory index.
		row.Append(pda != nullptr ? pda->GetPdaName() : "");
		pdaRows.Append(row);
	}
	if (kuMenuWidget_DynamicList* list = dynamic_cast<kuMenuWidget_DynamicList*>(GetChildFromIndex(PDA_CHILD_LIST))) {
		list->SetListData(pdaRows);
	}

	tabHeadings.Clear();
	for (const char* key : TAB_HEADINGS) {
		tabHeadings.Append(kuLocalization::GetString(key));
	}
	if (kuMenuWidget_NavBar* navBar = dynamic_cast<kuMenuWidget_NavBar*>(GetChildFromIndex(PDA_CHILD_NAV_BAR))) {
		navBar->SetListHeadings(tabHeadings);
		// Matches the user-data screen, area 0, which TriggerMenu asks for.
		navBar->SetFocusIndex(0);
		navBar->Update();
	}

	if (kuMenuWidget_CommandBar* bar =
	        dynamic_cast<kuMenuWidget_CommandBar*>(GetChildFromIndex(PDA_CHILD_COMMAND_BAR))) {
		bar->ClearAllButtons();
		bar->Update();
	}
}

void kuMenuHandler_PDA::Update() {
	// A requested screen change is kept, not lost, while the movie is inactive.
	if (gui == nullptr || !gui->IsActive()) {
		return;
	}
	if (nextScreen != activeScreen) {
		const mainMenuTransition_t trans = static_cast<mainMenuTransition_t>(transition);
		// Closing: the screen hides and the prompts go while the movie's frame plays its roll-off.
		// activeScreen is -1 from the end of this step, so HandleAction swallows input until the
		// PDA is shut or shown again.
		if (nextScreen == -1) {
			if (kuMenuScreen* screen = GetMenuScreen(activeScreen)) {
				screen->HideScreen(trans);
			}
			if (kuMenuWidget_CommandBar* bar =
			        dynamic_cast<kuMenuWidget_CommandBar*>(GetChildFromIndex(PDA_CHILD_COMMAND_BAR))) {
				bar->ClearAllButtons();
				bar->Update();
			}
			kuSWFScriptObject& root = gui->GetRootObject();
			for (const char* name : {"navBar", "background", "_fullScreen"}) {
				if (kuSWFSpriteInstance* sprite = root.GetNestedSprite(name)) {
					sprite->PlayFrame("rollOff");
				}
			}
		} else {
			// On opening, activeScreen is -1, GetMenuScreen gives null and there is nothing to
			// hide.
			if (kuMenuScreen* screen = GetMenuScreen(activeScreen)) {
				screen->HideScreen(trans);
			}
			if (kuMenuScreen* screen = GetMenuScreen(nextScreen)) {
				screen->UpdateCmds();
				screen->ShowScreen(trans);
			}
		}
		// Cleared only once the change is done; HandleAction refuses to scroll tabs while a
		// transition is set.
		transition = MENU_TRANSITION_INVALID;
		activeScreen = nextScreen;
	}

	if (kuPlayer* player = LocalPlayer()) {
		// Each channel is polled only on the screen that presents it, so on other screens the
		// playing flags are not refreshed.
		if (activeScreen == PDA_AREA_USER_DATA) {
			UpdateAudioLogPlaying(player->IsSoundChannelPlaying(kuPlayer::SND_CHANNEL_PDA_AUDIO));
		} else if (activeScreen == PDA_AREA_VIDEO_DISKS) {
			UdpateVideoPlaying(player->IsSoundChannelPlaying(kuPlayer::SND_CHANNEL_PDA_VIDEO));
		}
	}

	kuMenuHandler::Update();
}

void kuMenuHandler_PDA::UpdateAudioLogPlaying(bool playing) {
	if (playing != audioLogPlaying && activeScreen == PDA_AREA_USER_DATA) {
		if (kuMenuScreen* screen = GetMenuScreen(PDA_AREA_USER_DATA)) {
			screen->Update();
		}
	}
	audioLogPlaying = playing;
	// Forgetting the log once the channel is silent makes the next press on it start it again;
	// while it is remembered, that press means stop.
	if (!playing) {
		playingAudio = nullptr;
	}
}

void kuMenuHandler_PDA::UdpateVideoPlaying(bool playing) {
	// Acts only on a change, so the player's EndVideoDisk runs once when a video ends and not on
	// every silent frame.
	if (playing == videoDiskPlaying) {
		return;
	}
	if (kuMenuScreen* screen = GetMenuScreen(PDA_AREA_VIDEO_DISKS)) {
		kuPlayer* player = LocalPlayer();
		if (!playing && player != nullptr) {
			player->EndVideoDisk();
		}
		if (kuMenuScreen_PDA_VideoDisks* videos = dynamic_cast<kuMenuScreen_PDA_VideoDisks*>(screen)) {
			// The active video is cleared before the refresh, so that the screen is redrawn
			// without it.
			if (!playing) {
				videos->ClearActiveVideo();
			}
			videos->Update();
		}
	}
	videoDiskPlaying = playing;
}

bool kuMenuHandler_PDA::PlayPDAAudioLog(int pdaIndex, int audioIndex) {
	kuPlayer* player = LocalPlayer();
	if (player == nullptr || pdaIndex < 0 || pdaIndex >= player->inventory.pdas.Num()) {
		return false;
	}
	const kuDeclPDA* pda = player->inventory.pdas[pdaIndex];
	if (pda == nullptr || audioIndex >= pda->GetNumAudios()) {
		return false;
	}
	const kuDeclAudio* audio = pda->GetAudioByIndex(audioIndex);
	// Choosing the log that is playing stops it, and this counts as served.
	if (audio == playingAudio) {
		// the next poll forgets it once the channel is silent
		player->EndAudioLog();
		return true;
	}
	if (audio == nullptr) {
		return false;
	}
	// Choosing another log replaces the current one: the old log is ended before the new wave
	// starts.
	playingAudio = audio;
	player->EndAudioLog();
	player->PlayAudioLog(audio->GetWave());
	return true;
}

bool kuMenuHandler_PDA::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                     bool fromHandler) {
	// swallowed while the PDA opens or closes
	if (activeScreen == -1) {
		return true;
	}
	// Commands go to the active screen first, and the sound plays only if it took them. The true
	// passed along marks the call as coming from the handler; an action handed back here with that
	// mark skips this branch, so the two do not call each other in a loop.
	if (event.type == WIDGET_EVENT_COMMAND && !fromHandler) {
		kuMenuScreen* screen = GetMenuScreen(activeScreen);
		if (screen != nullptr && screen->HandleAction(action, event, widget, true)) {
			PlaySoundA(action.GetType() == WIDGET_ACTION_GO_BACK ? MENU_SOUND_BACK : MENU_SOUND_ADVANCE);
			return true;
		}
	}

	const kuSWFParmList& parms = action.GetParms();
	// The first parameter is a step, a row or a tab, depending on the action; without parameters
	// it is 0.
	const int p = parms.Num() > 0 ? parms[0].ToInteger() : 0;
	switch (action.GetType()) {
		case WIDGET_ACTION_SCROLL_TAB: {
			// One tab step at a time. The next screen is counted from activeScreen, which changes
			// only in Update: two steps right from tab 1 before an update would put the bar's
			// focus on 3 but the screen on 2.
			if (transition != MENU_TRANSITION_INVALID) {
				return true;
			}
			if (kuMenuWidget_NavBar* navBar =
			        dynamic_cast<kuMenuWidget_NavBar*>(GetChildFromIndex(PDA_CHILD_NAV_BAR))) {
				const int focus = WrapTab(navBar->GetFocusIndex() + p, navBar->GetNumVisibleOptions());
				navBar->SetViewIndex(focus);
				navBar->SetFocusIndex(focus, true);
				navBar->Update();
			}
			// The transition follows the direction of the step, not the tab numbers: from tab 3 a
			// step of 1 wraps to 0 and still advances.
			SetNextScreen(WrapTab(activeScreen + p, PDA_NUM_AREAS),
			              p < 0 ? MENU_TRANSITION_BACK : MENU_TRANSITION_ADVANCE);
			break;
		}
		case WIDGET_ACTION_SELECT_ENTRY:
			if (kuMenuWidget_DynamicList* list =
			        dynamic_cast<kuMenuWidget_DynamicList*>(GetChildFromIndex(PDA_CHILD_LIST))) {
				// The view index is the row in the whole list, the focus index the place in the
				// visible window. With an offset of 5, pressing visible row 3 selects PDA 8 and
				// focuses button 3.
				list->SetViewIndex(list->GetViewOffset() + p);
				list->SetFocusIndex(p);
			}
			break;
		case WIDGET_ACTION_SELECT_TAB: {
			// The focused tab was pressed: no screen change, but on the e-mail screen it closes
			// the message being read. It must leave before the code below, which would take -1 for
			// a position.
			if (p == -1) {
				if (activeScreen == PDA_AREA_USER_EMAIL) {
					if (kuMenuScreen_PDA_UserEmails* emails =
					        dynamic_cast<kuMenuScreen_PDA_UserEmails*>(GetMenuScreen(PDA_AREA_USER_EMAIL))) {
						emails->ShowEmail(false);
					}
				}
				break;
			}
			if (kuMenuWidget_NavBar* navBar =
			        dynamic_cast<kuMenuWidget_NavBar*>(GetChildFromIndex(PDA_CHILD_NAV_BAR))) {
				navBar->SetViewIndex(navBar->GetViewOffset() + p);
				navBar->SetFocusIndex(p, true);
				navBar->Update();
			}
			// Pressing the number of the screen already active requests nothing.
			if (p < activeScreen) {
				SetNextScreen(p, MENU_TRANSITION_BACK);
			} else if (p > activeScreen) {
				SetNextScreen(p, MENU_TRANSITION_ADVANCE);
			}
			break;
		}
		case WIDGET_ACTION_PLAY_AUDIO_LOG: {
			if (activeScreen != PDA_AREA_USER_DATA) {
				break;
			}
			kuMenuWidget_DynamicList* list = dynamic_cast<kuMenuWidget_DynamicList*>(GetChildFromIndex(PDA_CHILD_LIST));
			kuMenuWidget_List* audioList =
			    widget != nullptr ? dynamic_cast<kuMenuWidget_List*>(widget->GetParent()) : nullptr;
			// The pressed button knows only its visible place, so its parent list supplies the
			// scroll offset: place 2 with an offset of 4 is audio log 6. Without a parent list the
			// place is used as it is.
			const int row = p + (audioList != nullptr ? audioList->GetViewOffset() : 0);
			// The PDA comes from the handler's list and the log from the pressed widget's list.
			// The focus moves only when the log was served.
			if (list != nullptr && PlayPDAAudioLog(list->GetViewIndex(), row) &&
			    dynamic_cast<kuMenuWidget_DynamicList*>(audioList) != nullptr) {
				audioList->SetFocusIndex(p);
			}
			break;
		}
		case WIDGET_ACTION_PLAY_VIDEO:
			if (activeScreen == PDA_AREA_VIDEO_DISKS) {
				if (kuMenuScreen_PDA_VideoDisks* videos =
				        dynamic_cast<kuMenuScreen_PDA_VideoDisks*>(GetMenuScreen(PDA_AREA_VIDEO_DISKS))) {
					videos->SelectedVideoToPlay(p);
				}
			}
			break;
		default:
			// Whatever is not special to the PDA, the list's scroll repeaters included, is left to
			// the base handler, whose answer is returned. The cases above report the action as
			// handled even when their widget or screen was not found.
			return kuMenuHandler::HandleAction(action, event, widget, fromHandler);
	}
	return true;
}
