// The entity's targets as scripts see them, and the calls scripts make into
// its script object.

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/script/Script_Thread.h"

void kuEntity::RemoveNullTargets() {
	for (int i = targets.Num() - 1; i >= 0; i--) {
		if (targets[i].GetEntity() == nullptr) {
			targets.RemoveIndex(i);
		}
	}
}

kuEntity* kuEntity::RandomTarget(const char* ignore) {
	RemoveNullTargets();
	const int num = targets.Num();
	if (num == 0) {
		return nullptr;
	}
	int which = -1;
	if (ignore != nullptr && ignore[0] != '\0' && num >= 2) {
		int ignored = -1;
		for (int i = 0; i < num; i++) {
			const kuEntity* ent = targets[i].GetEntity();
			if (ent != nullptr && kuStr::Cmp(ent->GetName(), ignore) == 0) {
				ignored = i;
				break;
			}
		}
		if (ignored >= 0) {
			// one fewer to draw from; the draws past the ignored one shift up over it
			which = gameLocal.random.RandomInt(num - 1);
			if (which >= ignored) {
				which++;
			}
		}
	}
	if (which < 0) {
		which = gameLocal.random.RandomInt(num);
	}
	return targets[which].GetEntity();
}

void kuEntity::Event_NumTargets() {
	kuThread::ReturnFloat(static_cast<float>(targets.Num()));
}

void kuEntity::Event_GetTarget(float index) {
	// compared as a float first: a script's index may lie past the int range (or be NaN)
	// (an index just below 0 is below 0, though it truncates to entry 0, which an empty list does not have)
	if (!(index >= 0.0f && index < static_cast<float>(targets.Num()))) {
		kuThread::ReturnEntity(nullptr);
		return;
	}
	kuThread::ReturnEntity(targets[static_cast<int>(index)].GetEntity());
}

void kuEntity::Event_RandomTarget(const char* ignore) {
	kuThread::ReturnEntity(RandomTarget(ignore));
}

void kuEntity::Event_CallFunction(const char* funcname) {
	kuThread* thread = kuThread::CurrentThread();
	if (thread == nullptr) {
		gameLocal.Error("Event 'callFunction' called from outside thread");
	}
	const function_t* func = scriptObject.GetFunction(funcname);
	if (func == nullptr) {
		gameLocal.Error("Unknown function '%s' in '%s'", funcname, scriptObject.GetTypeName());
	}
	if (func->type->NumParameters() != 1) {
		gameLocal.Error("Function '%s' has the wrong number of parameters for 'callFunction'", funcname);
	}
	if (!scriptObject.GetTypeDef()->Inherits(func->type->GetParmType(0))) {
		gameLocal.Error("Function '%s' is the wrong type for 'callFunction'", funcname);
	}
	// on top of the caller's stack: it runs as the calling thread continues
	thread->CallFunction(this, func, false);
}

void kuEntity::Event_HasFunction(const char* funcname) {
	kuThread::ReturnFloat(scriptObject.GetFunction(funcname) != nullptr ? 1.0f : 0.0f);
}
