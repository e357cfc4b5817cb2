#ifndef FRAMEWORK_CONSOLE_H
#define FRAMEWORK_CONSOLE_H

// The drop-down console, reached through `console`: a ring of coloured text
// lines that receives every engine print, an input line run as console
// commands, the notify lines shown over the game while it is closed, and the
// per-frame overlay texts, frame-rate display and debug graphs. Main thread.

#include <cstdarg>

#include "kulib/Str.h"

struct sysEvent_t;
class kuDebugGraph;

enum justify_t { JUSTIFY_LEFT, JUSTIFY_RIGHT, JUSTIFY_CENTER_LEFT, JUSTIFY_CENTER_RIGHT };

// What a caller keeps per overlay message, so that posting twice in one frame shows it once.
class kuOverlayHandle {
public:
	int index = -1;
	int time = 0;
};

class kuConsole {
public:
	virtual ~kuConsole() {}

	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	// True when the console took the event; forceAccept takes every key while no map runs.
	virtual bool ProcessEvent(const sysEvent_t* event, bool forceAccept) = 0;
	virtual bool Active() = 0;
	virtual void ClearNotifyLines() = 0;
	virtual void Open() = 0;
	virtual void Close() = 0;
	// Once per frame, at the end of the engine's 2D drawing.
	virtual void Draw(bool forceFullScreen) = 0;
	// Text with colour escapes.
	virtual void Print(const char* text) = 0;
	// Shown for the current frame only.
	virtual void PrintOverlay(kuOverlayHandle& handle, justify_t justify, const char* text, ...) KU_PRINTF(4, 5) = 0;
	// The console owns the graph and draws it every frame.
	virtual kuDebugGraph* CreateGraph(int numItems) = 0;
	virtual void DestroyGraph(kuDebugGraph* graph) = 0;
};

extern kuConsole* console;

#endif
