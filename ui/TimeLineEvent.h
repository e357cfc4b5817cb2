#ifndef UI_TIMELINEEVENT_H
#define UI_TIMELINEEVENT_H

#include "ui/GuiScript.h"

// A timed GUI event; windows sort pointers to their events by time (kuSort_TimeLine).
class kuTimeLineEvent {
public:
	kuTimeLineEvent() { event = new kuGuiScriptList; }
	~kuTimeLineEvent() { delete event; }
	kuTimeLineEvent(const kuTimeLineEvent&) = delete;
	kuTimeLineEvent& operator=(const kuTimeLineEvent&) = delete;

	int time = 0;                      // milliseconds after the time line starts
	kuGuiScriptList* event = nullptr;  // owned
	bool pending = false;
};

#endif
