// The editing services' light and model records,
// the editing slots over entities, the player and the map file, and the drag
// tool, its cursor and the entity editor.

#include "game/GameEdit.h"

#include <cstdio>

#include "cm/CollisionModel.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/WorldSpawn.h"
#include "game/ai/AI.h"
#include "game/anim/AFEntity.h"
#include "game/anim/Anim.h"
#include "game/anim/Anim_Blend.h"
#include "game/physics/Physics_Monster.h"
#include "game/physics/Physics_RigidBody.h"
#include "game/player/Player.h"
#include "game/world/Light.h"
#include "game/world/Misc.h"
#include "game/world/Sound.h"
#include "kulib/Dict.h"
#include "kulib/Lexer.h"
#include "kulib/MapFile.h"
#include "kulib/geometry/Box.h"
#include "kulib/geometry/JointTransform.h"
#include "kulib/math/Angles.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundShader.h"
#include "sound/sound.h"
#include "ui/UserInterface.h"

namespace {

// Both bounds are inclusive, and a missing key gives 0. With first 4, the keys read are
// shaderParm4, shaderParm5 and so on up to last.
void ParmsFromArgs(const kuDict* args, float* parms, int first, int last) {
	for (int i = first; i <= last; i++) {
		parms[i] = args->GetFloat(va("shaderParm%i", i), "0");
	}
}

}  // namespace

// Fills a render entity from spawn arguments alone, without a game entity. The record is cleared
// first, so a field with no matching key stays zero or null, and the later tests of hModel rely on
// that.
void kuGameEdit::ParseSpawnArgsToRenderEntity(const kuDict* args, renderEntity_s* renderEntity) {
	memset(renderEntity, 0, sizeof(*renderEntity));

	const kuDeclModelDef* modelDef = nullptr;
	const char* temp = args->GetString("model");
	if (temp[0] != '\0') {
		// the game registers model definitions; a GUI's render window may draw before it starts
		bool late = false;
		if (declManager->IsRegistered(DECL_MODELDEF)) {
			modelDef = static_cast<const kuDeclModelDef*>(gameLocal.FindDecl(DECL_MODELDEF, temp, false, &late));
		}
		// A definition can be found and still have no model handle. hModel then stays null and the
		// name is tried as a model file next.
		if (modelDef != nullptr) {
			renderEntity->hModel = modelDef->ModelHandle();
		}
		// a model declaration still loading is no model file
		if (renderEntity->hModel == nullptr && renderModelManager != nullptr && !late) {
			renderEntity->hModel = renderModelManager->FindModel(temp);
		}
	}
	if (renderEntity->hModel != nullptr) {
		renderEntity->bounds = renderEntity->hModel->Bounds(renderEntity);
	} else {
		renderEntity->bounds.Zero();
	}

	temp = args->GetString("skin");
	// An explicit "skin" key wins. The model definition's default skin is used only when the key
	// is empty or missing.
	if (temp[0] != '\0') {
		renderEntity->customSkin = gameLocal.FindSkin(temp);
	} else if (modelDef != nullptr) {
		renderEntity->customSkin = modelDef->GetDefaultSkin();
	}

	temp = args->GetString("shader");
	if (temp[0] != '\0') {
		renderEntity->customMaterial = gameLocal.FindMaterial(temp);
	}

	args->GetVector("origin", "0 0 0", renderEntity->origin);
	// A "rotation" matrix takes precedence over "angle". Without one, "angle" "90" becomes
	// kuAngles(0, 90, 0), and an angle of 0 gives the identity axis.
	if (!args->GetMatrix("rotation", "1 0 0 0 1 0 0 0 1", renderEntity->axis)) {
		const float angle = args->GetFloat("angle");
		renderEntity->axis = angle != 0.0f ? kuAngles(0.0f, angle, 0.0f).ToMat3() : mat3_identity;
	}

	renderEntity->soundEmitter = nullptr;

	const kuVec3 color = args->GetVector("_color", "1 1 1");
	renderEntity->materialParms[SHADERPARM_RED] = color.x;
	renderEntity->materialParms[SHADERPARM_GREEN] = color.y;
	renderEntity->materialParms[SHADERPARM_BLUE] = color.z;
	// "_color" carries only three components, so alpha comes from shaderParm3 and defaults to 1.
	// The remaining parameters start at 4 and default to 0, which is why alpha is not read by the
	// same loop.
	renderEntity->materialParms[SHADERPARM_ALPHA] = args->GetFloat("shaderParm3", "1");
	ParmsFromArgs(args, renderEntity->materialParms, 4, MAX_ENTITY_SHADER_PARMS - 1);

	renderEntity->skipDynamicInteractions = args->GetBool("noDynamicInteractions", "0");
	renderEntity->noShadowCasting = args->GetBool("noshadows", "0");
	renderEntity->noSelfShadowing = args->GetBool("noselfshadows", "0");

	// a GUI whose parameters come from these keys needs its own copy
	const bool needUnique = args->MatchPrefix("gui_parm") != nullptr;
	static const char* const guiKeys[MAX_RENDERENTITY_GUI] = {"gui", "gui2", "gui3"};
	for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
		temp = args->GetString(guiKeys[i]);
		if (temp[0] != '\0' && uiManager != nullptr) {
			renderEntity->guis[i] = uiManager->FindGui(temp, true, needUnique, false);
			UpdateGuiParms(renderEntity->guis[i], args);
		}
	}
}

