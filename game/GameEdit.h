#ifndef GAME_GAMEEDIT_H
#define GAME_GAMEEDIT_H

// The editing interface the engine's tools and the legacy GUI reach through
// `gameEdit`: lights and model entities from spawn arguments, and the
// animation calls of the GUI's render window. Model definitions hold no
// animations until the animation system lands, so no animation is found yet;
// test doubles override only the calls they need.

#include <cstring>

class kuDict;
class kuJointMat;
class kuMD5Anim;
class kuRenderModel;
class kuVec3;
struct renderEntity_s;
struct renderLight_s;

class kuGameEdit {
public:
	virtual ~kuGameEdit() {}

	// Clears the record and fills it from the spawn arguments.
	virtual void ParseSpawnArgsToRenderLight(const kuDict* args, renderLight_s* renderLight);
	// Clears the record and fills it; the model stays null without a usable "model".
	virtual void ParseSpawnArgsToRenderEntity(const kuDict* args, renderEntity_s* renderEntity);

	// The animation of that name in the model definition the entity definition names, or null.
	virtual kuMD5Anim* ANIM_GetAnimFromEntityDef(const char* classname, const char* animname) { return nullptr; }
	// Milliseconds; 0 for null.
	virtual int ANIM_GetLength(const kuMD5Anim* anim) { return 0; }
	// Writes the animation's pose at the time into the joints; a joint count or array that does
	// not fit the model is a game error.
	virtual void ANIM_CreateAnimFrame(const kuRenderModel* model, const kuMD5Anim* anim, int numJoints,
	                                  kuJointMat* frame, int time, const kuVec3& offset, bool remove_origin_offset);
};

class kuGameEditLocal : public kuGameEdit {};

// The entity editor's selection, one per map. For now it holds nothing and shows nothing; selecting comes
// with the editing tools.
class kuEditEntities {
public:
	void DisplayEntities() {}
};

extern kuGameEditLocal gameEditLocal;
extern kuGameEdit* gameEdit;

#endif
