/*
 * Holds the concrete GUI and the manager that owns the loaded ones. A GUI pairs a state dictionary
 * with a tree of windows under one desktop; input and redraw calls enter at the GUI and pass down
 * that tree, whose expressions and scripts read the dictionary and the time back from it. The
 * manager keeps the GUIs in two lists, loaded and demo, and lends its token parser to each load. A
 * GUI puts itself into the manager's list at the end of loading, which is why the two classes are
 * friends. Reference counts serve the level change, from BeginLevelLoad to EndLevelLoad; they do
 * not delete a GUI when they reach zero.
 */
#ifndef UI_USERINTERFACELOCAL_H
#define UI_USERINTERFACELOCAL_H

#include <cstdint>

#include "kulib/Dict.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "ui/DeviceContext.h"
#include "ui/Rectangle.h"
#include "ui/TokenParser.h"
#include "ui/UserInterface.h"

class kuWindow;

// Copying is disabled because the object owns its desktop through a plain pointer, and windows
// keep a pointer back to it.
class kuUserInterfaceLocal : public kuUserInterface {
	friend class kuUserInterfaceManagerLocal;

public:
	kuUserInterfaceLocal();
	~kuUserInterfaceLocal() override;
	kuUserInterfaceLocal(const kuUserInterfaceLocal&) = delete;
	kuUserInterfaceLocal& operator=(const kuUserInterfaceLocal&) = delete;

	const char* Name() const override { return source.c_str(); }
	const char* Comment() const override;
	bool IsInteractive() const override { return interactive; }
	bool IsUniqued() const override { return uniqued; }
	void SetUniqued(bool b) override { uniqued = b; }
	bool InitFromFile(const char* qpath, bool rebuild = true, bool cache = true) override;
	const char* HandleEvent(const sysEvent_t* event, int time, bool* updateVisuals = nullptr) override;
	void HandleNamedEvent(const char* namedEvent) override;
	void Redraw(int time, bool hud = false) override;
	void DrawCursor() override;
	const kuDict& State() const override { return state; }
	void DeleteStateVar(const char* varName) override { state.Delete(varName); }
	void SetStateString(const char* varName, const char* value) override { state.Set(varName, value); }
	// Stored as "1" or "0", the form GetStateBool can read back through atoi.
	void SetStateBool(const char* varName, const bool value) override { state.Set(varName, va("%i", value ? 1 : 0)); }
	void SetStateInt(const char* varName, const int value) override { state.Set(varName, va("%i", value)); }
	// "%f" keeps six decimals, so 0.0000001 is stored as "0.000000" and reads back as 0.
	void SetStateFloat(const char* varName, const float value) override { state.Set(varName, va("%f", value)); }
	const char* GetStateString(const char* varName, const char* defaultString = "") const override;
	bool GetStateBool(const char* varName, const char* defaultString = "0") const override;
	int GetStateInt(const char* varName, const char* defaultString = "0") const override;
	float GetStateFloat(const char* varName, const char* defaultString = "0") const override;
	void StateChanged(int time, bool redraw = false) override;
	const char* Activate(bool activate, int time) override;
	void Trigger(int time) override;
	void ReadFromDemoFile(kuDemoFile* f) override;
	void WriteToDemoFile(kuDemoFile* f) override;
	bool WriteToSaveGame(kuFile* savefile) const override;
	bool ReadFromSaveGame(kuFile* savefile) override;
	void SetKeyBindingNames() override;
	// Takes the position as given, without the lower bound that HandleEvent applies to mouse
	// movement.
	void SetCursor(float x, float y) override {
		cursorX = x;
		cursorY = y;
	}
	float CursorX() override { return cursorX; }
	float CursorY() override { return cursorY; }