// Fills a sound record from the "s_" keys. The flag loop only ORs bits in, so it depends on the
// clearing here to start from no flags.
void kuGameEdit::ParseSpawnArgsToRefSound(const kuDict* args, refSound_t* refSound) {
	memset(refSound, 0, sizeof(*refSound));
	refSound->minDistance = args->GetFloat("s_mindistance");
	refSound->maxDistance = args->GetFloat("s_maxdistance");
	refSound->volume = args->GetFloat("s_volume");
	refSound->shakes = args->GetFloat("s_shakes");
	args->GetVector("origin", "0 0 0", refSound->origin);
	refSound->referenceSound = nullptr;
	// The default of -1 keeps a missing key distinct from a diversity explicitly set to 0.
	refSound->diversity = args->GetFloat("s_diversity", "-1");
	refSound->waitfortrigger = args->GetBool("s_waitfortrigger");

	static const struct {
		const char* key;
		int bit;
	} flagKeys[] = {{"s_omni", SHF_OMNIDIRECTIONAL},
	                {"s_looping", SHF_LOOPING},
	                {"s_occlusion", SHF_NO_OCCLUSION},
	                {"s_global", SHF_GLOBAL},
	                {"s_unclamped", SHF_UNCLAMPED}};
	for (const auto& f : flagKeys) {
		if (args->GetInt(f.key, "0") != 0) {
			refSound->soundShaderFlags |= f.bit;
		}
	}
	refSound->soundClass = args->GetInt("s_soundClass", "0");

	const char* temp = args->GetString("s_shader");
	if (temp[0] != '\0') {
		refSound->shader = gameLocal.FindSound(temp);
	}
}

// Judges the text of the name only. ".." is refused anywhere in it, so "maps/a..b" fails as well
// as "../a", while "maps/a" passes. MapSave asks this before writing.
bool IsSafeEditFileName(const char* name) {
	if (name == nullptr || name[0] == '\0' || strstr(name, "..") != nullptr || strchr(name, '\\') != nullptr) {
		return false;
	}
	if (name[0] == '/' || strchr(name, ':') != nullptr) {
		return false;  // absolute, a drive or another device
	}
	return true;
}

// The world refuses through its own removal; deleting it would leave the game pointing at nothing.
void DeleteEntity(kuEntity* ent) {
	if (ent != nullptr && ent == gameLocal.world) {
		ent->ProcessEvent(&EV_Remove);
		return;
	}
	// Deleting null does nothing, so callers may pass the result of a lookup or an empty handle
	// unchecked.
	delete ent;
}

// ---- entity selection ------------------------------------------------------------------

void kuGameEdit::ClearEntitySelection() {
	// Goes through all spawned entities rather than the editor's list, so a flag set without the
	// editor is cleared too.
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		ent->flags.selected = false;
	}
	// the editor comes with the first map load
	if (gameLocal.editEntities != nullptr) {
		gameLocal.editEntities->ClearSelectedEntities();
	}
}

// Reads the entities' selected flags, not the editor's list. It stops once max entries are written
// and returns the number written; the rest of the array is left untouched.
int kuGameEdit::GetSelectedEntities(kuEntity* list[], int max) {
	int num = 0;
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr && num < max; ent = ent->spawnNode.Next()) {
		if (ent->flags.selected) {
			list[num++] = ent;
		}
	}
	return num;
}

void kuGameEdit::AddSelectedEntity(kuEntity* ent) {
	if (ent != nullptr && gameLocal.editEntities != nullptr) {
		gameLocal.editEntities->AddSelectedEntity(ent);
	}
}

void kuGameEdit::TriggerSelected() {
	// Without a local player this is null, and the selected entities are then activated with a
	// null activator.
	kuPlayer* player = gameLocal.GetLocalPlayer();
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr;) {
		// an activation may remove the entity
		kuEntity* next = ent->spawnNode.Next();
		if (ent->flags.selected) {
			ent->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(player));
		}
		ent = next;
	}
}

// ---- entities ---------------------------------------------------------------------------

const kuDict* kuGameEdit::FindEntityDefDict(const char* name, bool makeDefault) const {
	return gameLocal.FindEntityDefDict(name, makeDefault);
}

bool kuGameEdit::SpawnEntityDef(const kuDict& args, kuEntity** ent) {
	return gameLocal.SpawnEntityDef(args, ent);
}

kuEntity* kuGameEdit::FindEntity(const char* name) const {
	return gameLocal.FindEntity(name);
}

// The result points to one static buffer, which the next call overwrites, so copy it to keep it.
// If light_0 and light_1 exist, "light" gives light_2. The name is not reserved: a second call
// before anything is spawned under it gives the same one. With all MAX_GENTITIES numbers taken,
// the last name is returned without a lookup.
const char* kuGameEdit::GetUniqueEntityName(const char* classname) const {
	static char name[1024];
	int n = 0;
	for (; n < MAX_GENTITIES; n++) {
		kuStr::snPrintf(name, sizeof(name), "%s_%d", classname, n);
		if (gameLocal.FindEntity(name) == nullptr) {
			return name;
		}
	}
	kuStr::snPrintf(name, sizeof(name), "%s_%d", classname, n);
	return name;
}

