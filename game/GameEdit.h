#ifndef GAME_GAMEEDIT_H
#define GAME_GAMEEDIT_H

// The editing interface the engine's tools and the legacy GUI reach through
// `gameEdit`: lights and model entities from spawn arguments, the animation
// calls of the GUI's render window, and the services of editing tools: the
// entity selection, live entities, the local player's view and the map file
// the game loaded. Test doubles override only the calls they need.
// Beside it the in-game editing tools: the player's drag tool with its 3D
// cursor, and the entity editor that picks, draws and selects entities. All
// run on the game thread and draw only one-frame debug primitives.

#include <cstring>

#include "game/Entity.h"
#include "game/physics/Force.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/math/Vector.h"

class kuAngles;
class kuDict;
class kuJointMat;
class kuMD5Anim;
class kuMat3;
class kuPlayer;
class kuRenderModel;
class kuTypeInfo;
struct renderEntity_s;
struct renderLight_s;
struct refSound_t;

// A name typed at the console for a file the editing tools write: refused when it holds "..", is absolute,
// names a drive or uses a backslash, so that nothing is written outside the game's folders.
bool IsSafeEditFileName(const char* name);
// Deletes an entity; the world is asked to remove itself instead, which it refuses with a game error.
void DeleteEntity(kuEntity* ent);

class kuDeclModelDef;
// The model definition the "model" key names when it has a render model, else null.
const kuDeclModelDef* ANIM_GetModelDefFromEntityDef(const kuDict* args);

class kuGameEdit {
public:
	virtual ~kuGameEdit() {}

	// Clears the record and fills it from the spawn arguments.
	virtual void ParseSpawnArgsToRenderLight(const kuDict* args, renderLight_s* renderLight);
	// Clear the record and fill it from the keys alone: they read nothing but the dictionary and the managers,
	// so the GUI's render windows and the editing tools share them with every entity.
	virtual void ParseSpawnArgsToRenderEntity(const kuDict* args, renderEntity_s* renderEntity);
	virtual void ParseSpawnArgsToRefSound(const kuDict* args, refSound_t* refSound);

	// ---- animation services (game/anim/Anim_Edit.cpp); missing definitions, models or animations give null,
	// 0, the empty string or the zero vector
	virtual kuRenderModel* ANIM_GetModelFromEntityDef(const char* classname);
	virtual const kuVec3& ANIM_GetModelOffsetFromEntityDef(const char* classname);
	// Never the default model.
	virtual kuRenderModel* ANIM_GetModelFromEntityDef(const kuDict* args);
	// May be the render model manager's default model.
	virtual kuRenderModel* ANIM_GetModelFromName(const char* modelName);
	// The first file of the named animation in the model definition the entity definition names, or null.
	virtual kuMD5Anim* ANIM_GetAnimFromEntityDef(const char* classname, const char* animname);
	// Counting the unused number 0.
	virtual int ANIM_GetNumAnimsFromEntityDef(const kuDict* args);
	virtual const char* ANIM_GetAnimNameFromEntityDef(const kuDict* args, int animNum);
	virtual kuMD5Anim* ANIM_GetAnim(const char* fileName);
	// Milliseconds; 0 for null.
	virtual int ANIM_GetLength(const kuMD5Anim* anim);
	virtual int ANIM_GetNumFrames(const kuMD5Anim* anim);
	// Poses the joints in model space at the time, one pass of the animation at full weight; a joint count or
	// array that does not fit the model is a game error, an animation of another skeleton gives every joint
	// the offset.
	virtual void ANIM_CreateAnimFrame(const kuRenderModel* model, const kuMD5Anim* anim, int numJoints,
	                                  kuJointMat* frame, int time, const kuVec3& offset, bool remove_origin_offset);
	// A new dynamic model posed at the frame (24 a second), owned by the caller; null when anything is missing.
	virtual kuRenderModel* ANIM_CreateMeshForAnim(kuRenderModel* model, const char* classname, const char* animname,
	                                              int frame, bool remove_origin_offset);

