/*
 * Draws lists of rows and bars of tabs by pairing child widgets with the movie's slots. Each
 * Update binds the list's sprite, then slot by slot binds a child, lets PrepareListElement hand it
 * its data and calls the child's own Update to draw it. The scrolling lists reach their rows
 * through viewOffset; the two bars keep a running x position instead, so their tabs must be
 * prepared in order, after Update has reset it. Tabs write and measure their text through
 * kuMenuBarLabel, which leaves an unchanged label alone.
 */
#include "game/menus/MenuWidget_DynamicList.h"

#include "kulib/CVar.h"
#include "kulib/LangDict.h"
#include "kulib/Lib.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"

// ---- dynamic list

int kuMenuWidget_DynamicList::GetTotalNumberOfOptions() const {
	// With countChildren set, each child counts as an option whatever rows are held, so Update
	// clears no child for lack of a row.
	return countChildren ? children.Num() : listItemInfo.Num();
}

void kuMenuWidget_DynamicList::SetListData(kuList<kuList<kuStr>>& rows) {
	// written over the rows held, each in the room it has or as much as it needs: the PDA's lists are given their
	// rows again on every update, and a row copied whole took its source's room, sixteen texts for a row of one
	listItemInfo.SetNum(rows.Num());
	for (int i = 0; i < rows.Num(); i++) {
		const kuList<kuStr>& from = rows[i];
		kuList<kuStr>& row = listItemInfo[i];
		row.SetNum(from.Num());
		for (int j = 0; j < from.Num(); j++) {
			row[j] = from[j];
		}
	}
}

bool kuMenuWidget_DynamicList::PrepareListElement(kuMenuWidget& widget, int optionIndex) {
	// Scoreboard rows carry their own values, so they are shown without being given a row from
	// here.
	if (dynamic_cast<kuMenuWidget_ScoreboardButton*>(&widget) != nullptr) {
		return true;
	}
	if (listItemInfo.Num() == 0) {
		return true;  // the buttons keep what their owner gave them
	}
	// an offset the owner or a drag set may lie on either side of the rows
	if (optionIndex < 0 || optionIndex >= listItemInfo.Num()) {
		return false;
	}
	kuMenuWidget_Button* button = dynamic_cast<kuMenuWidget_Button*>(&widget);
	if (button == nullptr) {
		return false;
	}
	button->SetTooltipLabels(tooltipLabels);
	button->SetValues(listItemInfo[optionIndex]);
	// The result decides visibility: Update hides the child on false, so a row without texts shows
	// as a gap.
	return listItemInfo[optionIndex].Num() > 0;
}

void kuMenuWidget_DynamicList::Update() {
	if (!BindListSprite()) {
		return;
	}
	const int numOptions = GetTotalNumberOfOptions();
	for (int i = 0; i < numVisibleOptions; i++) {
		if (i >= children.Num() || children[i] == nullptr) {
			// Children's updates have run since the sprite was bound, so it is not taken for
			// granted here, and it is bound again before the indicators are drawn.
			if (boundSprite == nullptr) {
				return;
			}
			if (kuSWFSpriteInstance* slot = boundSprite->GetScriptObject()->GetSprite(va("item%d", i))) {
				slot->SetVisible(false);
			}
			continue;
		}
		kuMenuWidget* child = children[i];
		if (!BindSlot(*child, va("item%d", i))) {
			continue;
		}
		// This compares the slot, not the row: with 3 rows and 5 slots, slots 3 and 4 lose their
		// sprites. Running past the end by scrolling is caught below instead: with 10 rows and
		// viewOffset 8, slot 2 asks for row 10, PrepareListElement refuses it and the slot is
		// hidden.
		if (i >= numOptions) {
			child->ClearSprite();
			continue;
		}
		const bool ok = PrepareListElement(*child, viewOffset + i);
		child->Update();
		// The state is set last, after the child has drawn itself, so a refused row ends up hidden
		// whatever its Update did.
		child->SetState(!ok ? WIDGET_STATE_HIDDEN : i == focusIndex ? WIDGET_STATE_SELECTING : WIDGET_STATE_NORMAL);
	}
	if (BindListSprite()) {
		UpdateIndicators(numOptions);
	}
}