// For a null entity the output keeps the value the caller gave it, so set it beforehand if the
// entity may be missing. EntityGetAxis does the same.
void kuGameEdit::EntityGetOrigin(kuEntity* ent, kuVec3& org) const {
	if (ent != nullptr) {
		org = ent->GetPhysics()->GetOrigin();
	}
}

void kuGameEdit::EntityGetAxis(kuEntity* ent, kuMat3& axis) const {
	if (ent != nullptr) {
		axis = ent->GetPhysics()->GetAxis();
	}
}

void kuGameEdit::EntitySetOrigin(kuEntity* ent, const kuVec3& org) {
	if (ent != nullptr) {
		ent->SetOrigin(org);
	}
}

void kuGameEdit::EntitySetAxis(kuEntity* ent, const kuMat3& axis) {
	if (ent != nullptr) {
		ent->SetAxis(axis);
	}
}

void kuGameEdit::EntityTranslate(kuEntity* ent, const kuVec3& org) {
	if (ent != nullptr) {
		ent->GetPhysics()->Translate(org, -1);
	}
}

// Hands out the entity's own dictionary, not a copy: later changes show through the pointer, and
// it is valid only as long as the entity.
const kuDict* kuGameEdit::EntityGetSpawnArgs(kuEntity* ent) const {
	return ent != nullptr ? &ent->spawnArgs : nullptr;
}

void kuGameEdit::EntityUpdateChangeableSpawnArgs(kuEntity* ent, const kuDict* dict) {
	if (ent != nullptr) {
		ent->UpdateChangeableSpawnArgs(dict);
	}
}

// Merges newArgs into the spawn arguments: an empty value deletes its key, and keys not mentioned
// stay. Given "a" "1" and "b" "", it sets a and removes b. Only the dictionary changes; the entity
// itself is not told.
void kuGameEdit::EntityChangeSpawnArgs(kuEntity* ent, const kuDict* newArgs) {
	if (ent == nullptr || newArgs == nullptr) {
		return;
	}
	for (int i = 0; i < newArgs->GetNumKeyVals(); i++) {
		const kuKeyValue* kv = newArgs->GetKeyVal(i);
		if (kv->GetValue().Length() > 0) {
			ent->spawnArgs.Set(kv->GetKey().c_str(), kv->GetValue().c_str());
		} else {
			ent->spawnArgs.Delete(kv->GetKey().c_str());
		}
	}
}

void kuGameEdit::EntityUpdateVisuals(kuEntity* ent) {
	if (ent != nullptr) {
		ent->UpdateVisuals();
	}
}

void kuGameEdit::EntitySetModel(kuEntity* ent, const char* val) {
	if (ent != nullptr) {
		// The spawn argument is changed along with the live model so that the two keep naming the
		// same one.
		ent->spawnArgs.Set("model", val);
		ent->SetModel(val);
	}
}

void kuGameEdit::EntityStopSound(kuEntity* ent) {
	if (ent != nullptr) {
		ent->StopSound(0, false);
	}
}

void kuGameEdit::EntityDelete(kuEntity* ent) {
	DeleteEntity(ent);
}

void kuGameEdit::EntitySetColor(kuEntity* ent, const kuVec3 color) {
	if (ent != nullptr) {
		ent->SetColor(color);
	}
}

// ---- the local player ---------------------------------------------------------------

bool kuGameEdit::PlayerIsValid() const {
	return gameLocal.GetLocalPlayer() != nullptr;
}

// This getter and the three below it dereference the local player without a test, so callers must
// have had true from PlayerIsValid first.
void kuGameEdit::PlayerGetOrigin(kuVec3& org) const {
	org = gameLocal.GetLocalPlayer()->GetPhysics()->GetOrigin();
}

void kuGameEdit::PlayerGetAxis(kuMat3& axis) const {
	axis = gameLocal.GetLocalPlayer()->GetPhysics()->GetAxis();
}

void kuGameEdit::PlayerGetViewAngles(kuAngles& angles) const {
	angles = gameLocal.GetLocalPlayer()->viewAngles;
}

void kuGameEdit::PlayerGetEyePosition(kuVec3& org) const {
	org = gameLocal.GetLocalPlayer()->GetEyePosition();
}

// ---- the map file -------------------------------------------------------------------------

namespace {

// The named map entity of the level's map file; null without a file, for a null or empty name, or when none
// carries the name.
kuMapEntity* NamedMapEntity(const char* name) {
	if (name == nullptr || name[0] == '\0') {
		return nullptr;
	}
	kuMapFile* mapFile = gameLocal.GetLevelMap();
	return mapFile != nullptr ? mapFile->FindEntity(name) : nullptr;
}

}  // namespace

// The result points into the loaded map file and lasts only as long as that map entity. It
// describes the file's entity, not the one running in the game.
const kuDict* kuGameEdit::MapGetEntityDict(const char* name) const {
	const kuMapEntity* mapent = NamedMapEntity(name);
	return mapent != nullptr ? &mapent->epairs : nullptr;
}

void kuGameEdit::MapSave(const char* path) const {
	kuMapFile* mapFile = gameLocal.GetLevelMap();
	if (mapFile == nullptr) {
		return;
	}
	// A null path means the map's own name. Both sources go through the same check, so a map
	// loaded under a name that fails it cannot be saved back without giving another path.
	const char* target = path != nullptr ? path : mapFile->name.c_str();
	if (!IsSafeEditFileName(target)) {
		gameLocal.Warning("refusing to write map '%s': the name leaves the game's folders", target);
		return;
	}
	mapFile->Write(target, ".map");
}

