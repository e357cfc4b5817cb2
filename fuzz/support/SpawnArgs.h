#ifndef FUZZ_SUPPORT_SPAWNARGS_H
#define FUZZ_SUPPORT_SPAWNARGS_H

// The entity spawn targets' common steps: spawn arguments read from "key value" entries, and the effect
// entities a run leaves behind removed before the map's counts are checked.

#include <string>

#include "game/Entity.h"
#include "game/Fx.h"
#include "game/Game_local.h"
#include "kulib/Dict.h"

// Sets one argument per entry of text split at separator; entries with no key are dropped.
inline void KuFuzzParseSpawnArgs(const std::string& text, char separator, kuDict& args) {
	for (size_t at = 0; at < text.size();) {
		size_t end = text.find(separator, at);
		if (end == std::string::npos) {
			end = text.size();
		}
		const std::string entry = text.substr(at, end - at);
		const size_t space = entry.find(' ');
		if (space != std::string::npos && space > 0) {
			args.Set(entry.substr(0, space).c_str(), entry.substr(space + 1).c_str());
		}
		at = end + 1;
	}
}

inline void KuFuzzDeleteEffects() {
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr;) {
		kuEntity* next = ent->spawnNode.Next();
		if (ent->IsType(kuEntityFx::Type)) {
			delete ent;
		}
		ent = next;
	}
}

#endif
