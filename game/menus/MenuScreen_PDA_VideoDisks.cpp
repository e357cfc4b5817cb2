/*
 * Fills a list of collected videos from the local player's inventory and lets a press start or
 * stop one of them. ShowScreen copies the names into videoRows, and Update then reads the list's
 * view index to choose the preview and the play or stop prompt. Two paths change playback:
 * ToggleVideoDiskPlay works on the selected row, SelectedVideoToPlay on a given button. Both
 * compare against playingVideo, the record of what this screen started, so that field must be kept
 * in step with the player's video channel.
 */
#include "game/menus/MenuScreen_PDA_VideoDisks.h"

#include <memory>

#include "framework/decls/DeclPDA.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/player/Player.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"

kuMenuScreen_PDA_VideoDisks::~kuMenuScreen_PDA_VideoDisks() {
	// the list's buttons observe the info widget and the scroll bar: they go first, then the members go before
	// the widget base that would release them
	videoList.Cleanup();
	Cleanup();
}

// Sets up the child widgets before the screen takes them as children. The info widget and the
// scroll bar come first because the list's buttons register them as observers.
void kuMenuScreen_PDA_VideoDisks::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuVideo");

	videoInfoWidget.SetSpritePath(GetSpritePath(), "info", "details");
	videoInfoWidget.Initialize(data);
	// The three widgets are members of this object, not heap allocations, so the widget tree must
	// not delete them. The same call is needed for the scroll bar and the list.
	videoInfoWidget.SetNoAutoFree(true);

	videoScrollBar.SetSpritePath(GetSpritePath(), "info", "videoList", "scrollbar");
	videoScrollBar.Initialize(data);
	videoScrollBar.SetNoAutoFree(true);

	videoList.SetSpritePath(GetSpritePath(), "info", "videoList", "options");
	videoList.SetNumVisibleOptions(MAX_VIDEO_ITEMS);
	videoList.SetAllowWrapping(true);
	videoList.SetNoAutoFree(true);
	// The child count drives the loop, so the scroll bar, itself a child of the list, may only be
	// added afterwards. Added earlier it would count as one of the five and leave the list a
	// button short.
	while (videoList.NumChildren() < MAX_VIDEO_ITEMS) {
		// held here until its list owns it, so that a button half built when memory runs out is freed
		std::unique_ptr<kuMenuWidget_Button> button(new kuMenuWidget_Button());
		// NumChildren is read before this button is added, so it equals the button's own slot: 0
		// for the first, 4 for the fifth.
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PLAY_VIDEO, videoList.NumChildren());
		button->RegisterEventObserver(&videoInfoWidget);
		button->RegisterEventObserver(&videoScrollBar);
		button->Initialize(data);
		videoList.AddChild(button.get());
		// The list has the pointer now. Without the release both it and the unique_ptr would free
		// the button.
		button.release();
	}
	videoList.Initialize(data);
	videoList.AddChild(&videoScrollBar);

	AddChild(&videoList);
	AddChild(&videoInfoWidget);

	// Each scroll event has a start binding and a matching release binding. Without the release
	// the repeater would have nothing here to stop it when the key or stick comes up.
	static const struct {
		widgetEvent_t event;
		actionHandler_t kind;
	} bindings[] = {
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	};
	for (const auto& b : bindings) {
		// The target is the list, so scrolling moves its rows directly. The two tab events below
		// target the screen instead.
		AddEventAction(b.event).Set(new kuWidgetActionHandler(&videoList, b.kind, b.event));
	}
	AddEventAction(WIDGET_EVENT_TAB_NEXT)
	    .Set(new kuWidgetActionHandler(this, WIDGET_ACTION_EVENT_TAB_NEXT, WIDGET_EVENT_TAB_NEXT));
	AddEventAction(WIDGET_EVENT_TAB_PREV)
	    .Set(new kuWidgetActionHandler(this, WIDGET_ACTION_EVENT_TAB_PREV, WIDGET_EVENT_TAB_PREV));
	menuData = data;
}

// The rows are rebuilt on each showing, so videos picked up since the last one appear. With no
// local player the list is given no rows.
void kuMenuScreen_PDA_VideoDisks::ShowScreen(mainMenuTransition_t transition) {
	videoRows.Clear();
	if (const kuPlayer* player = kuMenuHandler_PDA::LocalPlayerOf(GetMenuData())) {
		for (int i = 0; i < player->inventory.videos.Num(); i++) {
			if (const kuDeclVideo* video = player->GetVideo(i)) {
				kuList<kuStr> row;
				row.Append(video->GetVideoName());
				videoRows.Append(row);
			}
		}
	}
	// The list gets its data before the base class shows the screen, so that the first drawing
	// already has the current names.
	videoList.SetListData(videoRows);
	kuMenuScreen::ShowScreen(transition);
}

void kuMenuScreen_PDA_VideoDisks::HideScreen(mainMenuTransition_t transition) {
	kuMenuScreen::HideScreen(transition);
}

