#ifndef FRAMEWORK_CONSOLE_H
#define FRAMEWORK_CONSOLE_H

// The drop-down console as the engine core drives it, reached through
// `console`. Least form: nothing is drawn, so it is never active and keeps
// no text; prints still reach the terminal and the log. Main thread.

struct sysEvent_t;

class kuConsole {
public:
	virtual ~kuConsole() {}

	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	// Text with colour escapes.
	virtual void Print(const char* text) = 0;
	virtual void ClearNotifyLines() = 0;
	virtual bool Active() = 0;
	virtual void Open() = 0;
	virtual void Close() = 0;
	// True when the console took the event; forceAccept takes every key while no map runs.
	virtual bool ProcessEvent(const sysEvent_t* event, bool forceAccept) = 0;
};

extern kuConsole* console;

#endif
