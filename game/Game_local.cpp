#include "game/Game_local.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "game/Entity.h"
#include "game/script/Script_Thread.h"
#include "kulib/CVar.h"
#include "kulib/Str.h"

kuGameLocal gameLocal;

namespace {

const int MAX_PRINT_MSG = 1024;

bool Developer() {
	return cvarSystem != nullptr && cvarSystem->IsInitialized() && cvarSystem->GetCVarInteger("developer") != 0;
}

}  // namespace

#define FORMAT_TEXT(text)                                  \
	char text[MAX_PRINT_MSG];                              \
	do {                                                   \
		va_list argptr;                                    \
		va_start(argptr, fmt);                             \
		kuStr::vsnPrintf(text, sizeof(text), fmt, argptr); \
		va_end(argptr);                                    \
	} while (0)

kuGameLocal::kuGameLocal() {
	Clear();
}

void kuGameLocal::Clear() {
	for (int i = 0; i < MAX_GENTITIES; i++) {
		entities[i] = nullptr;
		spawnIds[i] = -1;
	}
	frameNumber = 0;
	time = 0;
	previousTime = 0;
	realClientTime = 0;
	fastTimeGroup.Set(0, 0, 0);
	slowTimeGroup.Set(0, 0, 0);
	selectedTimeGroup = 0;
	gameState = GAMESTATE_UNINITIALIZED;
}

void kuGameLocal::Printf(const char* fmt, ...) const {
	FORMAT_TEXT(text);
	common->Printf("%s", text);
}

void kuGameLocal::DPrintf(const char* fmt, ...) const {
	if (!Developer()) {
		return;
	}
	FORMAT_TEXT(text);
	common->Printf("%s", text);
}

void kuGameLocal::Warning(const char* fmt, ...) const {
	FORMAT_TEXT(text);
	if (const kuThread* thread = kuThread::CurrentThread()) {
		thread->Warning("%s", text);
	} else {
		common->Warning("%s", text);
	}
}

void kuGameLocal::DWarning(const char* fmt, ...) const {
	if (!Developer()) {
		return;
	}
	FORMAT_TEXT(text);
	if (const kuThread* thread = kuThread::CurrentThread()) {
		thread->Warning("%s", text);
	} else {
		common->DWarning("%s", text);
	}
}

void kuGameLocal::Error(const char* fmt, ...) const {
	FORMAT_TEXT(text);
	if (const kuThread* thread = kuThread::CurrentThread()) {
		thread->Error("%s", text);
	}
	common->Error("%s", text);
	abort();  // the engine core must not return from an error
}

void kuGameLocal::SelectTimeGroup(int timeGroup) {
	const timeState_t& group = timeGroup != 0 ? fastTimeGroup : slowTimeGroup;
	time = group.time;
	previousTime = group.previousTime;
	realClientTime = group.realClientTime;
	selectedTimeGroup = timeGroup != 0 ? 1 : 0;
}

int kuGameLocal::GetSpawnId(const kuEntity* ent) const {
	if (ent == nullptr) {
		return 0;
	}
	return (spawnIds[ent->entityNumber] << GENTITYNUM_BITS) | ent->entityNumber;
}

kuEntity* kuGameLocal::EntityForSpawnId(int spawnId) const {
	if (spawnId == 0) {
		return nullptr;
	}
	const int num = spawnId & (MAX_GENTITIES - 1);
	if (spawnIds[num] != (spawnId >> GENTITYNUM_BITS)) {
		return nullptr;
	}
	return entities[num];
}

SetTimeState::SetTimeState(int timeGroup) : activated(false), previousFast(false) {
	if (common->IsMultiplayer()) {
		return;
	}
	activated = true;
	previousFast = gameLocal.time != gameLocal.slowTimeGroup.time;
	gameLocal.SelectTimeGroup(timeGroup);
}

SetTimeState::~SetTimeState() {
	if (activated && !common->IsMultiplayer()) {
		gameLocal.SelectTimeGroup(previousFast ? 1 : 0);
	}
}
