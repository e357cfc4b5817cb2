#ifndef UI_TIMELINEEVENT_H
#define UI_TIMELINEEVENT_H

// A timed GUI event; windows sort pointers to their events by time (kuSort_TimeLine).
class kuTimeLineEvent {
public:
	int time = 0;  // milliseconds after the time line starts
};

#endif
