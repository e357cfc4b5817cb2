/*
 * Shows a window of options in a fixed set of slot sprites and moves that window and the focus.
 * viewOffset is the option at the window's top and viewIndex the focused option, so their
 * difference is the focused child's index. Scroll actions reach Scroll or ScrollOffset, which ask
 * a position rule for the new pair, redraw if the window moved and then move the focus. The
 * browser and lobby lists replace the redraw with their own, which fills slots from the top and
 * hides those without a named entry.
 */
#include "game/menus/MenuWidget_List.h"

#include "game/menus/MenuWidget_Button.h"
#include "kulib/Lib.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"

namespace {

// Steps come from actions the movie or an owner fills: their sums stay far from the int range's ends.
int ClampStep(long long value) {
	constexpr long long LIMIT = 1 << 29;
	return static_cast<int>(value < -LIMIT ? -LIMIT : value > LIMIT ? LIMIT : value);
}

}  // namespace

// ---- scrolling list

bool kuMenuWidget_List::BindListSprite() {
	kuSWF* movie = GetSWFObject();
	return movie != nullptr && BindSprite(movie->GetRootObject());
}

// The path is set on every call because a child's slot can change between updates, as when the
// base list has fewer options than slots.
bool kuMenuWidget_List::BindSlot(kuMenuWidget& child, const char* slotName) {
	kuSWF* movie = GetSWFObject();
	if (movie == nullptr) {
		return false;
	}
	child.SetSpritePath(GetSpritePath(), slotName);
	return child.BindSprite(movie->GetRootObject());
}

void kuMenuWidget_List::UpdateIndicators(int numOptions) {
	if (boundSprite == nullptr) {
		return;
	}
	kuSWFScriptObject* object = boundSprite->GetScriptObject();
	if (kuSWFSpriteInstance* up = object->GetSprite("upIndicator")) {
		up->SetVisible(viewOffset > 0);
	}
	if (kuSWFSpriteInstance* down = object->GetSprite("downIndicator")) {
		// With 10 options and 4 slots, offset 5 still shows the indicator (9 < 10) and offset 6
		// hides it.
		down->SetVisible(viewOffset + numVisibleOptions < numOptions);
	}
}

void kuMenuWidget_List::Update() {
	if (!BindListSprite()) {
		return;
	}
	const int numOptions = GetTotalNumberOfOptions();
	const int shown = numOptions < numVisibleOptions ? numOptions : numVisibleOptions;
	for (int i = 0; i < numVisibleOptions; i++) {
		// fewer options than slots: the children fill the last slots
		if (i < children.Num() && children[i] != nullptr &&
		    BindSlot(*children[i], va("item%d", numVisibleOptions - shown + i))) {
			kuMenuWidget* child = children[i];
			PrepareListElement(*child, viewOffset + i);
			child->Update();
			continue;
		}
		if (boundSprite == nullptr) {
			return;  // a child's update tore the list's binding down
		}
		if (kuSWFSpriteInstance* slot = boundSprite->GetScriptObject()->GetSprite(va("item%d", i - numOptions))) {
			slot->SetVisible(false);
		}
	}
	UpdateIndicators(numOptions);
}

// Moves the focus by indexDelta and shifts the window only as far as needed to keep it in view:
// with 4 slots, going from index 3 at offset 0 to index 4 gives offset 1. Past an end, the index
// stops there without wrapping, jumps to the opposite end with wrapping alone, or carries the
// overshoot over with wrapAround too. Expects at least one option.
void kuMenuWidget_List::CalculatePositionFromIndexDelta(int& outIndex, int& outOffset, int currentIndex,
                                                        int currentOffset, int windowSize, int maxSize, int indexDelta,
                                                        bool allowWrapping_, bool wrapAround) const {
	int n = ClampStep(static_cast<long long>(currentIndex) + indexDelta);
	int offset = currentOffset;
	bool placed = false;
	if (indexDelta > 0) {
		if (n >= maxSize) {
			if (!allowWrapping_) {
				n = maxSize - 1;
			} else if (!wrapAround) {
				n = 0;
			} else {
				n -= maxSize;
				if (n - offset < windowSize) {
					offset = n < offset ? 0 : offset;
					// back at the top the focus may still lie below the window
					placed = n - offset < windowSize;
				}
			}
		}
	} else if (n < 0) {
		if (!allowWrapping_) {
			n = 0;
		} else if (!wrapAround) {
			n = maxSize - 1;
		} else {
			n += maxSize;
		}
	}
	if (!placed) {
		if (n - offset >= windowSize) {
			offset = n - windowSize + 1;
		} else if (n < offset) {
			offset = n;
		}
	}
	outIndex = n;
	outOffset = offset;
}