	// ---- articulated-figure editing
	// Spawns the figure in front of the local player, selected for the drag tool; false without cheats or
	// a declaration.
	virtual bool AF_SpawnEntity(const char* fileName);
	// Reloads the figure entities of the file (its extension ignored, any letter case), put to rest.
	virtual void AF_UpdateEntities(const char* fileName);
	// Parses every figure declaration changed in memory again from its file and reloads its entities.
	virtual void AF_UndoChanges();
	// A new dynamic model of the figure's "af_pose" with the "body " poses of the spawn arguments, owned by
	// the caller; a pose of the body on joint "origin" moves the whole mesh (meshOrigin, meshAxis, poseIsSet).
	virtual kuRenderModel* AF_CreateMesh(const kuDict& args, kuVec3& meshOrigin, kuMat3& meshAxis, bool& poseIsSet);

	// ---- entity selection (a null entity does nothing or gives the empty result throughout)
	virtual void ClearEntitySelection();
	// The selected spawned entities in spawn order, at most max (at least 1); the count.
	virtual int GetSelectedEntities(kuEntity* list[], int max);
	virtual void AddSelectedEntity(kuEntity* ent);
	// Activates every selected entity with the local player as activator.
	virtual void TriggerSelected();

	// ---- entities
	virtual const kuDict* FindEntityDefDict(const char* name, bool makeDefault = true) const;
	virtual bool SpawnEntityDef(const kuDict& args, kuEntity** ent);
	virtual kuEntity* FindEntity(const char* name) const;
	// "<classname>_<n>" for the first n no live entity is named; valid until the next call.
	virtual const char* GetUniqueEntityName(const char* classname) const;
	virtual void EntityGetOrigin(kuEntity* ent, kuVec3& org) const;
	virtual void EntityGetAxis(kuEntity* ent, kuMat3& axis) const;
	virtual void EntitySetOrigin(kuEntity* ent, const kuVec3& org);
	virtual void EntitySetAxis(kuEntity* ent, const kuMat3& axis);
	virtual void EntityTranslate(kuEntity* ent, const kuVec3& org);
	virtual const kuDict* EntityGetSpawnArgs(kuEntity* ent) const;
	virtual void EntityUpdateChangeableSpawnArgs(kuEntity* ent, const kuDict* dict);
	// Sets each pair in order; an empty value deletes the key.
	virtual void EntityChangeSpawnArgs(kuEntity* ent, const kuDict* newArgs);
	virtual void EntityUpdateVisuals(kuEntity* ent);
	virtual void EntitySetModel(kuEntity* ent, const char* val);
	virtual void EntityStopSound(kuEntity* ent);
	virtual void EntityDelete(kuEntity* ent);
	virtual void EntitySetColor(kuEntity* ent, const kuVec3 color);

	// ---- the local player: callers check PlayerIsValid first
	virtual bool PlayerIsValid() const;
	virtual void PlayerGetOrigin(kuVec3& org) const;
	virtual void PlayerGetAxis(kuMat3& axis) const;
	virtual void PlayerGetViewAngles(kuAngles& angles) const;
	virtual void PlayerGetEyePosition(kuVec3& org) const;

	// ---- the map file of the current map load; nothing, null or 0 without one, and for a null or empty name
	virtual const kuDict* MapGetEntityDict(const char* name) const;
	// Writes it to the path (its own name for null) as a .map under the base path.
	virtual void MapSave(const char* path = nullptr) const;
	virtual void MapSetEntityKeyVal(const char* name, const char* key, const char* val) const;
	virtual void MapCopyDictToEntity(const char* name, const kuDict* dict) const;
	// The non-empty values of the key, in entity order and not merged, at most max; the count.
	virtual int MapGetUniqueMatchingKeyVals(const char* key, const char* list[], const int max) const;
	virtual void MapAddEntity(const kuDict* dict) const;
	// The names of the entities of the class whose "soundgroup" equals match (any, for a null or empty
	// match), at most max; the count.
	virtual int MapGetEntitiesMatchingClassWithString(const char* classname, const char* match, const char* list[],
	                                                  const int max) const;
	virtual void MapRemoveEntity(const char* name) const;
	// Moves the entity's "origin" (zero when missing) by v, written with 2 decimals.
	virtual void MapEntityTranslate(const char* name, const kuVec3& v) const;
};

