#ifndef UI_LISTGUI_H
#define UI_LISTGUI_H

// A list GUI fills a list window of a loaded GUI through its state keys ("<name>_item_<i>") and
// reads back the selected items by the identifiers its caller gave them. Handed out by the GUI
// manager (AllocListGUI, FreeListGUI); the GUI thread only.

class kuUserInterface;

class kuListGUI {
public:
	virtual ~kuListGUI() {}

	// Binds the GUI and the list name (the list window's "listname"); items stay.
	virtual void Config(kuUserInterface* gui, const char* name) = 0;
	// Replaces the text of the item with this identifier, or appends one.
	virtual void Add(int id, const char* text) = 0;
	// Appends with the identifier the number of items had before.
	virtual void Push(const char* text) = 0;
	// False when no item has the identifier.
	virtual bool Del(int id) = 0;
	virtual void Clear() = 0;
	virtual int Num() = 0;
	// The identifier of the n-th selected row (its text into s when given), or -1.
	virtual int GetSelection(char* s, int size, int n = 0) const = 0;
	virtual void SetSelection(int sel) = 0;
	virtual int GetNumSelections() = 0;
	virtual bool IsConfigured() const = 0;
	// While off, changes wait; turning it on writes them all at once.
	virtual void SetStateChanges(bool enable) = 0;
	virtual void Shutdown() = 0;
};

#endif