void kuGameEdit::MapSetEntityKeyVal(const char* name, const char* key, const char* val) const {
	if (kuMapEntity* mapent = NamedMapEntity(name)) {
		mapent->epairs.Set(key, val);
	}
}

// Overwrites the keys in dict and keeps the others. Unlike EntityChangeSpawnArgs, an empty value
// is passed to Set as it is and does not delete the key.
void kuGameEdit::MapCopyDictToEntity(const char* name, const kuDict* dict) const {
	kuMapEntity* mapent = NamedMapEntity(name);
	if (mapent == nullptr || dict == nullptr) {
		return;
	}
	for (int i = 0; i < dict->GetNumKeyVals(); i++) {
		const kuKeyValue* kv = dict->GetKeyVal(i);
		mapent->epairs.Set(kv->GetKey().c_str(), kv->GetValue().c_str());
	}
}

int kuGameEdit::MapGetUniqueMatchingKeyVals(const char* key, const char* list[], const int max) const {
	const kuMapFile* mapFile = gameLocal.GetLevelMap();
	int count = 0;
	if (mapFile == nullptr) {
		return 0;
	}
	for (int i = 0; i < mapFile->entities.Num() && count < max; i++) {
		const kuMapEntity* ent = mapFile->entities[i];
		if (ent == nullptr) {
			continue;
		}
		const char* value = ent->epairs.GetString(key);
		if (value[0] != '\0') {
			list[count++] = value;
		}
	}
	return count;
}

// Adds an entity to the map file's data only. Nothing is spawned in the running game, and the file
// on disk changes only with MapSave.
void kuGameEdit::MapAddEntity(const kuDict* dict) const {
	kuMapFile* mapFile = gameLocal.GetLevelMap();
	if (mapFile == nullptr || dict == nullptr) {
		return;
	}
	kuMapEntity* ent = Mem_New<kuMapEntity, TAG_KULIB_MAPFILE>();
	ent->epairs = *dict;
	mapFile->AddEntity(ent);
}

// Lists the names of map entities of one class, compared without regard to case. A null or empty
// match accepts any "soundgroup". The strings belong to the map entities, so use them before the
// map is edited; at most max are written.
int kuGameEdit::MapGetEntitiesMatchingClassWithString(const char* classname, const char* match, const char* list[],
                                                      const int max) const {
	const kuMapFile* mapFile = gameLocal.GetLevelMap();
	int count = 0;
	if (mapFile == nullptr) {
		return 0;
	}
	for (int i = 0; i < mapFile->entities.Num() && count < max; i++) {
		const kuMapEntity* ent = mapFile->entities[i];
		if (ent == nullptr || kuStr::Icmp(ent->epairs.GetString("classname"), classname) != 0) {
			continue;
		}
		if (match != nullptr && match[0] != '\0' && kuStr::Icmp(ent->epairs.GetString("soundgroup"), match) != 0) {
			continue;
		}
		list[count++] = ent->epairs.GetString("name");
	}
	return count;
}

void kuGameEdit::MapRemoveEntity(const char* name) const {
	kuMapFile* mapFile = gameLocal.GetLevelMap();
	if (mapFile != nullptr) {
		mapFile->RemoveEntity(mapFile->FindEntity(name));
	}
}

void kuGameEdit::MapEntityTranslate(const char* name, const kuVec3& v) const {
	// The origin is held as text, so it is parsed, moved and written back. The running entity
	// keeps its place; EntityTranslate moves that one.
	if (kuMapEntity* mapent = NamedMapEntity(name)) {
		kuVec3 origin = mapent->epairs.GetVector("origin", "");
		origin += v;
		mapent->epairs.Set("origin", origin.ToString(2));
	}
}

// ---- the 3D cursor -------------------------------------------------------------------------

CLASS_DECLARATION(kuEntity, kuCursor3D)
END_CLASS

void kuCursor3D::Think() {
	// TF_THINK is set only while something movable is being dragged. StopDrag clears it, which
	// ends the pull on the physics but leaves the cursor entity in place for the next drag.
	if ((thinkFlags & TF_THINK) != 0) {
		drag.Evaluate(gameLocal.time);
	}
	Present();
}

