#ifndef GAME_ANIM_ANIM_H
#define GAME_ANIM_ANIM_H

// Skeletal animations and model definitions ("model" declarations). For now
// the animation manager keeps the animations asked for by name (their files
// are read once the animation loader lands) and model definitions are the
// declarations the save game refers to by name.

#include "framework/decls/DeclManager.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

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
	// Prints every loaded animation and their count.
	void ListAnims() const;
	// Reads every loaded animation from its file again; nothing is read from files yet.
	void ReloadAnims() {}
	const kuMD5Anim* AnimByIndex(int index) const { return animations[index]; }

private:
	kuList<kuMD5Anim*> animations;
};

// Blends the animations of a model definition on an entity. For now it knows its model definition by name;
// a model definition lists no animations yet, so only the empty animation 0 exists.
class kuAnimator {
public:
	void SetModel(const char* modelname) { modelName = modelname != nullptr ? modelname : ""; }
	// The number of animations plus the empty animation 0.
	int NumAnims() const { return 1; }
	// The full name of an animation; empty for 0 and for numbers out of range.
	const char* AnimFullName(int animNum) const { return ""; }
	size_t Allocated() const { return sizeof(*this) + static_cast<size_t>(modelName.GetAlloced()); }
	// The model-space transform of a joint at a time; false when the model has no such joint (none has
	// joints until model definitions are read).
	bool GetJointTransform(int jointHandle, int currentTime, kuVec3& offset, kuMat3& axis) const { return false; }
	// Empty without a model or joint.
	const char* GetJointName(int jointHandle) const { return ""; }

private:
	kuStr modelName;
};

extern kuAnimManager animationLib;

#endif
