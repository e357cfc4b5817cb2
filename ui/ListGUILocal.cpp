// List GUIs: items with identifiers written to a GUI's state keys, selections read back.

#include "ui/ListGUILocal.h"

#include "kulib/Dict.h"
#include "sys/Sys.h"
#include "ui/UserInterface.h"

// Only rebinds: the rows reach the new GUI with the next change, not here.
void kuListGUILocal::Config(kuUserInterface* gui, const char* _name) {
	boundGui = gui;
	name = _name;
}

void kuListGUILocal::StateChanged() {
	if (!stateChanges || boundGui == nullptr) {
		return;
	}
	for (int i = 0; i < items.Num(); i++) {
		boundGui->SetStateString(va("%s_item_%i", name.c_str(), i), items[i].c_str());
	}
	// Blanks the keys left from a longer list: with 5 written before and 3 items now, keys 3 and 4
	// become empty, and the list window skips empty rows.
	for (int i = items.Num(); i < keysWritten; i++) {
		boundGui->SetStateString(va("%s_item_%i", name.c_str(), i), "");
	}
	keysWritten = items.Num();
	// Last, so that the windows it wakes read a complete set of keys.
	boundGui->StateChanged(Sys_Milliseconds());
}

void kuListGUILocal::Add(int id, const char* text) {
	const int at = itemIds.FindIndex(id);
	if (at >= 0) {
		items[at] = text;
	} else {
		items.Append(kuStr(text));
		itemIds.Append(id);
	}
	StateChanged();
}

void kuListGUILocal::Push(const char* text) {
	items.Append(kuStr(text));
	itemIds.Append(itemIds.Num());
	StateChanged();
}

bool kuListGUILocal::Del(int id) {
	const int at = itemIds.FindIndex(id);
	if (at < 0) {
		return false;
	}
	items.RemoveIndex(at);
	itemIds.RemoveIndex(at);
	StateChanged();
	return true;
}

void kuListGUILocal::Clear() {
	items.Clear();
	itemIds.Clear();
	StateChanged();
}

int kuListGUILocal::GetSelection(char* s, int size, int n) const {
	if (s != nullptr && size > 0) {
		s[0] = '\0';
	}
	if (boundGui == nullptr) {
		return -1;
	}
	const kuDict& state = boundGui->State();
	const int index = state.GetInt(va("%s_sel_%i", name.c_str(), n), "-1");
	// The selection comes from the GUI state and may point past the end after items were deleted.
	if (index < 0 || index >= itemIds.Num()) {
		return -1;
	}
	if (s != nullptr && size > 0) {
		kuStr::Copynz(s, state.GetString(va("%s_item_%i", name.c_str(), index), ""), size);
	}
	const int id = itemIds[index];
	// Also publishes the identifier in the state, so the GUI's own scripts can use it.
	boundGui->SetStateInt(va("%s_selid_0", name.c_str()), id);
	return id;
}

// sel is a row index, not an identifier.
void kuListGUILocal::SetSelection(int sel) {
	if (boundGui == nullptr) {
		return;
	}
	boundGui->SetStateInt(va("%s_sel_0", name.c_str()), sel);
	StateChanged();
}

int kuListGUILocal::GetNumSelections() {
	return boundGui != nullptr ? boundGui->State().GetInt(va("%s_numsel", name.c_str()), "0") : 0;
}

void kuListGUILocal::SetStateChanges(bool enable) {
	stateChanges = enable;
	StateChanged();
}

void kuListGUILocal::Shutdown() {
	// Unbound before Clear, so the clearing writes nothing and the GUI keeps its last rows.
	boundGui = nullptr;
	name.Empty();
	Clear();
}