// Moves index and window together, putting the new index at the top of the window unless that
// would run past the last full window. With 10 options and 4 slots, index 2 plus 3 gives index 5
// at offset 5, while index 8 gets offset 6. It never wraps.
void kuMenuWidget_List::CalculatePositionFromOffsetDelta(int& outIndex, int& outOffset, int currentIndex,
                                                         int currentOffset, int windowSize, int maxSize,
                                                         int offsetDelta) const {
	const int maxOffset = maxSize - windowSize > 0 ? maxSize - windowSize : 0;
	int n = ClampStep(static_cast<long long>(currentIndex) + offsetDelta);
	n = n > 0 ? n : 0;
	if (n >= maxSize) {
		outIndex = maxSize - 1;
		outOffset = maxOffset;
		return;
	}
	outIndex = n;
	outOffset = n < maxOffset ? n : maxOffset;
}

void kuMenuWidget_List::Scroll(int delta, bool wrapAround) {
	const int numOptions = GetTotalNumberOfOptions();
	// An empty list has no valid index; the rules would give -1 here.
	if (numOptions == 0) {
		return;
	}
	int newIndex = 0;
	int newOffset = 0;
	CalculatePositionFromIndexDelta(newIndex, newOffset, viewIndex, viewOffset, numVisibleOptions, numOptions, delta,
	                                allowWrapping, wrapAround);
	if (newOffset != viewOffset) {
		viewOffset = newOffset;
		if (kuMenuHandler* handler = GetMenuData()) {
			handler->PlaySoundA(MENU_SOUND_FOCUS, -1);
		}
		// Redraws before the focus moves, so that the child about to be focused already holds its
		// new option.
		Update();
	}
	if (newIndex != viewIndex) {
		viewIndex = newIndex;
		// Focus counts children, not options: option 4 at offset 1 is child 3.
		SetFocusIndex(newIndex - viewOffset, false);
	}
}

void kuMenuWidget_List::ScrollOffset(int delta) {
	const int numOptions = GetTotalNumberOfOptions();
	if (numOptions == 0) {
		return;
	}
	int newIndex = 0;
	int newOffset = 0;
	CalculatePositionFromOffsetDelta(newIndex, newOffset, viewIndex, viewOffset, numVisibleOptions, numOptions, delta);
	if (newOffset != viewOffset) {
		viewOffset = newOffset;
		Update();
	}
	if (newIndex != viewIndex) {
		viewIndex = newIndex;
		SetFocusIndex(newIndex - viewOffset, false);
	}
}

bool kuMenuWidget_List::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                     bool forceHandled) {
	if (action.GetType() != WIDGET_ACTION_SCROLL_VERTICAL) {
		return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
	}
	const kuSWFParmList& parms = action.GetParms();
	const long long step = parms.Num() > 0 ? parms[0].ToInteger() : 0;
	switch (event.arg) {
		case 0:
			Scroll(ClampStep(step), false);
			break;
		case 1:
			// A page is one row less than the window, so one row stays in view: 8 slots move by 7.
			// The product is formed in long long and clamped before it becomes an int.
			ScrollOffset(ClampStep(step * (numVisibleOptions - 1)));
			break;
		case 2:
			// A factor this large carries a step of 1 or -1 to the end or start of any list of up
			// to 1000 options.
			ScrollOffset(ClampStep(step * 999));
			break;
		default:
			break;
	}
	return true;
}

void kuMenuWidget_List::ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) {
	// An observed widget's event is run as the list's own.
	ExecuteEvent(event);
}

// ---- game browser

void kuMenuWidget_GameBrowserList::AddGame(kuStr serverName, kuStrId mapName, kuStr modeName, int serverIndex,
                                           int players, int maxPlayers, bool joinable, bool validMap) {
	// Only appends the row; it shows at the next Update.
	browserEntry_t& entry = games.Alloc();
	entry.serverName = serverName;
	entry.serverIndex = serverIndex;
	entry.players = players;
	entry.maxPlayers = maxPlayers;
	entry.joinable = joinable;
	entry.validMap = validMap;
	entry.mapName = mapName;
	entry.modeName = modeName;
}

