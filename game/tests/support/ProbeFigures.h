#ifndef GAME_TESTS_SUPPORT_PROBEFIGURES_H
#define GAME_TESTS_SUPPORT_PROBEFIGURES_H

// Figure entities for tests that build their bodies in code: their figure "loads" without a file, so the
// generic and headed spawns take its (empty) physics as a real figure's. Include it from one source file of a
// program: it defines the classes.

#include "game/anim/AFEntity.h"

class kuProbeRagdoll : public kuAFEntity_Generic {
public:
	CLASS_PROTOTYPE(kuProbeRagdoll);
	void Spawn() {}
	bool LoadAF() override { return true; }
};

class kuProbeHeadedRagdoll : public kuAFEntity_WithAttachedHead {
public:
	CLASS_PROTOTYPE(kuProbeHeadedRagdoll);
	void Spawn() {}
	bool LoadAF() override { return true; }
};

CLASS_DECLARATION(kuAFEntity_Generic, kuProbeRagdoll)
END_CLASS
CLASS_DECLARATION(kuAFEntity_WithAttachedHead, kuProbeHeadedRagdoll)
END_CLASS

#endif
