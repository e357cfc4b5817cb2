/*
 * Shows the name and information of the video at the stored row, and swaps the preview picture
 * when the video list's focus moves. ObserveEvent stores the row, ends the video playing, sets the
 * picture and then has the parent screen update. Update writes the texts only.
 */
#include "game/menus/MenuWidget_PDA_VideoInfo.h"

#include "framework/decls/DeclPDA.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/menus/MenuScreen_PDA_VideoDisks.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_List.h"
#include "game/player/Player.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"

void kuMenuWidget_PDA_VideoInfo::Update() {
	kuSWF* movie = GetSWFObject();
	if (movie == nullptr || !BindSprite(movie->GetRootObject())) {
		return;
	}
	const kuPlayer* player = kuMenuHandler_PDA::LocalPlayerOf(GetMenuData());
	if (player == nullptr) {
		return;
	}
	kuSWFScriptObject* object = boundSprite->GetScriptObject();
	kuSWFTextInstance* name = object->GetNestedText("txtName");
	kuSWFTextInstance* info = object->GetNestedText("txtInfo");
	// An empty collection clears both texts, while a row that finds no video, further down, leaves
	// them as they were.
	if (player->inventory.videos.Num() == 0) {
		for (kuSWFTextInstance* text : {name, info}) {
			if (text != nullptr) {
				text->SetText("");
			}
		}
		return;
	}
	const kuDeclVideo* video = player->GetVideo(shownVideoRow);
	if (video == nullptr) {
		return;
	}
	if (name != nullptr) {
		name->SetText(video->GetVideoName());
	}
	if (info != nullptr) {
		info->SetText(video->GetInfo());
	}
}

void kuMenuWidget_PDA_VideoInfo::ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) {
	if (event.type != WIDGET_EVENT_FOCUS_ON || dynamic_cast<const kuMenuWidget_Button*>(&widget) == nullptr) {
		return;
	}
	const kuMenuWidget_List* list = dynamic_cast<const kuMenuWidget_List*>(widget.GetParent());
	if (list == nullptr) {
		return;
	}
	shownVideoRow = list->GetViewIndex();
	if (kuPlayer* player = kuMenuHandler_PDA::LocalPlayerOf(GetMenuData())) {
		// moving the selection stops any video
		player->EndVideoDisk();
		// The preview is set here and not in Update, so a plain update leaves the picture alone. A
		// row without a video keeps the last one.
		const kuDeclVideo* video = player->GetVideo(shownVideoRow);
		kuSWF* movie = GetSWFObject();
		if (video != nullptr && movie != nullptr && BindSprite(movie->GetRootObject())) {
			if (kuSWFSpriteInstance* image = boundSprite->GetScriptObject()->GetNestedSprite("video", "img")) {
				image->SetMaterial(video->GetPreview());
			}
		}
	}
	// This widget does not call its own Update here; under any other kind of parent the texts wait
	// until Update is next called.
	if (kuMenuScreen_PDA_VideoDisks* screen = dynamic_cast<kuMenuScreen_PDA_VideoDisks*>(parent)) {
		screen->Update();
	}
}
