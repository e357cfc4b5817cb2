#include "game/menus/MenuWidget_PDA_AudioFiles.h"

#include <memory>

#include "framework/decls/DeclPDA.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/player/Player.h"
#include "kulib/LangDict.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"

kuMenuWidget_DynamicList* kuMenuWidget_PDA_AudioFiles::AudioList() const {
	return children.Num() > 0 ? dynamic_cast<kuMenuWidget_DynamicList*>(children[0]) : nullptr;
}

void kuMenuWidget_PDA_AudioFiles::Initialize(kuMenuHandler* data) {
	// held here until the widget owns it, so that a list half built when memory runs out is freed
	std::unique_ptr<kuMenuWidget_DynamicList> list(new kuMenuWidget_DynamicList());
	list->SetSpritePath(GetSpritePath(), "info", "options");
	list->SetNumVisibleOptions(MAX_AUDIO_ITEMS);
	list->SetAllowWrapping(true);
	while (list->NumChildren() < MAX_AUDIO_ITEMS) {
		std::unique_ptr<kuMenuWidget_Button> button(new kuMenuWidget_Button());
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PLAY_AUDIO_LOG, list->NumChildren());
		button->Initialize(data);
		list->AddChild(button.get());
		button.release();
	}
	list->Initialize(data);
	AddChild(list.get());
	list.release();
}

void kuMenuWidget_PDA_AudioFiles::Update() {
	kuSWF* movie = GetSWFObject();
	if (movie == nullptr || !BindSprite(movie->GetRootObject())) {
		return;
	}
	const kuDeclPDA* pda = kuMenuHandler_PDA::PdaAtRow(kuMenuHandler_PDA::LocalPlayerOf(GetMenuData()), shownPdaRow);
	kuSWFScriptObject* info = pda != nullptr ? boundSprite->GetScriptObject()->GetObject("info") : nullptr;
	if (info == nullptr) {
		return;
	}
	if (kuSWFTextInstance* owner = info->GetNestedText("txtOwner")) {
		kuStr line = kuLocalization::GetString("#str_04203");
		line += ": ";
		line += pda->GetFullName();
		owner->SetText(line.c_str());
	}
	kuMenuWidget_DynamicList* list = AudioList();
	if (list == nullptr) {
		return;
	}
	// the rows written over the last update's in their room, one text each
	const int n = pda->GetNumAudios();
	audioRows.SetNum(n > 0 ? n : 1);
	if (n > 0) {
		list->GetChildByIndex(0).SetState(WIDGET_STATE_NORMAL);
		for (int i = 0; i < n; i++) {
			const kuDeclAudio* audio = pda->GetAudioByIndex(i);
			audioRows[i].SetNum(1);
			audioRows[i][0] = audio != nullptr ? audio->GetAudioName() : "";
		}
	} else {
		audioRows[0].SetNum(1);
		audioRows[0][0] = kuLocalization::GetString("#str_04168");
	}
	list->SetListData(audioRows);
	if (list->BindSprite(movie->GetRootObject())) {
		list->Update();
	}
	if (n == 0) {
		// after the list's update, which gives each shown row its focus state
		list->GetChildByIndex(0).SetState(WIDGET_STATE_DISABLED);
	}
}

void kuMenuWidget_PDA_AudioFiles::ResetAudioList() {
	if (kuMenuWidget_DynamicList* list = AudioList()) {
		list->SetFocusIndex(0);
		list->SetViewIndex(0);
		// the window back at the top too: else the focused first button would show a later log than the one
		// the play prompt plays
		list->SetViewOffset(0);
	}
}

void kuMenuWidget_PDA_AudioFiles::ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) {
	if (dynamic_cast<const kuMenuWidget_Button*>(&widget) == nullptr) {
		return;
	}
	const kuMenuWidget_List* pdaList = dynamic_cast<const kuMenuWidget_List*>(widget.GetParent());
	if (pdaList == nullptr) {
		return;
	}
	if (event.type == WIDGET_EVENT_FOCUS_ON) {
		const int row = pdaList->GetViewIndex();
		kuSWF* movie = GetSWFObject();
		if (movie != nullptr && BindSprite(movie->GetRootObject())) {
			if (row == 0) {
				boundSprite->PlayFrame("rollOff");
			} else if (shownPdaRow != 0 && boundSprite->currentFrame > 2) {
				// from another PDA: only a panel that has left its idle pose rolls on again
				if (boundSprite->FindFrame("idle") < boundSprite->currentFrame) {
					boundSprite->PlayFrame("rollOn");
				}
			} else {
				boundSprite->PlayFrame("rollOn");
			}
		}
		shownPdaRow = row;
		Update();
		ResetAudioList();
	} else if (event.type == WIDGET_EVENT_FOCUS_OFF) {
		ResetAudioList();
		Update();
	}
}