// Reads the player's state afresh, so it has to run again after playback changes for the prompt
// and the picture to follow.
void kuMenuScreen_PDA_VideoDisks::Update() {
	kuMenuHandler* handler = GetMenuData();
	const kuPlayer* player = kuMenuHandler_PDA::LocalPlayerOf(handler);
	if (kuMenuWidget_CommandBar* bar = kuMenuHandler_PDA::ResetCommandBar(handler)) {
		if (player != nullptr && player->inventory.videos.Num() > 0) {
			kuMenuWidget_CommandBar::commandBarButton_t& play = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1);
			play.action.Set(WIDGET_ACTION_PRESS_FOCUSED);
			// On platform 2 the prompt keeps its action but gets no label.
			if (handler->GetPlatform() != 2) {
				play.label = player->GetVideoMaterial() != nullptr ? "#str_swf_stop" : "#str_swf_play";
			}
		}
	}
	if (player != nullptr) {
		// The view index is the row in the whole list, not the slot on screen, and is used
		// directly as the video's index in the inventory.
		if (const kuDeclVideo* video = player->GetVideo(videoList.GetViewIndex())) {
			kuSWF* movie = GetSWFObject();
			if (movie != nullptr && BindSprite(movie->GetRootObject())) {
				if (kuSWFSpriteInstance* image =
				        boundSprite->GetScriptObject()->GetNestedSprite("info", "details", "video", "img")) {
					// the cinematic in the preview's place while it plays
					image->SetMaterial(player->GetVideoMaterial() != nullptr ? player->GetVideoMaterial()
					                                                         : video->GetPreview());
				}
			}
		}
	}
	kuMenuScreen::Update();
}

// Acts on the selected video without being told a slot, unlike SelectedVideoToPlay. HandleAction
// calls Update after it to redraw the prompt.
void kuMenuScreen_PDA_VideoDisks::ToggleVideoDiskPlay() {
	kuPlayer* player = kuMenuHandler_PDA::LocalPlayerOf(GetMenuData());
	const kuDeclVideo* video = player != nullptr ? player->GetVideo(videoList.GetViewIndex()) : nullptr;
	if (video == nullptr) {
		return;
	}
	// The selected video is the one on record, so the press means stop. Clearing the record lets
	// the next press start it again.
	if (video == playingVideo) {
		player->EndVideoDisk();
		playingVideo = nullptr;
		return;
	}
	playingVideo = video;
	if (player->GetVideoMaterial() != nullptr) {
		// another video plays: this press stops it
		player->EndVideoDisk();
	} else {
		player->PlayVideoDisk(video);
	}
}

// Takes the slot of a visible button, 0 to 4, and adds the list's scroll offset to find the video.
// With an offset of 3, slot 2 is video 5.
void kuMenuScreen_PDA_VideoDisks::SelectedVideoToPlay(int index) {
	kuPlayer* player = kuMenuHandler_PDA::LocalPlayerOf(GetMenuData());
	if (player == nullptr) {
		return;
	}
	// Whatever plays is ended first, in both outcomes. The comparison with playingVideo below then
	// decides whether something new starts.
	player->EndVideoDisk();
	if (kuMenuHandler_PDA* pda = dynamic_cast<kuMenuHandler_PDA*>(GetMenuData())) {
		pda->SetVideoDiskPlaying(false);
	}
	// The view index counts through the whole list while the focus index counts visible slots, so
	// the two must be set together.
	videoList.SetViewIndex(videoList.GetViewOffset() + index);
	videoList.SetFocusIndex(index);
	const kuDeclVideo* video = player->GetVideo(videoList.GetViewOffset() + index);
	if (video == nullptr) {
		return;
	}
	// A different video is recorded and started. For the same one the playback has already ended
	// above, so only the record is cleared.
	if (video != playingVideo) {
		playingVideo = video;
		player->PlayVideoDisk(video);
	} else {
		playingVideo = nullptr;
	}
}

bool kuMenuScreen_PDA_VideoDisks::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                               bool forceHandled) {
	kuMenuHandler* handler = GetMenuData();
	// With no handler the action counts as handled. When another area of the PDA is active it is
	// refused instead, so that it can go elsewhere.
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != kuMenuHandler_PDA::PDA_AREA_VIDEO_DISKS) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		// The first parameter is the action to repeat and the second its argument. When they are
		// absent, action 0 and an empty variable stand in.
		case WIDGET_ACTION_START_REPEATER: {
			kuWidgetAction repeat;
			repeat.Set(static_cast<widgetAction_t>(parms.Num() > 0 ? parms[0].ToInteger() : 0),
			           parms.Num() > 1 ? parms[1] : kuSWFScriptVar());
			handler->StartWidgetActionRepeater(widget, repeat, event);
			return true;
		}
		case WIDGET_ACTION_STOP_REPEATER:
			handler->ClearWidgetActionRepeater();
			return true;
		case WIDGET_ACTION_PRESS_FOCUSED:
			ToggleVideoDiskPlay();
			Update();
			return true;
		case WIDGET_ACTION_GO_BACK:
			kuMenuHandler_PDA::CloseFromScreen(handler);
			return true;
		default:
			return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
	}
}
