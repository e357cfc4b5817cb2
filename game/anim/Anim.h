#ifndef GAME_ANIM_ANIM_H
#define GAME_ANIM_ANIM_H

// Skeletal animations and model definitions ("model" declarations). For now
// the animation manager keeps the animations asked for by name (their files
// are read once the animation loader lands) and model definitions are the
// declarations the save game refers to by name.

#include "framework/decls/DeclManager.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuPreloadManifest;

class kuDeclModelDef : public kuDecl {};

// One skeletal animation by its file name.
class kuMD5Anim {
public:
	explicit kuMD5Anim(const char* name) : name(name) {}
	const char* Name() const { return name.c_str(); }

private:
	kuStr name;
};

class kuAnimManager {
public:
	kuAnimManager() = default;
	~kuAnimManager() { Shutdown(); }
	kuAnimManager(const kuAnimManager&) = delete;
	kuAnimManager& operator=(const kuAnimManager&) = delete;

	void Shutdown();
	// The animation of that file, loaded on first use; null for an empty name.
	kuMD5Anim* GetAnim(const char* name);
	// Loads every animation entry of a level's preload manifest.
	void Preload(const kuPreloadManifest& manifest);
	// Frees the animations no model definition uses (none use any yet).
	void FlushUnusedAnims();
	int NumAnims() const { return animations.Num(); }
	const kuMD5Anim* AnimByIndex(int index) const { return animations[index]; }

private:
	kuList<kuMD5Anim*> animations;
};

extern kuAnimManager animationLib;

#endif
