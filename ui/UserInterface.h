#ifndef UI_USERINTERFACE_H
#define UI_USERINTERFACE_H

// The legacy GUI as engine and game code see it: the manager, reached through `uiManager`, finds,
// loads, shares and frees GUIs; one kuUserInterface is one loaded GUI description with its state
// dictionary. The thread that loads, drives and draws GUIs (the main thread); no locks.

#include <cstdint>

class kuDict;
class kuFile;
class kuDemoFile;
class kuListGUI;
struct sysEvent_t;

class kuUserInterface {
public:
	virtual ~kuUserInterface() {}

	// The file the GUI was loaded from.
	virtual const char* Name() const = 0;
	virtual const char* Comment() const = 0;
	virtual bool IsInteractive() const = 0;
	virtual bool IsUniqued() const = 0;
	virtual void SetUniqued(bool b) = 0;
	// Loads the description; a GUI that cannot be read becomes the fallback desktop. False only
	// for an empty path.
	virtual bool InitFromFile(const char* qpath, bool rebuild = true, bool cache = true) = 0;
	// The command text the event produced.
	virtual const char* HandleEvent(const sysEvent_t* event, int time, bool* updateVisuals = nullptr) = 0;
	virtual void HandleNamedEvent(const char* eventName) = 0;
	virtual void Redraw(int time, bool hud = false) = 0;
	virtual void DrawCursor() = 0;
	virtual const kuDict& State() const = 0;
	virtual void DeleteStateVar(const char* varName) = 0;
	virtual void SetStateString(const char* varName, const char* value) = 0;
	virtual void SetStateBool(const char* varName, const bool value) = 0;
	virtual void SetStateInt(const char* varName, const int value) = 0;
	virtual void SetStateFloat(const char* varName, const float value) = 0;
	virtual const char* GetStateString(const char* varName, const char* defaultString = "") const = 0;
	virtual bool GetStateBool(const char* varName, const char* defaultString = "0") const = 0;
	virtual int GetStateInt(const char* varName, const char* defaultString = "0") const = 0;
	virtual float GetStateFloat(const char* varName, const char* defaultString = "0") const = 0;
	virtual void StateChanged(int time, bool redraw = false) = 0;
	virtual const char* Activate(bool activate, int time) = 0;
	virtual void Trigger(int time) = 0;
	virtual void ReadFromDemoFile(kuDemoFile* f) = 0;
	virtual void WriteToDemoFile(kuDemoFile* f) = 0;
	virtual bool WriteToSaveGame(kuFile* savefile) const = 0;
	// False for a record that does not fit the bytes it claims; the GUI keeps what it read.
	virtual bool ReadFromSaveGame(kuFile* savefile) = 0;
	virtual void SetKeyBindingNames() = 0;
	virtual void SetCursor(float x, float y) = 0;
	virtual float CursorX() = 0;
	virtual float CursorY() = 0;
};

class kuUserInterfaceManager {
public:
	virtual ~kuUserInterfaceManager() {}

	virtual void Init() = 0;
	// Deletes every GUI.
	virtual void Shutdown() = 0;
	// Loads the GUI into a new user interface held by the manager.
	virtual void Touch(const char* name) = 0;
	// A "touchGui" line per loaded GUI, printed and written to the file.
	virtual void WritePrecacheCommands(kuFile* f) = 0;
	virtual void SetDrawingDC() = 0;
	virtual void SetSize(float width, float height) = 0;
	// Marks every loaded GUI as not yet taken by the new level.
	virtual void BeginLevelLoad() = 0;
	// Frees the GUIs the level did not take; writes the map's token cache when building resources.
	virtual void EndLevelLoad(const char* mapName) = 0;
	// Reads the map's token cache, so the level's GUIs load without text parsing.
	virtual void Preload(const char* mapName) = 0;
	// Every GUI, or only those whose file changed.
	virtual void Reload(bool all) = 0;
	virtual void ListGuis() const = 0;
	virtual bool CheckGui(const char* qpath) const = 0;
	// A new, empty user interface, not held by the manager.
	virtual kuUserInterface* Alloc() const = 0;
	virtual void DeAlloc(kuUserInterface* gui) = 0;
	// A shared GUI when it may be shared, else a new copy; null when not loaded and
	// autoLoad is false.
	virtual kuUserInterface* FindGui(const char* qpath, bool autoLoad = false, bool needUnique = false,
	                                 bool forceShared = false) = 0;
	virtual kuUserInterface* FindDemoGui(const char* qpath) = 0;
	virtual kuListGUI* AllocListGUI() const = 0;
	virtual void FreeListGUI(kuListGUI* listgui) = 0;
};

extern kuUserInterfaceManager* uiManager;

#endif
