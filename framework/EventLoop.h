#ifndef FRAMEWORK_EVENTLOOP_H
#define FRAMEWORK_EVENTLOOP_H

// Dispatches the platform events of a frame, records them to "journal.dat"
// (com_journal 1) or replays them from it (com_journal 2), and keeps the
// engine's millisecond clock. Reached through `eventLoop`. Main thread only.

#include "sys/Sys.h"

class kuFile;

class kuEventLoop {
public:
	// A journal record's data block is never larger than this; longer is a damaged file.
	static const int MAX_JOURNAL_DATA = 65536;
	static const int MAX_PUSHED_EVENTS = 64;

	kuEventLoop();
	~kuEventLoop();

	// Opens the journal files com_journal asks for; when they cannot be opened, journaling is off.
	void Init();
	void Shutdown();

	// With commandExecution the command buffer runs before every event taken, and once more at the empty
	// event that ends the frame. Typed console lines go to the command buffer, the rest to
	// kuCommon::ProcessEvent. Returns 0.
	int RunEventLoop(bool commandExecution = true);
	// Dispatched before any platform event; the ring takes the data block. A full ring drops its oldest.
	void PushEvent(sysEvent_t* event);

	// The platform's clock minus the one at Init.
	int Milliseconds();
	int JournalLevel() const;

	// The journal files, or null.
	kuFile* com_journalFile = nullptr;
	kuFile* com_journalDataFile = nullptr;

private:
	sysEvent_t pushedEvents[MAX_PUSHED_EVENTS];
	int pushedEventsHead = 0;
	int pushedEventsTail = 0;
	bool pushOverflowWarned = false;
	int initialTimeOffset = 0;

	sysEvent_t GetRealEvent();
	sysEvent_t GetEvent();
	void ProcessEvent(sysEvent_t ev);
};

extern kuEventLoop* eventLoop;

#endif
