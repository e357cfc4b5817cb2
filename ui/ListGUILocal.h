/*
 * Keeps the rows of a list as two parallel lists, texts and identifiers, where index i means the
 * same row in both. Each edit changes both and ends in StateChanged, which writes the state keys
 * only while a GUI is bound and changes are enabled. Selections are read back from that GUI's
 * state.
 */
#ifndef UI_LISTGUILOCAL_H
#define UI_LISTGUILOCAL_H

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "ui/ListGUI.h"

class kuListGUILocal : public kuListGUI {
public:
	kuListGUILocal() {
		items.SetGranularity(16);
		itemIds.SetGranularity(16);
	}

	void Config(kuUserInterface* gui, const char* name) override;
	void Add(int id, const char* text) override;
	void Push(const char* text) override;
	bool Del(int id) override;
	void Clear() override;
	int Num() override { return items.Num(); }
	int GetSelection(char* s, int size, int n = 0) const override;
	void SetSelection(int sel) override;
	int GetNumSelections() override;
	bool IsConfigured() const override { return boundGui != nullptr; }
	void SetStateChanges(bool enable) override;
	void Shutdown() override;

	const kuStr& Item(int i) const { return items[i]; }
	int ItemId(int i) const { return itemIds[i]; }

private:
	// Writes the items to the state keys and tells the GUI.
	void StateChanged();

	kuList<kuStr> items;
	kuUserInterface* boundGui = nullptr;
	kuStr name;
	// How many item keys the last write filled.
	int keysWritten = 0;
	kuList<int> itemIds;
	bool stateChanges = true;
};

#endif
