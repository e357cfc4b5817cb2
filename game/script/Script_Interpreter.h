#ifndef GAME_SCRIPT_SCRIPT_INTERPRETER_H
#define GAME_SCRIPT_SCRIPT_INTERPRETER_H

// The script interpreter. For now only its call of an event on an object.

#include <cstdint>

#include "game/Event.h"

class kuClass;

class kuInterpreter {
public:
	// Runs the event named eventName on object with the argument words the
	// interpreter built from the script's values (one per argument: an integer,
	// a float's bits in the low half, or a pointer). False for an unknown event
	// or an object whose class has no handler.
	static bool CallEvent(kuClass* object, const char* eventName, intptr_t words[D_EVENT_MAXARGS]);
};

#endif