void kuMenuWidget_DynamicList::Recalculate() {
	kuSWF* movie = GetSWFObject();
	if (movie == nullptr) {
		return;
	}
	for (int i = 0; i < children.Num(); i++) {
		kuMenuWidget* child = children[i];
		if (child == nullptr) {
			continue;
		}
		// Goes over all children, not just the visible slots, and returns each bound one to its
		// normal state at frame 1. No row data is written; that waits for Update.
		child->SetSpritePath(GetSpritePath(), "info", "list", va("item%d", i));
		if (child->BindSprite(movie->GetRootObject())) {
			child->SetState(WIDGET_STATE_NORMAL);
			if (kuSWFSpriteInstance* sprite = child->GetSprite()) {
				sprite->StopFrame(1);
			}
		}
	}
}

// ---- scoreboard list

void kuMenuWidget_ScoreboardList::Update() {
	if (!BindListSprite()) {
		return;
	}
	for (int i = 0; i < numVisibleOptions && i < children.Num(); i++) {
		kuMenuWidget* child = children[i];
		if (child == nullptr || !BindSlot(*child, va("item%d", i))) {
			continue;
		}
		PrepareListElement(*child, viewOffset + i);
		const widgetState_t state = child->GetState();
		// The state is set only when it has to change, so a focused row that is already selecting
		// or selected is not sent back to selecting on each update. Here it is set before the
		// child draws, unlike in the dynamic list.
		if (i == focusIndex) {
			if (state != WIDGET_STATE_SELECTING && state != WIDGET_STATE_SELECTED) {
				child->SetState(WIDGET_STATE_SELECTING);
			}
		} else if (state != WIDGET_STATE_NORMAL) {
			child->SetState(WIDGET_STATE_NORMAL);
		}
		child->Update();
	}
}

namespace {

// Write sets these values and Holds compares against them; if the two used different ones, every
// label would be rewritten on each update.
constexpr float BAR_STROKE_STRENGTH = 0.7f;
constexpr float BAR_STROKE_WEIGHT = 1.25f;

// Press and release on the label, roll-over and roll-out on the hit box (else the label).
void WireBarButton(kuMenuWidget* button, kuSWFSpriteInstance* sprite) {
	kuSWFScriptObject* object = sprite->GetScriptObject();
	kuSWFScriptObject* label = object->GetObject("txtVal");
	// Without a label the button gets no callbacks at all, not even on its hit box.
	if (label == nullptr) {
		return;
	}
	button->SetEventCall(*label, "onPress", WIDGET_EVENT_PRESS);
	button->SetEventCall(*label, "onRelease", WIDGET_EVENT_RELEASE);
	kuSWFScriptObject* hitBox = object->GetObject("hitBox");
	if (hitBox == nullptr) {
		hitBox = label;
	}
	button->SetEventCall(*hitBox, "onRollOver", WIDGET_EVENT_ROLL_OVER);
	button->SetEventCall(*hitBox, "onRollOut", WIDGET_EVENT_ROLL_OUT);
}

// The sprite "bar" under a child of the button, moved to the middle of the label and stretched over it.
void FitBar(kuSWFScriptObject* object, const char* name, float width, float fullWidth) {
	if (kuSWFSpriteInstance* bar = object->GetNestedSprite(name, "bar")) {
		// A label 150 wide against a full width of 300 puts the bar at x 75 and scales it to 50
		// percent.
		bar->SetXPos(0.5f * width);
		bar->SetScale(width / fullWidth * 100.0f, 100.0f);
	}
}

}  // namespace