int kuMenuWidget_GameBrowserList::GetServerIndex() {
	// Returns the focused game's stored server index, which need not equal its row, or -1 when the
	// focus points at no game.
	if (viewIndex < 0 || viewIndex >= games.Num()) {
		return -1;
	}
	return games[viewIndex].serverIndex;
}

// False tells Update to hide the slot: the index lies past the games, the child is no server
// button or the game has no name.
bool kuMenuWidget_GameBrowserList::PrepareListElement(kuMenuWidget& widget, int optionIndex) {
	if (optionIndex < 0 || optionIndex >= games.Num()) {
		return false;
	}
	kuMenuWidget_ServerButton* button = dynamic_cast<kuMenuWidget_ServerButton*>(&widget);
	const browserEntry_t& entry = games[optionIndex];
	if (button == nullptr || entry.serverName.Length() == 0) {
		return false;
	}
	button->SetButtonInfo(entry.serverName, entry.mapName, entry.modeName, entry.serverIndex, entry.players,
	                      entry.maxPlayers, entry.joinable, entry.validMap);
	return true;
}

void kuMenuWidget_GameBrowserList::Update() {
	if (!BindListSprite()) {
		return;
	}
	for (int i = 0; i < numVisibleOptions && i < children.Num(); i++) {
		kuMenuWidget* child = children[i];
		if (child == nullptr || !BindSlot(*child, va("item%d", i))) {
			continue;
		}
		if (PrepareListElement(*child, viewOffset + i)) {
			child->SetState(WIDGET_STATE_NORMAL);
			if (kuSWFSpriteInstance* sprite = child->GetSprite()) {
				sprite->SetVisible(true);
			}
			child->Update();
		} else if (kuSWFSpriteInstance* sprite = child->GetSprite()) {
			sprite->SetVisible(false);
		}
	}
	// Bound again because the children's updates may have dropped the list's sprite.
	if (BindListSprite()) {
		UpdateIndicators(games.Num());
	}
}

// ---- lobby

void kuMenuWidget_LobbyList::SetHeadingInfo(kuList<kuStr>& list) {
	headings.Clear();
	for (int i = 0; i < list.Num(); i++) {
		headings.Append(list[i]);
	}
}

// Writes straight into the child's button, so the children must be added first; an index without a
// child is ignored.
void kuMenuWidget_LobbyList::SetEntryData(int index, kuStr name, voiceStateDisplay_t voiceState) {
	if (index < 0 || index >= children.Num()) {
		return;
	}
	if (kuMenuWidget_LobbyButton* button = dynamic_cast<kuMenuWidget_LobbyButton*>(children[index])) {
		button->SetButtonInfo(name, voiceState);
	}
}

bool kuMenuWidget_LobbyList::PrepareListElement(kuMenuWidget& widget, int optionIndex) {
	const kuMenuWidget_LobbyButton* button = dynamic_cast<kuMenuWidget_LobbyButton*>(&widget);
	// The button's name alone decides whether a row shows; numEntries isn't consulted, so a
	// departed user's name has to be emptied.
	return button != nullptr && button->GetName().Length() > 0;
}

void kuMenuWidget_LobbyList::Update() {
	if (!BindListSprite()) {
		return;
	}
	kuSWFScriptObject* object = boundSprite->GetScriptObject();
	for (int i = 0; i < headings.Num(); i++) {
		if (kuSWFTextInstance* text = object->GetText(va("heading%d", i))) {
			text->SetText(headings[i].c_str());
			text->SetStrokeInfo(true, 0.75f, 1.75f);
		}
	}
	for (int i = 0; i < numVisibleOptions && i < children.Num(); i++) {
		kuMenuWidget* child = children[i];
		if (child == nullptr || !BindSlot(*child, va("item%d", i))) {
			continue;
		}
		// Passes the slot number without viewOffset, so this list's rows don't scroll.
		if (PrepareListElement(*child, i)) {
			if (kuSWFSpriteInstance* sprite = child->GetSprite()) {
				sprite->SetVisible(true);
			}
			child->Update();
		} else if (kuSWFSpriteInstance* sprite = child->GetSprite()) {
			sprite->SetVisible(false);
		}
	}
}