class kuGameEditLocal : public kuGameEdit {};

// The entity the drag tool shows where the grabbed point is pulled, carrying the drag force.
class kuCursor3D : public kuEntity {
public:
	CLASS_PROTOTYPE(kuCursor3D);

	kuForce_Drag drag;
	kuVec3 draggedPosition = kuVec3(0.0f, 0.0f, 0.0f);  // the point its second arrow points at

	void Spawn() {}
	// Evaluates the drag while thinking, then presents.
	void Think() override;
	// Draws its two arrows when its visuals were marked for update.
	void Present() override;
};

// The player's tool that grabs an entity (or one body of an active articulated figure) under the crosshair
// while the attack button is held and pulls it around; the last grabbed entity stays its selection.
class kuDragEntity {
public:
	kuDragEntity();
	// Stops dragging, clears the selection and deletes the cursor.
	~kuDragEntity();
	kuDragEntity(const kuDragEntity&) = delete;
	kuDragEntity& operator=(const kuDragEntity&) = delete;

	// Forgets the drag and the selection; the cursor stays.
	void Clear();
	// One tick of the tool for the player.
	void Update(kuPlayer* player);
	// Makes the entity (or none) the selection and stops dragging.
	void SetSelected(kuEntity* ent);
	kuEntity* GetSelected() const { return selected.GetEntity(); }
	void DeleteSelected();
	// Binds the dragged articulated-figure body to the world through a new bind constraint.
	void BindSelected();
	// Undoes those bindings on the selected articulated figure.
	void UnbindSelected();

	kuEntity* GetDragEntity() const { return dragEnt.GetEntity(); }
	int GetJoint() const { return joint; }
	int GetBodyId() const { return id; }
	const char* GetBodyName() const { return bodyName.c_str(); }
	kuCursor3D* GetCursor() const { return cursor.GetEntity(); }

private:
	kuEntityPtr<kuEntity> dragEnt;
	int joint;                       // -1 no joint
	int id;                          // clip-model or body identifier of the grabbed part
	kuVec3 localEntityPoint;         // grab point in the body's frame
	kuVec3 localPlayerPoint;         // grab point in the view's frame
	kuStr bodyName;                  // the articulated-figure body grabbed, empty otherwise
	kuEntityPtr<kuCursor3D> cursor;  // spawned on the first grab
	kuEntityPtr<kuEntity> selected;

	void StopDrag();
};

// One class the entity editor picks, with the spawn argument written beside its entities.
struct selectedTypeInfo_s {
	kuTypeInfo* typeInfo;
	kuStr textKey;
};

// Picks the entities of the classes g_editEntityMode names, draws them near the local player and keeps the
// list of selected entities.
class kuEditEntities {
public:
	kuEditEntities();

	// Selects the entity of a selectable class under the segment from origin along dir; true when the click is
	// used up (a selection was made, or the last one is less than 300 ms old).
	bool SelectEntity(const kuVec3& origin, const kuVec3& dir, const kuEntity* skip);
	// Sets its selected flag and appends it once.
	void AddSelectedEntity(kuEntity* ent);
	// Takes it out of the list; its flag stays.
	void RemoveSelectedEntity(kuEntity* ent);
	// Clears every listed entity's flag and empties the list.
	void ClearSelectedEntities();
	// Whether the entity's class is exactly one of the selectable classes, with that class's text key and the
	// colour it is drawn in.
	bool EntityIsSelectable(kuEntity* ent, kuVec4* color = nullptr, kuStr* text = nullptr) const;
	// Rebuilds the selectable classes from g_editEntityMode and draws the selectable entities nearby.
	void DisplayEntities();

	const kuList<kuEntity*>& GetSelectedList() const { return selectedEntities; }
	int NumSelectableClasses() const { return selectableEntityClasses.Num(); }

private:
	int nextSelectTime;
	kuList<selectedTypeInfo_s> selectableEntityClasses;
	kuList<kuEntity*> selectedEntities;
};

extern kuGameEditLocal gameEditLocal;
extern kuGameEdit* gameEdit;

#endif