void kuCursor3D::Present() {
	if ((thinkFlags & TF_VISUALS) == 0) {
		return;
	}
	// The request is used up here, even when there is no render world to draw in.
	// kuDragEntity::Update has to set TF_VISUALS again each tick for the arrows to stay visible.
	BecomeInactive(TF_VISUALS);
	if (gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	const kuVec3& origin = GetPhysics()->GetOrigin();
	const kuMat3& axis = GetPhysics()->GetAxis();
	// The yellow arrow points at the cursor from 5 units along -axis[1] and 5 along axis[2]. The
	// red one runs from the cursor to the dragged point, showing how far the object lags behind.
	gameLocal.gameRenderWorld->DebugArrow(colorYellow, origin - axis[1] * 5.0f + axis[2] * 5.0f, origin, 2, 0);
	gameLocal.gameRenderWorld->DebugArrow(colorRed, origin, draggedPosition, 2, 0);
}

// ---- the drag tool ---------------------------------------------------------------------------

namespace {

// Clip-model identifiers encode a joint j as -1 - j.
int JointFromClipModelId(int id) {
	// The encoding is its own inverse: joint 3 is stored as -4, and -1 - (-4) gives 3 again.
	// Identifiers of 0 and above name no joint and give -1.
	return id < 0 ? -1 - id : -1;
}

bool DraggablePhysics(const kuPhysics* phys) {
	return phys->IsType(kuPhysics_AF::Type) || phys->IsType(kuPhysics_RigidBody::Type) ||
	       phys->IsType(kuPhysics_Monster::Type);
}

// Gives null for a null entity, for another class and for a figure that is not active, so callers
// need a single test.
kuAFEntity_Base* ActiveAF(kuEntity* ent) {
	if (ent == nullptr || !ent->IsType(kuAFEntity_Base::Type)) {
		return nullptr;
	}
	kuAFEntity_Base* af = static_cast<kuAFEntity_Base*>(ent);
	return af->IsActiveAF() ? af : nullptr;
}

}  // namespace

kuDragEntity::kuDragEntity()
    : joint(-1), id(0), localEntityPoint(0.0f, 0.0f, 0.0f), localPlayerPoint(0.0f, 0.0f, 0.0f) {}

kuDragEntity::~kuDragEntity() {
	// StopDrag reaches through the cursor handle, so it runs before the cursor entity is deleted.
	StopDrag();
	selected.SetEntity(nullptr);
	delete cursor.GetEntity();
	cursor.SetEntity(nullptr);
}

void kuDragEntity::Clear() {
	dragEnt.SetEntity(nullptr);
	joint = -1;
	id = 0;
	localEntityPoint.Zero();
	localPlayerPoint.Zero();
	bodyName.Clear();
	selected.SetEntity(nullptr);
}

// Ends the pull but keeps the selection, so DeleteSelected and UnbindSelected still have their
// target after the button is released.
void kuDragEntity::StopDrag() {
	dragEnt.SetEntity(nullptr);
	if (kuCursor3D* cur = cursor.GetEntity()) {
		cur->BecomeInactive(TF_THINK);
	}
}

void kuDragEntity::SetSelected(kuEntity* ent) {
	selected.SetEntity(ent);
	StopDrag();
}

// Runs the tool for one tick. Pressing attack picks the entity in view, holding it carries the
// cursor along with the view, and releasing it ends the drag. The cursor's Think does the actual
// pulling. On the tick of release the function returns early, before the selection box is drawn.
void kuDragEntity::Update(kuPlayer* player) {
	kuVec3 viewPoint;
	kuMat3 viewAxis;
	player->GetViewPos(viewPoint, viewAxis);
	const bool attack = (player->usercmd.buttons & BUTTON_ATTACK) != 0;

	kuEntity* drag = dragEnt.GetEntity();
	// The handle keeps its spawn id after its entity is removed. A null entity with a nonzero id
	// therefore means the target vanished, not that no drag was going on.
	if (drag == nullptr && dragEnt.GetSpawnId() != 0) {
		StopDrag();  // the dragged entity went away
	}

	if (drag == nullptr && attack) {
		trace_s trace;
		const kuVec3 end = viewPoint + viewAxis[0] * 2048.0f;
		gameLocal.clip.Translation(trace, viewPoint, end, nullptr, mat3_identity,
		                           CONTENTS_SOLID | CONTENTS_RENDERMODEL | CONTENTS_BODY, player);
		const int entityNum = trace.contact.entityNum;
		// A fraction of 1 means the trace hit nothing. The range test comes before the array
		// access because the contact's number is used as an index.
		kuEntity* newEnt = trace.fraction < 1.0f && entityNum >= 0 && entityNum < MAX_GENTITIES
		                       ? gameLocal.entities[entityNum]
		                       : nullptr;
		if (newEnt != nullptr) {
			int newId = trace.contact.clipModelId;
			// Hitting a bound entity drags its master instead, so the identifier must be put in
			// the master's terms. A bind to joint 5 becomes -1 - 5 = -6, which
			// JointFromClipModelId later turns back into 5; without a joint the bound body's
			// number is used.
			if (newEnt->GetBindMaster() != nullptr) {
				newId = newEnt->bindJoint != -1 ? -1 - newEnt->bindJoint : newEnt->bindBody;
				newEnt = newEnt->GetBindMaster();
			}
			int newJoint = -1;
			kuStr newBodyName;
			if (kuAFEntity_Base* af = ActiveAF(newEnt)) {
				// The joint has to be decoded first, because the next line replaces the clip-model
				// identifier with a body number.
				newJoint = JointFromClipModelId(newId);
				newId = af->BodyForClipModelId(newId);
				if (newId >= 0 && newId < af->GetAFPhysics()->GetNumBodies()) {
					newBodyName = af->GetAFPhysics()->GetBody(newId)->GetName();
				}
			} else if (!newEnt->IsType(kuWorldspawn::Type)) {
				newJoint = JointFromClipModelId(newId);
			} else {
				// The world cannot be dragged. Clearing newEnt skips the block below, so the
				// earlier selection stays.
				newEnt = nullptr;
			}

			if (newEnt != nullptr) {
				dragEnt.SetEntity(newEnt);
				selected.SetEntity(newEnt);
				joint = newJoint;
				id = newId;
				bodyName = newBodyName;
				if (cursor.GetEntity() == nullptr) {
					// The cursor is spawned at the first pick and reused by later ones. Spawning
					// may fail, so each later use tests the handle again.
					cursor.SetEntity(static_cast<kuCursor3D*>(gameLocal.SpawnEntityType(kuCursor3D::Type, nullptr)));
				}
				kuCursor3D* cur = cursor.GetEntity();
				kuPhysics* phys = newEnt->GetPhysics();
				// The grabbed point is stored in view coordinates; multiplying by the transpose
				// undoes the view rotation. With an unrotated view at (0, 0, 64) and a hit at
				// (100, 0, 64) this is (100, 0, 0), so the cursor stays 100 units ahead however
				// the player turns.
				localPlayerPoint = (trace.contact.point - viewPoint) * viewAxis.Transpose();
				// The same point in the frame of the grabbed body, so the pull stays attached to
				// that spot while the body moves and turns.
				localEntityPoint = (trace.contact.point - phys->GetOrigin(id)) * phys->GetAxis(id).Transpose();
				if (cur != nullptr) {
					cur->drag.Init(g_dragDamping.GetFloat());
					cur->drag.SetPhysics(phys, id, localEntityPoint);
					cur->BecomeActive(TF_VISUALS);
					// other physics show the cursor but do not move
					if (DraggablePhysics(phys)) {
						cur->BecomeActive(TF_THINK);
					}
				}
				// Lets the tick that picked the entity go straight on to place the cursor and draw
				// its label.
				drag = newEnt;
			}
		}
	}

	kuCursor3D* cur = cursor.GetEntity();
	if (drag != nullptr && cur != nullptr) {
		if (!attack) {
			StopDrag();
			return;
		}
		// Reverses the conversion made at the pick, using this tick's view, so the cursor follows
		// both movement and turning.
		cur->SetOrigin(viewPoint + localPlayerPoint * viewAxis);
		cur->SetAxis(viewAxis);
		// the move changed its visuals: it presents its arrows this tick
		cur->BecomeActive(TF_VISUALS);
		const kuVec3& cursorOrigin = cur->GetPhysics()->GetOrigin();
		// This only sets the target. The force is applied when the cursor's Think evaluates the
		// drag.
		cur->drag.SetDragPosition(cursorOrigin);

		renderEntity_s* renderEntity = drag->GetRenderEntity();
		kuAnimator* animator = drag->GetAnimator();
		kuStr text;
		kuVec3 jointOrigin;
		kuMat3 jointAxis;
		if (joint != -1 && renderEntity != nullptr && animator != nullptr) {
			if (!animator->GetJointTransform(joint, gameLocal.time, jointOrigin, jointAxis)) {
				jointOrigin.Zero();
			}
			// The joint's origin is relative to the model, so it is rotated by the entity's axis
			// and then moved by its origin. If the joint lookup failed, the zeroed offset leaves
			// the model's own origin.
			cur->draggedPosition = renderEntity->origin + jointOrigin * renderEntity->axis;
			text = va("%s\n%s\n%s, %s", drag->GetName(), drag->GetClassname(), animator->GetJointName(joint),
			          bodyName.c_str());
		} else {
			// Without a joint to point at, the red arrow shrinks to zero length, since both of its
			// ends are the cursor.
			cur->draggedPosition = cursorOrigin;
			text = va("%s\n%s\n%s", drag->GetName(), drag->GetClassname(), bodyName.c_str());
		}
		if (gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->DrawTextA(text.c_str(), cursorOrigin, 0.1f, colorWhite, viewAxis, 1, 0, false);
		}
	}

	kuEntity* sel = selected.GetEntity();
	if (sel != nullptr && g_dragShowSelection.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		if (const renderEntity_s* renderEntity = sel->GetRenderEntity()) {
			gameLocal.gameRenderWorld->DebugBox(
			    colorYellow, kuBox(renderEntity->bounds, renderEntity->origin, renderEntity->axis), 0);
		}
	}
}

// The entity goes first, then the handle, and StopDrag follows in case it was also being dragged.
// The world is refused by DeleteEntity, but it is deselected all the same.
void kuDragEntity::DeleteSelected() {
	DeleteEntity(selected.GetEntity());
	selected.SetEntity(nullptr);
	StopDrag();
}

// Ties the grabbed body of an active figure to the world with a ball-and-socket constraint at the
// grabbed joint. It works on the dragged entity, not the selected one, so it does nothing once the
// drag has ended. Earlier constraints of the same body are removed first.
void kuDragEntity::BindSelected() {
	kuAFEntity_Base* af = ActiveAF(dragEnt.GetEntity());
	if (af == nullptr) {
		return;
	}
	const kuPhysics_AF* figure = af->GetAFPhysics();
	const kuStr bindBodyName = id >= 0 && id < figure->GetNumBodies() ? figure->GetBody(id)->GetName() : "";
	int largestNum = 1;

	const char* const prefix = "bindConstraint ";
	const kuKeyValue* kv = af->spawnArgs.MatchPrefix(prefix, nullptr);
	while (kv != nullptr) {
		kuStr key = kv->GetKey();
		key.StripLeading(prefix);
		key.StripTrailing(prefix);
		int num = 0;
		// Finds a number above those in use: with bind1 and bind3 the new key is bind4, and gaps
		// are not filled. A pair deleted further down has already been counted here.
		if (sscanf(key.c_str(), "bind%d", &num) == 1 && num >= largestNum) {
			largestNum = num + 1;
		}
		const kuStr value = kv->GetValue();
		// The value reads as constraint type, body, joint; only the second token matters here. The
		// lexer is kept quiet because the text comes from the map and may be malformed.
		kuLexer lexer(LEXER_NOERRORS | LEXER_NOWARNINGS | LEXER_NOFATALERRORS);
		lexer.LoadMemory(value.c_str(), value.Length(), "bindConstraint");
		kuToken type, bodyToken;
		lexer.ReadToken(&type);
		lexer.ReadToken(&bodyToken);
		if (kuStr::Icmp(bodyToken.c_str(), bindBodyName.c_str()) == 0) {
			// the walk starts again: the deletion moved the pairs behind it
			af->spawnArgs.Delete(kv->GetKey().c_str());
			kv = af->spawnArgs.MatchPrefix(prefix, nullptr);
		} else {
			kv = af->spawnArgs.MatchPrefix(prefix, kv);
		}
	}

	const kuAnimator* animator = af->GetAnimator();
	const char* jointName = animator != nullptr ? animator->GetJointName(joint) : "";
	af->spawnArgs.Set(va("bindConstraint bind%d", largestNum),
	                  va("ballAndSocket %s %s", bindBodyName.c_str(), jointName));
	af->spawnArgs.Set("bind", "worldspawn");
	af->Bind(gameLocal.world, true);
}

// Uses the selected figure, so it also works after the drag has ended. It undoes the live binding
// and then removes the spawn arguments that describe one.
void kuDragEntity::UnbindSelected() {
	kuAFEntity_Base* af = ActiveAF(selected.GetEntity());
	if (af == nullptr) {
		return;
	}
	af->Unbind();
	while (const kuKeyValue* kv = af->spawnArgs.MatchPrefix("bindConstraint ", nullptr)) {
		// The key is copied because kv belongs to the dictionary that Delete is about to change.
		// For the same reason each round searches again from the start.
		const kuStr key = kv->GetKey();
		af->spawnArgs.Delete(key.c_str());
	}
	af->spawnArgs.Delete("bind");
	af->spawnArgs.Delete("bindToJoint");
	af->spawnArgs.Delete("bindToBody");
}

// ---- the entity editor ----------------------------------------------------------------------

kuEditEntities::kuEditEntities() : nextSelectTime(0) {
	selectableEntityClasses.SetGranularity(16);
	selectedEntities.SetGranularity(16);
}

// True means the click was used by the editor, false that the caller may treat it as usual. The
// class list comes from DisplayEntities, so nothing can be selected before that has run with an
// edit mode set.
bool kuEditEntities::SelectEntity(const kuVec3& origin, const kuVec3& dir, const kuEntity* skip) {
	if (g_editEntityMode.GetInteger() == 0 || selectableEntityClasses.Num() == 0) {
		return false;
	}
	if (gameLocal.time < nextSelectTime) {
		return true;
	}
	// Limits attempts to one per 300 ms, whether or not they hit. After an attempt at time 1000,
	// calls before 1300 return true without tracing.
	nextSelectTime = gameLocal.time + 300;

	const kuVec3 end = origin + dir * 4096.0f;
	kuEntity* ent = nullptr;
	// Classes are tried in list order and the first hit ends the search. In mode 2 a sound on the
	// line is taken before a light, even if the light is nearer.
	for (int i = 0; i < selectableEntityClasses.Num() && ent == nullptr; i++) {
		ent = gameLocal.FindTraceEntity(origin, end, *selectableEntityClasses[i].typeInfo, skip);
	}
	if (ent == nullptr) {
		return false;
	}
	ClearSelectedEntities();
	if (!EntityIsSelectable(ent)) {
		return false;
	}
	AddSelectedEntity(ent);
	gameLocal.Printf("entity #%d: %s '%s'\n", ent->entityNumber, ent->GetClassname(), ent->name.c_str());
	ent->ShowEditingDialog();
	return true;
}

// Sets the flag and the list entry together; AddUnique keeps a repeated selection from adding a
// second entry. The entity must not be null.
void kuEditEntities::AddSelectedEntity(kuEntity* ent) {
	ent->flags.selected = true;
	selectedEntities.AddUnique(ent);
}

void kuEditEntities::RemoveSelectedEntity(kuEntity* ent) {
	selectedEntities.Remove(ent);
}

void kuEditEntities::ClearSelectedEntities() {
	for (int i = 0; i < selectedEntities.Num(); i++) {
		// The entries are plain pointers and are dereferenced here, so an entity must be taken off
		// the list before it is deleted.
		selectedEntities[i]->flags.selected = false;
	}
	selectedEntities.Clear();
}

bool kuEditEntities::EntityIsSelectable(kuEntity* ent, kuVec4* color, kuStr* text) const {
	for (int i = 0; i < selectableEntityClasses.Num(); i++) {
		// Compares the exact class, so an entity of a derived class does not match. The first
		// match fills the outputs, which are optional and stay untouched when the result is false.
		// A selected entity is red; otherwise the colour follows the position in the list, so in
		// mode 2 sounds are green and lights yellow.
		if (ent->GetType() != selectableEntityClasses[i].typeInfo) {
			continue;
		}
		if (text != nullptr) {
			*text = selectableEntityClasses[i].textKey;
		}
		if (color != nullptr) {
			if (ent->flags.selected) {
				*color = colorRed;
			} else {
				*color = i == 1 ? colorYellow : i == 2 ? colorBlue : colorGreen;
			}
		}
		return true;
	}
	return false;
}

void kuEditEntities::DisplayEntities() {
	const kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr) {
		return;
	}
	// Rebuilt at each call, since SelectEntity and EntityIsSelectable work from it. Clearing
	// before the switch leaves the list empty when the mode is off or unknown, and filling it
	// before the render world test keeps selection working when nothing can be drawn.
	selectableEntityClasses.Clear();
	const auto add = [this](kuTypeInfo& type, const char* key) { selectableEntityClasses.Append({&type, kuStr(key)}); };
	switch (g_editEntityMode.GetInteger()) {
		case 1:
			add(kuLight::Type, "texture");
			break;
		case 2:
			add(kuSound::Type, "s_shader");
			add(kuLight::Type, "texture");
			break;
		case 3:
			add(kuAFEntity_Base::Type, "articulatedFigure");
			break;
		case 4:
			add(kuFuncEmitter::Type, "model");
			break;
		case 5:
			add(kuAI::Type, "name");
			break;
		case 6:
			add(kuEntity::Type, "name");
			break;
		case 7:
			add(kuEntity::Type, "model");
			break;
		default:
			return;
	}
	kuRenderWorld* world = gameLocal.gameRenderWorld;
	if (world == nullptr) {
		return;
	}

	const kuVec3& playerOrigin = player->GetPhysics()->GetOrigin();
	// These are cubes around the player, not spheres. An entity 300 units away along x gets its
	// box but no text, one at 100 gets both, and one at 600 is skipped.
	const kuBounds viewBounds(playerOrigin - kuVec3(512.0f, 512.0f, 512.0f),
	                          playerOrigin + kuVec3(512.0f, 512.0f, 512.0f));
	const kuBounds viewTextBounds(playerOrigin - kuVec3(128.0f, 128.0f, 128.0f),
	                              playerOrigin + kuVec3(128.0f, 128.0f, 128.0f));
	const kuMat3 axis = player->viewAngles.ToMat3();

	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		kuVec4 color;
		kuStr textKey;
		if (!EntityIsSelectable(ent, &color, &textKey)) {
			continue;
		}
		bool drawArrows = false;
		if (ent->GetType() == &kuAFEntity_Base::Type) {
			if (!static_cast<kuAFEntity_Base*>(ent)->IsActiveAF()) {
				continue;
			}
		} else if (ent->GetType() == &kuSound::Type) {
			drawArrows = ent->flags.selected;
			const kuSoundShader* shader = declManager->FindSound(ent->spawnArgs.GetString(textKey.c_str()), true);
			if (shader != nullptr && (shader->HasDefaultSound() || shader->GetState() == DS_DEFAULTED)) {
				// Magenta marks a sound whose shader is defaulted or has the default sound. It
				// replaces the colour chosen before, so it shows even on a selected entity.
				color.Set(1.0f, 0.0f, 1.0f, 1.0f);
			}
		} else if (ent->GetType() == &kuFuncEmitter::Type) {
			drawArrows = ent->flags.selected;
		}

		const kuVec3& entOrg = ent->GetPhysics()->GetOrigin();
		if (!viewBounds.ContainsPoint(entOrg)) {
			continue;
		}
		// Expanding a single point by 8 gives a cube 16 units wide, whatever the size of the
		// entity's model.
		world->DebugBounds(color, kuBounds(entOrg).Expand(8.0f), vec3_origin, 0);
		if (drawArrows) {
			struct {
				kuVec3 dir;
				const kuVec4* color;
				const char* label;
			} arrows[] = {
			    {kuVec3(1.0f, 0.0f, 0.0f), &colorWhite, "x+"}, {kuVec3(-1.0f, 0.0f, 0.0f), &colorWhite, "x-"},
			    {kuVec3(0.0f, 1.0f, 0.0f), &colorGreen, "y+"}, {kuVec3(0.0f, -1.0f, 0.0f), &colorGreen, "y-"},
			    {kuVec3(0.0f, 0.0f, 1.0f), &colorBlue, "z+"},  {kuVec3(0.0f, 0.0f, -1.0f), &colorBlue, "z-"},
			};
			for (const auto& arrow : arrows) {
				// Each arrow is 20 units long and its label stands 4 units past the tip, so "x+"
				// is drawn 24 units from the entity's origin.
				const kuVec3 tip = entOrg + arrow.dir * 20.0f;
				world->DebugArrow(*arrow.color, entOrg, tip, 2, 0);
				world->DrawTextA(arrow.label, tip + arrow.dir * 4.0f, 0.15f, colorWhite, axis, 1, 0, false);
			}
		}
		if (textKey.Length() > 0) {
			// Shows the value of the key chosen by the edit mode, such as a light's "texture", 12
			// units above the origin.
			const char* text = ent->spawnArgs.GetString(textKey.c_str());
			if (viewTextBounds.ContainsPoint(entOrg)) {
				world->DrawTextA(text, entOrg + kuVec3(0.0f, 0.0f, 12.0f), 0.25f, colorWhite, axis, 1, 0, false);
			}
		}
	}
}
