#ifndef FUZZ_SUPPORT_SPAWNARGS_H
#define FUZZ_SUPPORT_SPAWNARGS_H

// The entity spawn targets' common steps: spawn arguments read from "key value" entries, the map load's
// steps after a spawn, and the effect entities a run leaves behind removed before the map's counts are
// checked.

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "fuzz/support/Fuzz.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/world/Fx.h"
#include "kulib/Dict.h"

extern const kuEventDef EV_PostSpawn;
extern const kuEventDef EV_FindTargets;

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

// Whether every number the arguments' values spell is finite. The dictionary's getters read numbers as the C
// library does, "nan", "inf" and numbers past a float's range among them, so that only such arguments promise an
// entity that moves and rests at finite places.
inline bool KuFuzzArgsFinite(const kuDict& args) {
	for (int i = 0; i < args.GetNumKeyVals(); i++) {
		for (const char* s = args.GetKeyVal(i)->GetValue().c_str(); *s != '\0';) {
			char* end = nullptr;
			const double v = strtod(s, &end);
			if (end == s) {
				s++;
				continue;
			}
			if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) {
				return false;
			}
			s = end;
		}
	}
	return true;
}

// Splits an input at its first "--" line into the head before and the rest after; rest is empty when
// there is none.
inline void KuFuzzSplitInput(const std::string& text, std::string& head, std::string& rest) {
	const size_t split = text.find("\n--\n");
	head = text.substr(0, split);
	rest = split == std::string::npos ? std::string() : text.substr(split + 4);
}

// An input of the entity spawn targets: a class line, "key value" lines, then after a "--" line the rest
// (a snapshot or an event). Returns the class line. The game's own callers alone may place an entity, so
// "spawn_entnum" is dropped.
inline std::string KuFuzzReadSpawnLines(const std::string& text, kuDict& args, std::string& rest) {
	std::string head;
	KuFuzzSplitInput(text, head, rest);
	const size_t firstEnd = head.find('\n');
	if (firstEnd != std::string::npos) {
		KuFuzzParseSpawnArgs(head.substr(firstEnd + 1), '\n', args);
	}
	args.Delete("spawn_entnum");
	return head.substr(0, firstEnd);
}

// The same, with the class line looked up in classes: null when not listed.
template <size_t N>
inline const kuTypeInfo* KuFuzzReadSpawnInput(const std::string& text, const kuTypeInfo* const (&classes)[N],
                                              kuDict& args, std::string& rest) {
	const std::string className = KuFuzzReadSpawnLines(text, args, rest);
	const kuTypeInfo* type = nullptr;
	for (const kuTypeInfo* c : classes) {
		if (className == c->classname) {
			type = c;
		}
	}
	return type;
}

// The steps a map's load takes after a spawn (targets found, then the post-spawn event), then a first
// activation by the entity itself and a think.
inline void KuFuzzStartSpawned(kuEntity* ent) {
	ent->ProcessEvent(&EV_FindTargets);
	ent->ProcessEvent(&EV_PostSpawn);
	ent->ProcessEvent(&EV_Activate, ent);
	ent->Think();
}

// What KuFuzzSpawnAndExercise made of an input.
struct kuFuzzSpawned {
	const kuTypeInfo* type = nullptr;  // the class the input names; null when it names none of the listed
	kuEntity* ent = nullptr;           // the spawned entity, null when the spawn gave none
	std::string rest;                  // the input after its "--" line
	std::string error;                 // the game error the spawn or its exercise ended in, if any
};

// Spawns the listed class the input names with the input's arguments, starts it as a map's load would and
// runs exercise(ent, rest) on it; a game error on the way goes to accept(error). The entity is left for the
// target's own checks, and then KuFuzzDeleteSpawned.
template <size_t N, typename Exercise, typename Accept>
inline kuFuzzSpawned KuFuzzSpawnAndExercise(const uint8_t* data, size_t size, const kuTypeInfo* const (&classes)[N],
                                            Exercise exercise, Accept accept) {
	kuFuzzSpawned out;
	kuDict args;
	out.type = KuFuzzReadSpawnInput(std::string(reinterpret_cast<const char*>(data), size), classes, args, out.rest);
	if (out.type == nullptr) {
		return out;
	}
	try {
		out.ent = gameLocal.SpawnEntityType(*out.type, &args);
		if (out.ent != nullptr) {
			KuFuzzCheck(out.ent->IsType(*out.type));
			KuFuzzStartSpawned(out.ent);
			exercise(out.ent, out.rest);
		}
	} catch (const kuException& e) {
		accept(e);
		out.error = e.GetError();
	}
	return out;
}

// What a spawn and its exercise ended in, for the seeds' replay twice (SameOutcome.h): the class, the error,
// and the entity's place, health and state with the count of entities it leaves beside it.
inline std::string KuFuzzSpawnOutcome(const kuFuzzSpawned& spawned) {
	std::string out = spawned.type != nullptr ? spawned.type->classname : "none";
	out += "\n" + spawned.error + "\n";
	if (spawned.ent != nullptr) {
		kuEntity* ent = spawned.ent;
		const kuVec3 origin = ent->GetPhysics()->GetOrigin();
		char text[256];
		snprintf(text, sizeof(text), "origin %a %a %a health %d hidden %d active %d entities %d\n", origin.x, origin.y,
		         origin.z, ent->health, ent->IsHidden() ? 1 : 0, ent->IsActive() ? 1 : 0,
		         gameLocal.spawnedEntities.Num());
		out += text;
	}
	return out;
}

// Deletes what a spawn gave, which must still hold its slot.
inline void KuFuzzDeleteSpawned(kuEntity* ent) {
	if (ent != nullptr) {
		KuFuzzCheck(gameLocal.entities[ent->entityNumber] == ent);
		delete ent;
	}
}

// The entities in the game now, so that a run can remove what it left beside them.
inline std::set<const kuEntity*> KuFuzzSpawnedEntities() {
	std::set<const kuEntity*> out;
	for (kuEntity* e = gameLocal.spawnedEntities.Next(); e != nullptr; e = e->spawnNode.Next()) {
		out.insert(e);
	}
	return out;
}

// Deletes every entity that is not one of before: what the entity under test launched, dropped or spawned.
inline void KuFuzzDeleteEntitiesBut(const std::set<const kuEntity*>& before) {
	for (kuEntity* e = gameLocal.spawnedEntities.Next(); e != nullptr;) {
		kuEntity* next = e->spawnNode.Next();
		if (before.count(e) == 0) {
			delete e;
		}
		e = next;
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
