/*
 * Fills the owner's card from the PDA at the stored row, taking name and location from the live
 * session and player for row 0. ObserveEvent first stores the PDA list's selected row, then
 * redraws either this card alone or, through the parent, the whole screen. Update reads only the
 * stored row, so it can be called at other times and shows the same PDA.
 */
#include "game/menus/MenuWidget_PDA_UserData.h"

#include "framework/decls/DeclPDA.h"
#include "game/Game_local.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_List.h"
#include "game/player/Player.h"
#include "game/world/Misc.h"
#include "kulib/LangDict.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "sys/Session.h"

void kuMenuWidget_PDA_UserData::Update() {
	kuSWF* movie = GetSWFObject();
	if (movie == nullptr || !BindSprite(movie->GetRootObject())) {
		return;
	}
	const kuPlayer* player = kuMenuHandler_PDA::LocalPlayerOf(GetMenuData());
	const kuDeclPDA* pda = kuMenuHandler_PDA::PdaAtRow(player, shownPdaRow);
	// With no PDA at the row, the card keeps its earlier texts.
	if (pda == nullptr) {
		return;
	}
	const bool own = shownPdaRow == 0;
	kuSWFScriptObject* object = boundSprite->GetScriptObject();
	if (kuSWFTextInstance* text = object->GetNestedText("txtName")) {
		text->ignoreColorEscapes = false;
		text->SetText(own ? (session != nullptr ? session->GetLocalUserName(0) : "") : pda->GetFullName());
	}
	if (kuSWFTextInstance* text = object->GetNestedText("txtLocHeading")) {
		text->SetText(kuLocalization::GetString(own ? "#str_02516" : "#str_02515"));
	}
	if (kuSWFTextInstance* text = object->GetNestedText("txtId")) {
		text->SetText(pda->GetID());
	}
	if (kuSWFTextInstance* text = object->GetNestedText("txtLocation")) {
		// The player's own location is looked up afresh at each update from the eye position, with
		// a stock text where no location entity covers that point. Another owner shows the fixed
		// post from the PDA.
		if (own) {
			const kuLocationEntity* location = gameLocal.LocationForPoint(player->GetEyePosition());
			text->SetText(location != nullptr ? location->GetLocation() : kuLocalization::GetString("#str_02911"));
		} else {
			text->SetText(pda->GetPost());
		}
	}
	if (kuSWFTextInstance* text = object->GetNestedText("txtRank")) {
		text->SetText(pda->GetTitle());
	}
	if (kuSWFTextInstance* text = object->GetNestedText("txtClearance")) {
		// An empty clearance gets a stock text, so the field is not left blank.
		const char* security = pda->GetSecurity();
		text->SetText(security[0] != '\0' ? security : kuLocalization::GetString("#str_00066"));
	}
}

void kuMenuWidget_PDA_UserData::ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) {
	if (dynamic_cast<const kuMenuWidget_Button*>(&widget) == nullptr) {
		return;
	}
	// Buttons that are not in a list have no row to give and are ignored.
	const kuMenuWidget_List* list = dynamic_cast<const kuMenuWidget_List*>(widget.GetParent());
	if (list == nullptr) {
		return;
	}
	switch (event.type) {
		case WIDGET_EVENT_ROLL_OVER:
		case WIDGET_EVENT_ROLL_OUT:
			// the selection, not the row under the pointer
			shownPdaRow = list->GetViewIndex();
			// Rolling over a row redraws this card alone; the rest of the screen is left for a
			// change of focus.
			Update();
			break;
		case WIDGET_EVENT_FOCUS_ON: {
			shownPdaRow = list->GetViewIndex();
			kuMenuHandler* handler = GetMenuData();
			// The row is already stored, so the parent's update can draw from it. On another
			// screen, or with no parent or handler, the card redraws itself.
			if (parent != nullptr && handler != nullptr &&
			    handler->ActiveScreen() == kuMenuHandler_PDA::PDA_AREA_USER_DATA) {
				// the screen rewrites all three panels and its prompts
				parent->Update();
			} else {
				Update();
			}
			break;
		}
		default:
			break;
	}
}
