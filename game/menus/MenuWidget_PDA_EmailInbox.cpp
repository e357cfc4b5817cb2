/*
 * Builds the inbox's list, row buttons and scroll bar once, then fills them for whichever PDA row
 * was last focused. ObserveEvent takes that row from the PDA list, Update copies the PDA's e-mails
 * into emailRows and hands them to the list, and ResetEmailList brings the list back to its top.
 * Without Initialize there is no list, and Update then writes the owner line only.
 */
#include "game/menus/MenuWidget_PDA_EmailInbox.h"

#include <memory>

#include "framework/decls/DeclPDA.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_ScrollBar.h"
#include "game/player/Player.h"
#include "kulib/LangDict.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "sys/Session.h"

void kuMenuWidget_PDA_EmailInbox::Initialize(kuMenuHandler* data) {
	kuMenuWidget::Initialize(data);
	// each piece is held here until its parent owns it, so that one half built when memory runs out is freed
	std::unique_ptr<kuMenuWidget_ScrollBar> scrollBar(new kuMenuWidget_ScrollBar());
	// the rows observe it: their releases must not free it while it is held here
	scrollBar->SetNoAutoFree(true);
	scrollBar->SetSpritePath(GetSpritePath(), "info", "scrollbar");
	scrollBar->Initialize(data);

	std::unique_ptr<kuMenuWidget_DynamicList> list(new kuMenuWidget_DynamicList());
	list->SetSpritePath(GetSpritePath(), "info", "options");
	list->SetNumVisibleOptions(MAX_EMAIL_ITEMS);
	list->SetAllowWrapping(true);
	while (list->NumChildren() < MAX_EMAIL_ITEMS) {
		std::unique_ptr<kuMenuWidget_Button> button(new kuMenuWidget_Button());
		// The count is read before this button is added, so it is the button's own row: 0 for the
		// first, 6 for the seventh.
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_SELECT_EMAIL, list->NumChildren());
		button->AddEventAction(WIDGET_EVENT_FOCUS_ON).Set(WIDGET_ACTION_EMAIL_REFRESH);
		button->Initialize(data);
		button->RegisterEventObserver(scrollBar.get());
		list->AddChild(button.get());
		button.release();
	}
	list->Initialize(data);
	// Added after the loop, so that the loop's child count takes in buttons only.
	list->AddChild(scrollBar.get());
	scrollBar->SetNoAutoFree(false);
	scrollBar.release();
	AddChild(list.get());
	emailList = list.release();
}

void kuMenuWidget_PDA_EmailInbox::Update() {
	kuSWF* movie = GetSWFObject();
	if (movie == nullptr || !BindSprite(movie->GetRootObject())) {
		return;
	}
	const kuDeclPDA* pda = kuMenuHandler_PDA::PdaAtRow(kuMenuHandler_PDA::LocalPlayerOf(GetMenuData()), shownPdaRow);
	// A missing PDA and a missing info object both leave the panel as it was; past the test below,
	// pda is not null.
	kuSWFScriptObject* info = pda != nullptr ? boundSprite->GetScriptObject()->GetObject("info") : nullptr;
	if (info == nullptr) {
		return;
	}
	if (kuSWFTextInstance* owner = info->GetNestedText("heading", "txtOwner")) {
		kuStr line;
		// Row 0 is the player's own PDA, so the heading names the local user, or ends after the
		// colon when there is no session.
		if (shownPdaRow == 0) {
			line = kuLocalization::GetString("#str_01474");
			line += ": ";
			line += session != nullptr ? session->GetLocalUserName(0) : "";
		} else {
			line = pda->GetFullName();
		}
		owner->ignoreColorEscapes = false;
		owner->SetText(line.c_str());
	}
	if (emailList == nullptr) {
		return;
	}
	// the rows written over the last update's in their room: sender, subject and date, or none for a lost e-mail
	emailRows.SetNum(pda->GetNumEmails());
	// A lost e-mail keeps its place as an empty row, so row i stays e-mail i of the PDA.
	for (int i = 0; i < pda->GetNumEmails(); i++) {
		kuList<kuStr>& row = emailRows[i];
		const kuDeclEmail* email = pda->GetEmailByIndex(i);
		row.SetNum(email != nullptr ? 3 : 0);
		if (email != nullptr) {
			row[0] = email->GetFrom();
			row[1] = email->GetSubject();
			row[2] = email->GetDate();
		}
	}
	emailList->SetListData(emailRows);
	emailList->BindSprite(movie->GetRootObject());
	emailList->Update();
}

void kuMenuWidget_PDA_EmailInbox::ResetEmailList() {
	if (emailList != nullptr) {
		emailList->SetFocusIndex(0);
		emailList->SetViewIndex(0);
		emailList->SetViewOffset(0);
	}
}

void kuMenuWidget_PDA_EmailInbox::ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) {
	if (dynamic_cast<const kuMenuWidget_Button*>(&widget) == nullptr || widget.GetParent() == nullptr) {
		return;
	}
	if (event.type == WIDGET_EVENT_FOCUS_ON) {
		const kuMenuWidget_DynamicList* pdaList = dynamic_cast<const kuMenuWidget_DynamicList*>(widget.GetParent());
		if (pdaList == nullptr) {
			return;
		}
		const int oldRow = shownPdaRow;
		shownPdaRow = pdaList->GetViewIndex();
		Update();
		// Only another PDA sends the list to its top; focus coming back to the same row keeps the
		// place. It follows Update, so the list already holds the new PDA's rows.
		if (shownPdaRow != oldRow) {
			ResetEmailList();
		}
	} else if (event.type == WIDGET_EVENT_FOCUS_OFF) {
		// The row is kept when focus leaves, so the same PDA stays shown, now from its first
		// e-mail.
		Update();
		ResetEmailList();
	}
}