// Measure notes this value and Holds compares it, so changing the cvar makes the labels be written
// and measured afresh.
extern kuCVar swf_textStrokeSizeGlyphSpacer;

// ---- a bar button's label

bool kuMenuBarLabel::Holds(const kuSWFTextInstance& text, const kuStr& label) const {
	// a text bound to a variable measures what the variable holds, each time
	if (&text != measured || text.editText != definition || !text.lengthCalculated || text.textLength != width ||
	    text.variable.Length() > 0) {
		return false;
	}
	if (!text.stroke || text.strokeStrength != BAR_STROKE_STRENGTH || text.strokeWeight != BAR_STROKE_WEIGHT ||
	    text.GetText() != label) {
		return false;
	}
	// The label may be the same while its translation is not, so the looked-up string is compared
	// too.
	return swf_textStrokeSizeGlyphSpacer.GetFloat() == spacer && shown == kuLocalization::GetString(label.c_str());
}

// Returns the text whether or not it had to be written, and null only when the sprite has no
// "txtVal". Call Measure after it, so that what Holds compares against belongs to the new text.
kuSWFTextInstance* kuMenuBarLabel::Write(kuSWFSpriteInstance* sprite, const kuStr& label) {
	kuSWFTextInstance* text = sprite->GetScriptObject()->GetText("txtVal");
	if (text != nullptr && !Holds(*text, label)) {
		text->SetStrokeInfo(true, BAR_STROKE_STRENGTH, BAR_STROKE_WEIGHT);
		text->SetText(label.c_str());
	}
	return text;
}

float kuMenuBarLabel::Measure(kuSWFTextInstance& text) {
	const float length = text.GetTextLength();
	measured = &text;
	definition = text.editText;
	shown = kuLocalization::GetString(text.GetText().c_str());
	spacer = swf_textStrokeSizeGlyphSpacer.GetFloat();
	// Read after GetTextLength, because Holds compares against this field of the text and not
	// against the returned length.
	width = text.textLength;
	return length;
}

// ---- menu bar

void kuMenuWidget_MenuBar::SetListHeadings(kuList<kuStr>& list) {
	headings.Clear();
	for (int i = 0; i < list.Num(); i++) {
		headings.Append(list[i]);
	}
}

bool kuMenuWidget_MenuBar::PrepareListElement(kuMenuWidget& widget, int optionIndex) {
	kuMenuWidget_MenuButton* button = dynamic_cast<kuMenuWidget_MenuButton*>(&widget);
	if (optionIndex >= numVisibleOptions || button == nullptr || button->GetSprite() == nullptr) {
		return false;
	}
	// A slot without a heading gets an empty label, which makes the button hide itself in its own
	// Update. It still counts as prepared.
	if (optionIndex < 0 || optionIndex >= headings.Num()) {
		button->SetLabel("");
		return true;
	}
	button->SetLabel(headings[optionIndex].c_str());
	if (kuSWFTextInstance* text = button->BarLabel().Write(button->GetSprite(), headings[optionIndex])) {
		const float width = button->BarLabel().Measure(*text);
		button->SetPosition(nextXPos);
		// With widths 100 and 80 and a spacing of 20, the tabs stand at 0 and 120. Update adds the
		// gaps to totalWidth itself, giving 200, so no gap trails the last tab there.
		totalWidth += width;
		nextXPos += buttonSpacing + width;
	}
	return true;
}

