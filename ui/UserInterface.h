#ifndef UI_USERINTERFACE_H
#define UI_USERINTERFACE_H

// The GUI manager as the engine core drives it, reached through `uiManager`.
// Least form: no GUIs are loaded yet. Main thread.

class kuFile;

class kuUserInterfaceManager {
public:
	virtual ~kuUserInterfaceManager() {}

	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	// Marks every loaded GUI as not yet touched by the new level.
	virtual void BeginLevelLoad() = 0;
	// Frees the GUIs the level did not touch.
	virtual void EndLevelLoad(const char* mapName) = 0;
	// Loads the GUI of that name, or marks it used by the level when loaded already.
	virtual void Touch(const char* name) = 0;
	// Writes a precache line for every loaded GUI into the open file.
	virtual void WritePrecacheCommands(kuFile* f) = 0;
};

extern kuUserInterfaceManager* uiManager;

#endif