	// The GUI's size in bytes as the listing counts it.
	size_t Size();
	// Write access to the dictionary: changes made through it do not tell the windows, for which
	// StateChanged is there.
	kuDict& State() { return state; }
	kuWindow* GetDesktop() const { return desktop; }
	// The window that waits for the next key press. It is borrowed, not owned; a window that is
	// deleted takes itself out.
	void SetBindHandler(kuWindow* win) { bindHandler = win; }
	kuWindow* GetBindHandler() const { return bindHandler; }
	const char* GetSourceFile() const { return source.c_str(); }
	int64_t GetTimeStamp() const { return timeStamp; }
	int GetTime() const { return time; }
	bool IsActive() const { return active; }
	void SetTime(int t) { time = t; }
	int GetRefs() const { return refs; }
	// Sets the count to 0 without deleting; EndLevelLoad decides later.
	void ClearRefs() { refs = 0; }
	void AddRef() { refs++; }
	kuStr& GetPendingCmd() { return pendingCmd; }
	kuStr& GetReturnCmd() { return returnCmd; }

private:
	bool active = false;
	// True during InitFromFile, to hold off drawing.
	bool loading = false;
	bool interactive = false;
	bool uniqued = false;
	kuDict state;
	// Root of the window tree, owned here and replaced on a rebuild.
	kuWindow* desktop = nullptr;
	kuWindow* bindHandler = nullptr;
	kuStr source;
	// Backs the text returned by Activate.
	kuStr activateStr;
	kuStr pendingCmd;
	kuStr returnCmd;
	// Time of the file at loading, -1 if it was not found; Reload compares it with the file's
	// present time.
	int64_t timeStamp = -1;
	float cursorX = 0, cursorY = 0;
	int time = 0;
	// Starts at 1, for the caller that had the GUI loaded, so a fresh GUI survives the next
	// EndLevelLoad.
	int refs = 1;
};

// The single instance is uiManagerLocal. It owns the GUIs in both lists, which Shutdown must free,
// since the destructor releases just the lists' storage.
class kuUserInterfaceManagerLocal : public kuUserInterfaceManager {
	friend class kuUserInterfaceLocal;

public:
	kuUserInterfaceManagerLocal();
	~kuUserInterfaceManagerLocal() override;

	void Init() override;
	void Shutdown() override;
	void Touch(const char* name) override;
	void WritePrecacheCommands(kuFile* f) override;
	void SetDrawingDC() override;
	void SetSize(float width, float height) override;
	void BeginLevelLoad() override;
	void EndLevelLoad(const char* mapName) override;
	void Preload(const char* mapName) override;
	void Reload(bool all) override;
	void ListGuis() const override;
	bool CheckGui(const char* qpath) const override;
	kuUserInterface* Alloc() const override;
	void DeAlloc(kuUserInterface* gui) override;
	// Has no default arguments: those belong to the interface, so a call through uiManager may
	// leave them out and a call on this class must give all four.
	kuUserInterface* FindGui(const char* qpath, bool autoLoad, bool needUnique, bool forceShared) override;
	kuUserInterface* FindDemoGui(const char* qpath) override;
	kuListGUI* AllocListGUI() const override;
	void FreeListGUI(kuListGUI* listgui) override;

	kuTokenParser& MapParser() { return mapParser; }
	int NumGuis() const { return guis.Num(); }
	kuUserInterfaceLocal* Gui(int index) const { return guis[index]; }
	int NumDemoGuis() const { return demoGuis.Num(); }
	// Which device context draws: 0 the plain one, 1 the optimised one.
	const kuRectangle& ScreenRect() const { return screenRect; }
	// Any other context, null included, reports 0.
	int DrawingDC() const { return dc == &dcOptimized ? 1 : 0; }

	// The map's token cache path, or false for a map name that could leave "generated/guis/".
	static bool CachePath(const char* mapName, kuStr& path);

private:
	// Full virtual screen, 640 by 480 after Init; Redraw uses it as the outer clip rectangle.
	kuRectangle screenRect;
	kuList<kuUserInterfaceLocal*> guis;
	kuList<kuUserInterfaceLocal*> demoGuis;
	// Shared by all loads, so InitFromFile pairs StartParsing with DoneParsing. Lists stay in it
	// until the map changes or Reload removes them.
	kuTokenParser mapParser;
	// Both contexts live as long as the manager, so SetDrawingDC can switch dc between them at
	// will.
	kuDeviceContext dcOld;
	kuDeviceContextOptimized dcOptimized;
};

extern kuUserInterfaceManagerLocal uiManagerLocal;

#endif