void kuMenuWidget_MenuBar::Update() {
	if (!BindListSprite()) {
		return;
	}
	totalWidth = 0.0f;
	nextXPos = 0.0f;
	// Stops at the first null child, so children after a hole are not drawn.
	for (int i = 0; i < numVisibleOptions && i < children.Num() && children[i] != nullptr; i++) {
		if (i > 0) {
			totalWidth += buttonSpacing;
		}
		kuMenuWidget* child = children[i];
		if (BindSlot(*child, va("btn%d", i))) {
			PrepareListElement(*child, i);
			child->Update();
		}
	}
	if (!BindListSprite()) {
		return;
	}
	// Centres the bar on x 640: a totalWidth of 200 puts its left edge at 540. This has to wait
	// until all tabs are measured.
	boundSprite->SetXPos(640.0f - 0.5f * totalWidth);
	if (kuSWFSpriteInstance* backing = boundSprite->GetScriptObject()->GetSprite("backing")) {
		kuMenuHandler* handler = GetMenuData();
		// The backing also shows when there is no handler to ask.
		if (handler != nullptr && handler->GetPlatform(false) != 2) {
			backing->SetVisible(false);  // pad prompts replace the backing
		} else {
			backing->SetVisible(true);
			backing->SetXPos(0.5f * totalWidth);
		}
	}
}

void kuMenuWidget_MenuButton::Update() {
	// The button doesn't bind its sprite here; the bar's Update has done so through BindSlot just
	// before.
	if (boundSprite == nullptr) {
		return;
	}
	if (label.Length() == 0) {
		boundSprite->SetVisible(false);
		return;
	}
	boundSprite->SetVisible(true);
	kuSWFSpriteInstance* sprite = boundSprite;
	// The bar has already written and measured this label during the same update, so Write
	// normally finds it unchanged.
	if (kuSWFTextInstance* text = barLabel.Write(sprite, label)) {
		const float width = barLabel.Measure(*text);
		kuSWFScriptObject* object = sprite->GetScriptObject();
		// Each part is scaled against its own full width: a label 150 wide scales "sel" to 50
		// percent, "hover" to about 43 and the hit box to about 64.
		FitBar(object, "sel", width, 300.0f);
		FitBar(object, "hover", width, 352.0f);
		if (kuSWFSpriteInstance* hitBox = object->GetSprite("hitBox")) {
			hitBox->SetScale(width / 235.0f * 100.0f, 100.0f);
		}
	}
	sprite->SetXPos(xPosition);
	WireBarButton(this, sprite);
}

// ---- nav bar

void kuMenuWidget_NavBar::SetListHeadings(kuList<kuStr>& list) {
	headings.Clear();
	for (int i = 0; i < list.Num(); i++) {
		headings.Append(list[i]);
	}
}

bool kuMenuWidget_NavBar::PrepareListElement(kuMenuWidget& widget, int optionIndex) {
	kuMenuWidget_NavButton* button = dynamic_cast<kuMenuWidget_NavButton*>(&widget);
	// A tab refused here keeps the empty label Update gave it, and so hides itself when drawn.
	if (optionIndex < 0 || optionIndex >= numVisibleOptions || optionIndex >= headings.Num() || button == nullptr ||
	    button->GetSprite() == nullptr) {
		return false;
	}
	button->SetLabel(headings[optionIndex].c_str());
	kuSWFTextInstance* text = button->BarLabel().Write(button->GetSprite(), headings[optionIndex]);
	if (text == nullptr) {
		return true;
	}
	const float width = button->BarLabel().Measure(*text);
	// currentXPos is where the next tab's left edge goes. From 0, with spacingLeft 10 and left
	// tabs 60 and 40 wide, the tabs are placed at 60 and 110 and the focused one starts at 120. If
	// that is 50 wide and spacingFocused is 30, the first right tab starts at 200.
	if (optionIndex < focusIndex) {
		currentXPos += width;
		button->SetNavIndex(optionIndex, kuMenuWidget_NavButton::NAV_WIDGET_LEFT);
		button->SetPosition(currentXPos);  // a left tab is placed by its right edge
		currentXPos += spacingLeft;
		return true;
	}
	const bool focused = optionIndex == focusIndex;
	button->GetSprite()->SetXPos(currentXPos);
	button->SetNavIndex(
	    optionIndex, focused ? kuMenuWidget_NavButton::NAV_WIDGET_SELECTED : kuMenuWidget_NavButton::NAV_WIDGET_RIGHT);
	button->SetPosition(currentXPos);
	currentXPos += width + (focused ? spacingFocused : spacingRight);
	return true;
}

