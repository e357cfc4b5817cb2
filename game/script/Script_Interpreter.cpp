#include "game/script/Script_Interpreter.h"

#include "game/Class.h"

bool kuInterpreter::CallEvent(kuClass* object, const char* eventName, intptr_t words[D_EVENT_MAXARGS]) {
	const kuEventDef* ev = kuEventDef::FindEvent(eventName);
	if (ev == nullptr || object == nullptr) {
		return false;
	}
	return object->ProcessEventArgPtr(ev, words);
}