void kuMenuWidget_NavBar::Update() {
	if (!BindListSprite()) {
		return;
	}
	currentXPos = initialXPos;
	kuSWFScriptObject* object = boundSprite->GetScriptObject();
	// The focused tab uses the sprite "option", so each side needs at most one slot fewer than
	// there are tabs. All are hidden first, since a change of focus moves tabs from one side to
	// the other.
	for (int k = 0; k < numVisibleOptions - 1; k++) {
		for (const char* format : {"optionRight%d", "optionLeft%d"}) {
			if (kuSWFSpriteInstance* slot = object->GetSprite(va(format, k))) {
				slot->SetVisible(false);
			}
		}
	}
	for (int i = 0; i < children.Num(); i++) {
		if (kuMenuWidget_NavButton* button = dynamic_cast<kuMenuWidget_NavButton*>(children[i])) {
			button->SetLabel("");
		}
	}
	int right = 0;
	for (int i = 0; i < numVisibleOptions; i++) {
		int childIndex = 0;
		kuStr slotName;
		if (i < focusIndex) {
			childIndex = i;
			slotName = va("optionLeft%d", i);
		} else if (i == focusIndex) {
			// Children are laid out as left tabs, right tabs, then the focused one. With 4 visible
			// tabs and 7 children, 0 to 2 are left, 3 to 5 right and 6 focused. With focusIndex 1,
			// tab 0 uses child 0, tab 1 child 6, and tabs 2 and 3 use children 4 and 5 in
			// optionRight0 and optionRight1.
			childIndex = children.Num() - 1;
			slotName = "option";
		} else {
			childIndex = numVisibleOptions + i - 2;
			slotName = va("optionRight%d", right++);
		}
		// a movie or owner with fewer tabs than slots leaves the rest empty
		if (childIndex < 0 || childIndex >= children.Num() || children[childIndex] == nullptr) {
			continue;
		}
		kuMenuWidget* child = children[childIndex];
		if (BindSlot(*child, slotName.c_str())) {
			PrepareListElement(*child, i);
			child->Update();
		}
	}
}

void kuMenuWidget_NavButton::Update() {
	if (boundSprite == nullptr) {
		return;
	}
	if (label.Length() == 0) {
		boundSprite->SetVisible(false);
		return;
	}
	boundSprite->SetVisible(true);
	kuSWFSpriteInstance* sprite = boundSprite;
	kuSWFTextInstance* text = barLabel.Write(sprite, label);
	sprite->SetXPos(xPosition);
	// Only the selected tab has its backing moved to follow the length of its label.
	if (navState == NAV_WIDGET_SELECTED && text != nullptr) {
		if (kuSWFSpriteInstance* backing = sprite->GetScriptObject()->GetSprite("backing")) {
			backing->SetXPos(53.0f + barLabel.Measure(*text));
		}
	}
	WireBarButton(this, sprite);
}

bool kuMenuWidget_NavButton::ExecuteEvent(const kuWidgetEvent& event) {
	bool handled = false;
	if (widgetState != WIDGET_STATE_DISABLED) {
		if (event.type == WIDGET_EVENT_PRESS) {
			handled = true;
		} else if (event.type == WIDGET_EVENT_ROLL_OVER) {
			if (kuMenuHandler* handler = GetMenuData()) {
				handler->PlaySoundA(MENU_SOUND_ROLL_OVER, -1);
			}
			handled = true;
		}
	}
	// The base class receives the event in every case, even when disabled, but its result is
	// dropped: only a press or roll-over on an enabled tab is reported as handled.
	kuMenuWidget::ExecuteEvent(event);
	return handled;
}
