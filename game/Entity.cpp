/*
 * Runs the shared life of a game entity: spawn from key/value arguments, save and restore, script
 * signals, presentation, sound, dormancy and target activation. Changes to model, skin, colour or
 * position go through UpdateVisuals, which refreshes the render entity from the physics and sets
 * TF_VISUALS; Present later hands the result to the render world. The think flags decide whether
 * an entity sits on the game's active list, and physics activity also passes through the team
 * master. A value of -1 marks a render handle that does not exist and a set of PVS areas that must
 * be computed again.
 */
#include "game/Entity.h"

#include <algorithm>
#include <cstring>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "game/GameEdit.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/anim/Anim_Blend.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_Actor.h"
#include "game/script/Script_Thread.h"
#include "kulib/BitMsg.h"
#include "kulib/LangDict.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Angles.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "sound/SoundShader.h"
#include "sound/sound.h"
#include "sys/Session.h"
#include "ui/UserInterface.h"

// posted by the spawn; defined with the other entity events
extern const kuEventDef EV_FindTargets;
extern const kuEventDef EV_UpdateCameraTarget;
extern const kuEventDef EV_SpawnBind;
extern const kuEventDef EV_Hide;

// the event tables are with the handlers, in Entity_events.cpp

kuEntity* EntityForSpawnIdOrNull(int spawnId) {
	return gameLocal.EntityForSpawnId(spawnId);
}

int SpawnIdOfEntity(const kuEntity* ent) {
	return gameLocal.GetSpawnId(ent);
}

namespace {

// Bytes a saved signal entry takes at least: its thread number and the length of the function's name.
const int SAVED_SIGNAL_MIN_BYTES = 8;

// A target list can name at most as many entities as the entity table has slots.
const int MAX_SAVED_TARGETS = MAX_GENTITIES;

// Flags as two bytes, bit 0 the lowest bit of the first byte.
uint16_t PackFlags(const kuEntity::entityFlags_s& f) {
	// The position in this array is the bit number, and UnpackFlags must use the same one. Saved
	// games hold these bits, so reordering or inserting a flag changes the meaning of old data; a
	// new flag belongs at the end, where bits 14 and 15 are free.
	const bool bits[] = {f.notarget,     f.noKnockback,        f.takeDamage, f.hidden,         f.bindOrientated,
	                     f.solidForTeam, f.forcePhysicsUpdate, f.selected,   f.neverDormant,   f.dormant,
	                     f.awakened,     f.networkSync,        f.grabbed,    f.skipReplication};
	uint16_t packed = 0;
	for (size_t i = 0; i < sizeof(bits) / sizeof(bits[0]); i++) {
		// With only takeDamage and hidden set, bits 2 and 3 give 4 + 8 = 12.
		packed |= static_cast<uint16_t>(bits[i] ? 1u << i : 0u);
	}
	return packed;
}

kuEntity::entityFlags_s UnpackFlags(uint16_t packed) {
	auto bit = [packed](int i) { return ((packed >> i) & 1) != 0; };
	// Starts from all false; bits 14 and 15 of the input are ignored.
	kuEntity::entityFlags_s f{};
	f.notarget = bit(0);
	f.noKnockback = bit(1);
	f.takeDamage = bit(2);
	f.hidden = bit(3);
	f.bindOrientated = bit(4);
	f.solidForTeam = bit(5);
	f.forcePhysicsUpdate = bit(6);
	f.selected = bit(7);
	f.neverDormant = bit(8);
	f.dormant = bit(9);
	f.awakened = bit(10);
	f.networkSync = bit(11);
	f.grabbed = bit(12);
	f.skipReplication = bit(13);
	return f;
}

// Script numbers arrive as any int, -1 included; the compare is on the int, not the enum's range.
bool ValidSignal(signalNum_t signalnum) {
	const int n = static_cast<int>(signalnum);
	return n >= 0 && n < NUM_SIGNALS;
}

// Pushers are sorted ahead of what they move; parametric physics may not be built into this program.
bool MovesOthers(const kuPhysics* phys) {
	// Looked up by name once and kept. When no such class is registered the pointer is null and
	// only the actor test below counts.
	static const kuTypeInfo* const parametric = kuClass::GetClass("kuPhysics_Parametric");
	return phys != nullptr &&
	       (phys->IsType(kuPhysics_Actor::Type) || (parametric != nullptr && phys->IsType(*parametric)));
}

// Returns null when no thread in the list has the number, as happens once the thread that
// registered a signal has ended.
kuThread* ThreadForNumber(int num) {
	const kuList<kuThread*>& threads = kuThread::GetThreads();
	for (int i = 0; i < threads.Num(); i++) {
		if (threads[i] != nullptr && threads[i]->GetThreadNum() == num) {
			return threads[i];
		}
	}
	return nullptr;
}

}  // namespace

kuEntity::kuEntity()
    : entityNumber(ENTITYNUM_NONE),
      entityDefNumber(-1),
      snapshotChangeCount(-1),
      snapshotStale(false),
      thinkFlags(0),
      dormantStart(0),
      cinematic(false),
      renderView(nullptr),
      cameraTarget(nullptr),
      health(0),
      flags{},
      timeGroup(0),
      noGrab(false),
      xrayEntityHandle(-1),
      xraySkin(nullptr),
      modelDefHandle(-1),
      bindMaster(nullptr),
      bindJoint(-1),
      bindBody(-1),
      teamMaster(nullptr),
      teamChain(nullptr),
      useClientInterpolation(true),
      originDelta(vec3_origin),
      axisDelta(mat3_identity),
      mpGUIState(-1),
      newSnapshotState(0),
      snapshotReadCount(0),
      physics(nullptr),
      numPVSAreas(-1),
      PVSAreas{},
      signals(nullptr) {
	// The list nodes must lead back to this entity before anything puts them on a list.
	spawnNode.SetOwner(this);
	activeNode.SetOwner(this);
	snapshotNode.SetOwner(this);
	targets.SetGranularity(16);
	memset(&xrayEntity, 0, sizeof(xrayEntity));
	memset(&renderEntity, 0, sizeof(renderEntity));
	// what is bound to an entity not placed yet takes the world's frame
	renderEntity.axis = mat3_identity;
	memset(&refSound, 0, sizeof(refSound));
	// Holds until Spawn reads the real value from the arguments, so an entity that has not been
	// through Spawn is not put to sleep by the dormancy tests.
	flags.neverDormant = true;
	// placing before the spawn places the default physics
	physics = &defaultPhysics;
	defaultPhysics.SetSelf(this);
}

kuEntity::~kuEntity() {
	// The script's destructor runs first, while the entity still has its name, physics and binds,
	// and before the script object's storage is freed.
	kuEntity::DeconstructScriptObject();
	scriptObject.Free();

	if (thinkFlags != 0) {
		BecomeInactive(thinkFlags);
	}
	// Clearing the flags above may not take the entity off the list: BecomeInactive sets
	// TF_VISUALS again when physics stops, and a moving team member can keep TF_PHYSICS on its
	// master. The node is therefore unlinked directly.
	activeNode.Remove();

	// Must come before the signal list is deleted below; the waiting functions are called with
	// this entity as their object.
	Signal(SIGNAL_REMOVED);

	// back to the default physics, which keeps the bind it had
	if (physics != nullptr) {
		physics->ClearContacts();
	}
	physics = &defaultPhysics;
	defaultPhysics.UpdateTime(gameLocal.time);
	// a bind that never reached the physics is not handed to it now: its master may be gone already
	if (defaultPhysics.IsBoundToMaster()) {
		defaultPhysics.SetMaster(bindMaster, flags.bindOrientated);
	}

	// what is bound to this goes with it
	RemoveBinds();
	Unbind();
	// a team joined without a bind (movers that move as one) is left here too
	QuitTeam();

	if (name.Length() > 0) {
		gameLocal.RemoveEntityFromHash(name.c_str(), this);
	}

	delete renderView;
	renderView = nullptr;
	delete signals;
	signals = nullptr;

	FreeModelDef();
	if (refSound.referenceSound != nullptr) {
		refSound.referenceSound->Free(false);
		refSound.referenceSound = nullptr;
	}
	if (xrayEntityHandle != -1) {
		if (gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->FreeEntityDef(xrayEntityHandle);
		}
		xrayEntityHandle = -1;
	}

	gameLocal.UnregisterEntity(this);
	// the default physics outlives this body; it must not hand a half-destroyed owner back its physics
	defaultPhysics.SetSelf(nullptr);
}

// ---- spawning

void kuEntity::Spawn() {
	// Registration comes first, because the render entity, the listener id and the generated name
	// below all use entityNumber.
	gameLocal.RegisterEntity(this, -1, gameLocal.spawnArgs);

	const char* classname = spawnArgs.GetString("classname");
	if (classname[0] != '\0') {
		if (const kuDecl* def = declManager->FindType(DECL_ENTITYDEF, classname, false)) {
			entityDefNumber = def->Index();
		}
	}

	FixupLocalizedStrings();

	gameEditLocal.ParseSpawnArgsToRenderEntity(&spawnArgs, &renderEntity);
	renderEntity.entityNumber = entityNumber;

	noGrab = spawnArgs.GetBool("noGrab");

	xraySkin = nullptr;
	renderEntity.xraySkinIndex = 1;
	const char* skinName = nullptr;
	if (spawnArgs.GetString("skin_xray", "", &skinName)) {
		xraySkin = gameLocal.FindSkin(skinName);
	}

	// Held in locals because UpdateVisuals below rewrites the render entity's origin and axis from
	// the physics, which does not have the spawn axis until SetAxis.
	const kuVec3 origin = renderEntity.origin;
	const kuMat3 axis = renderEntity.axis;

	// Starts the dormancy delay with 2900 already spent. Spawned at time 10000, the entity gets
	// 7100, so its first test outside the player's connected areas sees 2900 elapsed instead of 0.
	dormantStart = gameLocal.time - 2900;

	gameEditLocal.ParseSpawnArgsToRefSound(&spawnArgs, &refSound);

	cameraTarget = nullptr;
	// Entity 0 gets listener id 1, so no spawned entity uses id 0.
	refSound.listenerId = entityNumber + 1;
	if (spawnArgs.GetString("cameraTarget")[0] != '\0') {
		// Posted rather than done here, as the named entity may not have spawned yet; the bind
		// further down is deferred in the same way.
		PostEventMS(&EV_UpdateCameraTarget, 0);
	}

	for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
		UpdateGuiParms(renderEntity.guis[i], &spawnArgs);
	}

	flags.solidForTeam = spawnArgs.GetBool("solidForTeam");
	flags.neverDormant = spawnArgs.GetBool("neverDormant");
	flags.hidden = spawnArgs.GetBool("hide");
	if (flags.hidden) {
		PostEventMS(&EV_Hide, 0);
	}
	cinematic = spawnArgs.GetBool("cinematic", "0");
	// Without the key, the flag keeps whatever value it had before the spawn instead of being
	// reset to false.
	if (spawnArgs.FindKey("networkSync") != nullptr) {
		flags.networkSync = spawnArgs.GetBool("networkSync");
	}

	const char* spawnName = nullptr;
	if (spawnArgs.GetString("name", "", &spawnName)) {
		SetName(spawnName);
	} else {
		// Entity 42 without a name gets its class name, its classname argument and 42 joined by
		// underscores; the number keeps two unnamed entities of one kind apart.
		SetName(va("%s_%s_%d", GetClassname(), classname, entityNumber));
	}

	// While the map is starting up, targets may still be unspawned, so the search waits for an
	// event. After that the entities exist and the list is filled at once.
	if (spawnArgs.MatchPrefix("target") != nullptr || spawnArgs.MatchPrefix("guiTarget") != nullptr) {
		if (gameLocal.GameState() == GAMESTATE_STARTUP) {
			PostEventMS(&EV_FindTargets, 0);
		} else {
			FindTargets();
		}
	}

	health = spawnArgs.GetInt("health");

	// The physics must be placed before SetModel and the sound start below, since both take their
	// position from it through UpdateVisuals or UpdateSound.
	InitDefaultPhysics(origin, axis);
	GetPhysics()->SetOrigin(origin, -1);
	UpdateVisuals();
	SetAxis(axis);

	const char* model = spawnArgs.GetString("model");
	if (model[0] != '\0') {
		SetModel(model);
	}

	if (spawnArgs.FindKey("bind") != nullptr) {
		PostEventMS(&EV_SpawnBind, 0);
	}

	// A sound marked waitfortrigger stays silent here and has to be started by something else.
	if (refSound.shader != nullptr && !refSound.waitfortrigger) {
		StartSoundShader(refSound.shader, 0, 0, false, nullptr);
	}

	const char* scriptObjectName = nullptr;
	if (ShouldConstructScriptObjectAtSpawn() && spawnArgs.GetString("scriptobject", nullptr, &scriptObjectName)) {
		if (!scriptObject.SetType(scriptObjectName)) {
			// A misspelled script object is an error for the map, not something the entity spawns
			// without.
			gameLocal.Error("Script object '%s' not found on entity '%s'.", scriptObjectName, name.c_str());
		}
		ConstructScriptObject();
	}

	// The conditional applies to the whole "or": group 1 needs both slowmo set to 0 and a single
	// player game. With slowmo absent its default of 1 gives group 0, and multiplayer gives group
	// 0 whatever the key says.
	timeGroup = spawnArgs.GetBool("slowmo", "1") || common->IsMultiplayer() ? 0 : 1;
}

void kuEntity::FixupLocalizedStrings() {
	for (int i = 0; i < spawnArgs.GetNumKeyVals(); i++) {
		const kuKeyValue* kv = spawnArgs.GetKeyVal(i);
		// Only values that begin with the language key prefix are replaced; all others stay as
		// written.
		if (kuStr::Cmpn(kv->GetValue().c_str(), kuLangDict::KEY_PREFIX, kuLangDict::KEY_PREFIX_LEN) == 0) {
			// Key and text are copied out first, because Set rewrites the very pair that kv points
			// to. The key already exists, so the number of pairs and the loop index stay valid.
			const kuStr key = kv->GetKey();
			const kuStr text = kuLocalization::GetString(kv->GetValue().c_str());
			spawnArgs.Set(key.c_str(), text.c_str());
		}
	}
}

const char* kuEntity::GetEntityDefName() const {
	// The number stays -1 when the spawn arguments had no classname or no declaration was found
	// for it.
	if (entityDefNumber < 0) {
		return "*unknown*";
	}
	const kuDecl* def = declManager->DeclByIndex(DECL_ENTITYDEF, entityDefNumber, false);
	return def != nullptr ? def->GetName() : "*unknown*";
}

void kuEntity::SetName(const char* newname) {
	// The old name has to leave both the hash and the script program before it is overwritten, or
	// lookups by it would still lead here. An empty new name leaves the entity in neither table.
	if (name.Length() > 0) {
		gameLocal.RemoveEntityFromHash(name.c_str(), this);
		gameLocal.program.SetEntity(name.c_str(), nullptr);
	}
	name = newname;
	if (name.Length() == 0) {
		return;
	}
	if (name == "NULL" || name == "null_entity") {
		gameLocal.Error("Cannot name entity '%s'.  '%s' is reserved for script.", name.c_str(), name.c_str());
	}
	gameLocal.AddEntityToHash(name.c_str(), this);
	gameLocal.program.SetEntity(name.c_str(), this);
}

void kuEntity::UpdateChangeableSpawnArgs(const kuDict* source) {
	// Dropped before the key is looked at, so a source without cameraTarget leaves the entity with
	// no camera. A null source means the entity's own spawn arguments.
	cameraTarget = nullptr;
	if (source == nullptr) {
		source = &spawnArgs;
	}
	if (source->GetString("cameraTarget")[0] != '\0') {
		PostEventMS(&EV_UpdateCameraTarget, 0);
	}
	for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
		UpdateGuiParms(renderEntity.guis[i], source);
	}
}

// ---- saving

void kuEntity::Save(kuSaveGame* savefile) const {
	// The order and width of these writes are the save format, and Restore reads them back in
	// exactly this sequence. A field added here must be added at the same place there.
	savefile->WriteInt(entityNumber);
	savefile->WriteInt(entityDefNumber);
	savefile->WriteDict(&spawnArgs);
	savefile->WriteString(name.c_str());
	scriptObject.Save(savefile);
	savefile->WriteInt(thinkFlags);
	savefile->WriteInt(dormantStart);
	savefile->WriteBool(cinematic);
	savefile->WriteObject(cameraTarget);
	savefile->WriteInt(health);
	savefile->WriteInt(targets.Num());
	for (int i = 0; i < targets.Num(); i++) {
		// Targets go out as spawn ids, not as objects, so the list does not depend on the targets
		// being present.
		savefile->WriteInt(targets[i].GetSpawnId());
	}
	const uint16_t packed = PackFlags(flags);
	// Low byte first: neverDormant alone is bit 8, packed as 0x0100 and written as 0x00, 0x01.
	const unsigned char flagBytes[2] = {static_cast<unsigned char>(packed & 0xff),
	                                    static_cast<unsigned char>(packed >> 8)};
	savefile->Write(flagBytes, sizeof(flagBytes));
	savefile->WriteInt(timeGroup);
	savefile->WriteBool(noGrab);
	savefile->WriteRenderEntity(xrayEntity);
	savefile->WriteInt(xrayEntityHandle);
	savefile->WriteSkin(xraySkin);
	savefile->WriteRenderEntity(renderEntity);
	savefile->WriteInt(modelDefHandle);
	savefile->WriteRefSound(refSound);
	savefile->WriteObject(bindMaster);
	savefile->WriteJoint(bindJoint);
	savefile->WriteInt(bindBody);
	savefile->WriteObject(teamMaster);
	savefile->WriteObject(teamChain);
	savefile->WriteStaticObject(defaultPhysics);
	savefile->WriteInt(numPVSAreas);
	// The whole array is written even when numPVSAreas is -1 or small, so the block has a fixed
	// size for the reader.
	for (int i = 0; i < MAX_PVS_AREAS; i++) {
		savefile->WriteInt(PVSAreas[i]);
	}
	savefile->WriteBool(signals != nullptr);
	if (signals != nullptr) {
		for (int i = 0; i < NUM_SIGNALS; i++) {
			savefile->WriteInt(signals->signal[i].Num());
			for (int j = 0; j < signals->signal[i].Num(); j++) {
				savefile->WriteInt(signals->signal[i][j].threadnum);
				// The function goes by name, since its address means nothing in another run;
				// Restore looks the name up in the script program.
				savefile->WriteString(signals->signal[i][j].function->Name());
			}
		}
	}
	savefile->WriteInt(mpGUIState);
}

void kuEntity::Restore(kuRestoreGame* savefile) {
	// the destructor unregisters by this number, and a slot of the table must name its own entity
	int savedNumber = 0;
	savefile->ReadInt(savedNumber);
	// An entity already in a slot accepts only that slot's number: one in slot 5 that reads 7 is
	// an error. One still at ENTITYNUM_NONE accepts any number inside the table.
	if (savedNumber < 0 || savedNumber >= MAX_GENTITIES ||
	    (entityNumber != ENTITYNUM_NONE && savedNumber != entityNumber)) {
		savefile->Error("kuEntity::Restore: entity number %d in slot %d", savedNumber, entityNumber);
	}
	entityNumber = savedNumber;
	savefile->ReadInt(entityDefNumber);
	savefile->ReadDict(&spawnArgs);
	kuStr savedName;
	savefile->ReadString(savedName);
	// Goes through SetName rather than a plain assignment so that the name hash and the script
	// program learn of the entity too.
	SetName(savedName.c_str());
	scriptObject.Restore(savefile);
	savefile->ReadInt(thinkFlags);
	savefile->ReadInt(dormantStart);
	savefile->ReadBool(cinematic);
	cameraTarget = savefile->ReadEntity("kuEntity::Restore: the camera target");
	savefile->ReadInt(health);

	// Four is the size of one saved spawn id, matching the ReadInt in the loop.
	const int numTargets = savefile->ReadCount(MAX_SAVED_TARGETS, 4, "targets");
	targets.Clear();
	targets.SetNum(numTargets);
	for (int i = 0; i < numTargets; i++) {
		int spawnId = 0;
		savefile->ReadInt(spawnId);
		targets[i].SetSpawnId(spawnId);
	}

	unsigned char flagBytes[2] = {};
	savefile->Read(flagBytes, sizeof(flagBytes));
	// Bytes 0x0C and 0x01 become 0x010C: takeDamage, hidden and neverDormant.
	flags = UnpackFlags(static_cast<uint16_t>(flagBytes[0] | (flagBytes[1] << 8)));

	savefile->ReadInt(timeGroup);
	if (timeGroup != 0 && timeGroup != 1) {
		savefile->Error("kuEntity::Restore: bad time group %d on '%s'", timeGroup, savedName.c_str());
	}
	savefile->ReadBool(noGrab);
	savefile->ReadRenderEntity(xrayEntity);
	int savedXrayHandle = -1;
	savefile->ReadInt(savedXrayHandle);
	// The saved handle only tells that an xray def existed. A new one is added to the current
	// render world, or the handle stays -1 without a world.
	xrayEntityHandle = -1;
	if (savedXrayHandle != -1) {
		xrayEntityHandle =
		    gameLocal.gameRenderWorld != nullptr ? gameLocal.gameRenderWorld->AddEntityDef(&xrayEntity) : -1;
	}
	savefile->ReadSkin(xraySkin);
	savefile->ReadRenderEntity(renderEntity);
	// the saved handle is the old world's: until the def is added again there is none to free
	int savedModelDefHandle = -1;
	savefile->ReadInt(savedModelDefHandle);
	modelDefHandle = -1;
	savefile->ReadRefSound(refSound);
	bindMaster = savefile->ReadEntity("kuEntity::Restore: the bind master");
	savefile->ReadJoint(bindJoint);
	savefile->ReadInt(bindBody);
	teamMaster = savefile->ReadEntity("kuEntity::Restore: the team master");
	teamChain = savefile->ReadEntity("kuEntity::Restore: the team chain");
	savefile->ReadStaticObject(defaultPhysics);
	RestorePhysics(&defaultPhysics);
	savefile->ReadInt(numPVSAreas);
	// -1 is valid and means not computed yet. Anything above MAX_PVS_AREAS would send readers of
	// the list past the end of the array.
	if (numPVSAreas < -1 || numPVSAreas > MAX_PVS_AREAS) {
		savefile->Error("kuEntity::Restore: %d PVS areas on '%s'", numPVSAreas, savedName.c_str());
	}
	for (int i = 0; i < MAX_PVS_AREAS; i++) {
		savefile->ReadInt(PVSAreas[i]);
	}

	bool hasSignals = false;
	savefile->ReadBool(hasSignals);
	// Signals registered before the restore are dropped; the saved lists replace them and are not
	// merged in.
	delete signals;
	signals = nullptr;
	if (hasSignals) {
		signals = new signalList_t;
		for (int i = 0; i < NUM_SIGNALS; i++) {
			const int num = savefile->ReadCount(signalList_t::MAX_SIGNALS_PER_LIST, SAVED_SIGNAL_MIN_BYTES, "signals");
			signals->signal[i].SetNum(num);
			for (int j = 0; j < num; j++) {
				signal_t& sig = signals->signal[i][j];
				savefile->ReadInt(sig.threadnum);
				kuStr funcname;
				savefile->ReadString(funcname);
				sig.function = gameLocal.program.FindFunction(funcname.c_str());
				if (sig.function == nullptr) {
					savefile->Error("Function '%s' not found", funcname.c_str());
				}
			}
		}
	}
	savefile->ReadInt(mpGUIState);

	// As with the xray def, the old number serves only as a yes or no. An entity hidden when saved
	// has -1 here, because Hide frees its def, and so gets none back.
	if (savedModelDefHandle != -1) {
		modelDefHandle =
		    gameLocal.gameRenderWorld != nullptr ? gameLocal.gameRenderWorld->AddEntityDef(&renderEntity) : -1;
	}
}

// ---- script object and signals

kuThread* kuEntity::ConstructScriptObject() {
	// The constructor thread is only scheduled by DelayedStart, so both clears in this method come
	// before the constructor's own assignments and do not wipe them.
	scriptObject.ClearObject();
	kuThread* thread = nullptr;
	if (const function_t* constructor = scriptObject.GetConstructor()) {
		thread = new kuThread();
		thread->SetThreadName(name.c_str());
		thread->CallFunction(this, constructor, true);
		thread->DelayedStart(0);
	}
	scriptObject.ClearObject();
	return thread;
}

void kuEntity::DeconstructScriptObject() {
	// During shutdown no script code is run for the entities being destroyed.
	if (gameLocal.GameState() == GAMESTATE_SHUTDOWN) {
		return;
	}
	if (const function_t* destructor = scriptObject.GetDestructor()) {
		kuThread* thread = new kuThread();
		thread->SetThreadName(name.c_str());
		thread->CallFunction(this, destructor, true);
		// Run to its end at once and then deleted, unlike the constructor's delayed thread,
		// because the entity will be gone by the next frame.
		thread->Execute();
		delete thread;
	}
}

void kuEntity::SetSignal(signalNum_t signalnum, kuThread* thread, const function_t* function) {
	// The lists are allocated on first use, so an entity nobody listens to carries only a null
	// pointer.
	if (signals == nullptr) {
		signals = new signalList_t;
	}
	kuList<signal_t>& list = signals->signal[signalnum];
	const int threadnum = thread->GetThreadNum();
	for (int i = 0; i < list.Num(); i++) {
		// A thread has at most one entry for each signal: registering again swaps the function and
		// does not use up another place.
		if (list[i].threadnum == threadnum) {
			list[i].function = function;
			return;
		}
	}
	if (list.Num() >= signalList_t::MAX_SIGNALS_PER_LIST) {
		thread->Error("Exceeded maximum number of signals per object");
	}
	list.Append(signal_t{threadnum, function});
}

bool kuEntity::HasSignal(signalNum_t signalnum) const {
	return signals != nullptr && signals->signal[signalnum].Num() > 0;
}

// Drops the entries of all threads for this signal; ClearSignalThread removes those of a single
// one.
void kuEntity::ClearSignal(kuThread*, signalNum_t signalnum) {
	if (!ValidSignal(signalnum)) {
		gameLocal.Error("Signal out of range");
	}
	if (signals != nullptr) {
		signals->signal[signalnum].Clear();
	}
}

void kuEntity::ClearSignalThread(signalNum_t signalnum, kuThread* thread) {
	if (!ValidSignal(signalnum)) {
		gameLocal.Error("Signal out of range");
	}
	if (signals == nullptr) {
		return;
	}
	kuList<signal_t>& list = signals->signal[signalnum];
	for (int i = 0; i < list.Num(); i++) {
		if (list[i].threadnum == thread->GetThreadNum()) {
			// Stopping at the first match is enough, because SetSignal keeps no second entry for
			// the same thread. It also avoids walking on over the shifted indices.
			list.RemoveIndex(i);
			return;
		}
	}
}

// Registrations are used up by firing: each waiting function is called for one occurrence and must
// register again for the next. An invalid signal number is ignored here, while SignalEvent reports
// it as an error.
void kuEntity::Signal(signalNum_t signalnum) {
	if (signals == nullptr || !ValidSignal(signalnum)) {
		return;
	}
	// what the functions register now waits for the next occurrence
	signal_t waiting[signalList_t::MAX_SIGNALS_PER_LIST];
	// The minimum keeps the copy within the local array.
	const int num = std::min(signals->signal[signalnum].Num(), signalList_t::MAX_SIGNALS_PER_LIST);
	for (int i = 0; i < num; i++) {
		waiting[i] = signals->signal[signalnum][i];
	}
	signals->signal[signalnum].Clear();
	for (int i = 0; i < num; i++) {
		// Looked up again for each entry, as a function called earlier in this loop may have ended
		// a thread further down.
		kuThread* thread = ThreadForNumber(waiting[i].threadnum);
		if (thread == nullptr) {
			continue;
		}
		if (thread->IsExecuting()) {
			// its stack is under the event call in progress: replaced at its next run instead of now
			thread->DelayedCall(this, waiting[i].function);
			continue;
		}
		thread->CallFunction(this, waiting[i].function, true);
		thread->Execute();
	}
}

void kuEntity::SignalEvent(kuThread*, signalNum_t signalnum) {
	if (!ValidSignal(signalnum)) {
		gameLocal.Error("Signal out of range");
	}
	if (signals != nullptr) {
		Signal(signalnum);
	}
}

// Fills the list from the keys that begin with "target". An entity in its own list would be
// activated by its own ActivateTargets, so that is refused as an error.
void kuEntity::FindTargets() {
	gameLocal.GetTargets(spawnArgs, targets, "target");
	for (int i = 0; i < targets.Num(); i++) {
		if (targets[i].GetEntity() == this) {
			gameLocal.Error("Entity '%s' is targeting itself", name.c_str());
		}
	}
}

bool kuEntity::GetPhysicsToSoundTransform(kuVec3& origin, kuMat3& axis) {
	if (GetPhysics()->GetNumClipModels() > 0) {
		// The centre of the clip bounds is an offset from the physics origin, and the identity
		// axis leaves it unrotated. Without a clip model the caller uses the plain origin.
		origin = GetPhysics()->GetBounds().GetCenter();
		axis = mat3_identity;
		return true;
	}
	return false;
}

// ---- presentation

void kuEntity::UpdateModelTransform() {
	kuVec3 origin;
	kuMat3 axis;
	if (GetPhysicsToVisualTransform(origin, axis)) {
		// The offset is in the physics' own space: it is turned by the combined axis before being
		// added to the origin.
		renderEntity.axis = axis * GetPhysics()->GetAxis();
		renderEntity.origin = GetPhysics()->GetOrigin() + origin * renderEntity.axis;
	} else {
		// Here originDelta is added without rotation, so a delta of (0, 0, 8) lifts the model by 8
		// however the entity is turned. The constructor's zero and identity deltas make the model
		// follow the physics exactly.
		renderEntity.axis = GetPhysics()->GetAxis() * axisDelta;
		renderEntity.origin = GetPhysics()->GetOrigin() + originDelta;
	}
}

void kuEntity::UpdateModel() {
	// Marks the main model for Present rather than sending it. The transform comes first, because
	// the xray copy below takes over the finished render entity and goes to the render world at
	// once.
	renderEntity.timeGroupNumber = timeGroup;
	UpdateModelTransform();
	// The areas were computed from the old position; -1 makes the next query compute them again.
	numPVSAreas = -1;
	BecomeActive(TF_VISUALS);
	if (xraySkin != nullptr && gameLocal.gameRenderWorld != nullptr) {
		xrayEntity = renderEntity;
		xrayEntity.xraySkinIndex = 2;
		xrayEntity.customSkin = xraySkin;
		if (xrayEntityHandle == -1) {
			xrayEntityHandle = gameLocal.gameRenderWorld->AddEntityDef(&xrayEntity);
		} else {
			gameLocal.gameRenderWorld->UpdateEntityDef(xrayEntityHandle, &xrayEntity);
		}
	}
}

void kuEntity::UpdateSound() {
	if (refSound.referenceSound == nullptr) {
		return;
	}
	kuVec3 origin;
	kuMat3 axis;
	if (GetPhysicsToSoundTransform(origin, axis)) {
		// With the physics at (100, 0, 0) and a clip centre of (0, 0, 32), the sound comes from
		// (100, 0, 32).
		refSound.origin = GetPhysics()->GetOrigin() + origin * axis;
	} else {
		refSound.origin = GetPhysics()->GetOrigin();
	}
	soundShaderParms_t parms = {};
	parms.minDistance = refSound.minDistance;
	parms.maxDistance = refSound.maxDistance;
	parms.volume = refSound.volume;
	parms.shakes = refSound.shakes;
	parms.flags = refSound.soundShaderFlags;
	parms.soundClass = refSound.soundClass;
	refSound.referenceSound->UpdateEmitter(refSound.origin, refSound.listenerId, &parms);
}

void kuEntity::UpdateVisuals() {
	UpdateModel();
	UpdateSound();
}

void kuEntity::Present() {
	// On a frame that is not new the flag is left set, so the change is still presented on the
	// next new one.
	if (!gameLocal.newFrame || (thinkFlags & TF_VISUALS) == 0) {
		return;
	}
	// Cleared before the early return below, so a hidden entity or one without a model is not kept
	// active by a flag it cannot satisfy.
	BecomeInactive(TF_VISUALS);
	if (cameraTarget != nullptr && gameLocal.InPlayerPVS(this)) {
		renderEntity.remoteView = cameraTarget->GetRenderView();
	}
	if (renderEntity.hModel == nullptr || IsHidden() || gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	if (modelDefHandle == -1) {
		modelDefHandle = gameLocal.gameRenderWorld->AddEntityDef(&renderEntity);
	} else {
		gameLocal.gameRenderWorld->UpdateEntityDef(modelDefHandle, &renderEntity);
	}
}

renderView_s* kuEntity::GetRenderView() {
	// The view is allocated once, owned by the entity and filled afresh on every call, so a
	// caller's pointer shows the latest call's values and dies with the entity.
	if (renderView == nullptr) {
		renderView = new renderView_s;
	}
	memset(renderView, 0, sizeof(*renderView));
	renderView->viewOrigin = GetPhysics()->GetOrigin();
	renderView->viewAxis = GetPhysics()->GetAxis();
	renderView->fovX = 120.0f;
	renderView->fovY = 120.0f;
	memcpy(renderView->globalParms, gameLocal.globalShaderParms, sizeof(renderView->globalParms));
	renderView->overrideMaterial = gameLocal.GetGlobalMaterial();
	renderView->times[0] = gameLocal.slowTimeGroup.time;
	renderView->times[1] = gameLocal.fastTimeGroup.time;
	return renderView;
}

void kuEntity::SetModel(const char* modelname) {
	// The def belongs to the old model. With the handle back at -1, Present adds a new def instead
	// of updating.
	FreeModelDef();
	renderEntity.hModel = renderModelManager != nullptr ? renderModelManager->FindModel(modelname) : nullptr;
	if (renderEntity.hModel != nullptr) {
		renderEntity.hModel->Reset();
	}
	// Callback and joints describe the previous model's animation and must not be applied to the
	// new one; they are cleared before Bounds is asked, since it is given this render entity.
	renderEntity.updateCallback = nullptr;
	renderEntity.callbackContext = nullptr;
	renderEntity.jointCount = 0;
	renderEntity.jointMats = nullptr;
	if (renderEntity.hModel != nullptr) {
		renderEntity.bounds = renderEntity.hModel->Bounds(&renderEntity);
	} else {
		renderEntity.bounds.Zero();
	}
	UpdateVisuals();
}

void kuEntity::SetSkin(const kuDeclSkin* skin) {
	renderEntity.customSkin = skin;
	UpdateVisuals();
}

// Leaves alpha as it was; the four-component overload sets that as well.
void kuEntity::SetColor(float red, float green, float blue) {
	renderEntity.materialParms[SHADERPARM_RED] = red;
	renderEntity.materialParms[SHADERPARM_GREEN] = green;
	renderEntity.materialParms[SHADERPARM_BLUE] = blue;
	UpdateVisuals();
}

void kuEntity::GetColor(kuVec3& out) const {
	out.Set(renderEntity.materialParms[SHADERPARM_RED], renderEntity.materialParms[SHADERPARM_GREEN],
	        renderEntity.materialParms[SHADERPARM_BLUE]);
}

void kuEntity::SetColor(const kuVec4& color) {
	renderEntity.materialParms[SHADERPARM_RED] = color.x;
	renderEntity.materialParms[SHADERPARM_GREEN] = color.y;
	renderEntity.materialParms[SHADERPARM_BLUE] = color.z;
	renderEntity.materialParms[SHADERPARM_ALPHA] = color.w;
	UpdateVisuals();
}

void kuEntity::GetColor(kuVec4& out) const {
	out.Set(renderEntity.materialParms[SHADERPARM_RED], renderEntity.materialParms[SHADERPARM_GREEN],
	        renderEntity.materialParms[SHADERPARM_BLUE], renderEntity.materialParms[SHADERPARM_ALPHA]);
}

void kuEntity::FreeModelDef() {
	if (modelDefHandle != -1) {
		if (gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->FreeEntityDef(modelDefHandle);
		}
		// Reset even when the render world is gone, so the handle cannot be freed twice.
		modelDefHandle = -1;
	}
}

void kuEntity::Hide() {
	if (!IsHidden()) {
		flags.hidden = true;
		// Present skips hidden entities and so does not add the def again. Show only has to clear
		// the flag and set TF_VISUALS, and the next Present creates a new one.
		FreeModelDef();
		UpdateVisuals();
	}
}

void kuEntity::Show() {
	if (IsHidden()) {
		flags.hidden = false;
		UpdateVisuals();
	}
}

// ---- sounds and GUIs

bool kuEntity::StartSoundShader(const kuSoundShader* shader, int channel, int soundShaderFlags, bool broadcast,
                                int* length) {
	// Zeroed before any early return, so the caller reads a length of 0 whenever nothing was
	// started.
	if (length != nullptr) {
		*length = 0;
	}
	if (shader == nullptr) {
		return false;
	}
	if (!gameLocal.newFrame) {
		// Frames that are not new start nothing but still report success, so callers take the same
		// path as on the first run.
		return true;
	}
	if (common->IsServer() && broadcast) {
		byte buffer[MAX_EVENT_PARAM_SIZE];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		// The message is the declaration index in 32 bits followed by the channel in one byte; the
		// sound flags are not sent.
		msg.WriteBits(gameLocal.ServerRemapDecl(-1, DECL_SOUND, shader->Index()), 32);
		msg.WriteByte(channel);
		ServerSendEvent(EVENT_STARTSOUNDSHADER, &msg, false, -1);
	}
	// a negative diversity asks for a new one every start
	const float diversity = refSound.diversity >= 0.0f ? refSound.diversity : gameLocal.random.RandomFloat();
	if (refSound.referenceSound == nullptr) {
		if (gameLocal.gameSoundWorld == nullptr) {
			return false;
		}
		refSound.referenceSound = gameLocal.gameSoundWorld->AllocSoundEmitter();
		if (refSound.referenceSound == nullptr) {
			return false;
		}
	}
	// Places the emitter before the sound starts; UpdateSound did nothing for this entity while it
	// had no emitter.
	UpdateSound();
	const int len = refSound.referenceSound->StartSound(shader, channel, diversity, soundShaderFlags, timeGroup == 0);
	if (length != nullptr) {
		*length = len;
	}
	// materials follow the sound's amplitude
	renderEntity.soundEmitter = refSound.referenceSound;
	return true;
}

bool kuEntity::StartSound(const char* soundName, int channel, int soundShaderFlags, bool broadcast, int* length) {
	if (length != nullptr) {
		*length = 0;
	}
	// soundName is a key in the spawn arguments, and its value names the sound shader. A missing
	// or empty value is checked before the frame test, so it gives false on every kind of frame.
	const char* value = spawnArgs.GetString(soundName);
	if (value[0] == '\0') {
		return false;
	}
	if (!gameLocal.newFrame) {
		return true;
	}
	return StartSoundShader(gameLocal.FindSound(value), channel, soundShaderFlags, broadcast, length);
}

void kuEntity::StopSound(int channel, bool broadcast) {
	if (!gameLocal.newFrame) {
		return;
	}
	if (common->IsServer() && broadcast) {
		byte buffer[MAX_EVENT_PARAM_SIZE];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		msg.WriteByte(channel);
		ServerSendEvent(EVENT_STOPSOUNDSHADER, &msg, false, -1);
	}
	if (refSound.referenceSound != nullptr) {
		refSound.referenceSound->StopSound(channel);
	}
}

void kuEntity::FreeSoundEmitter(bool immediate) {
	if (refSound.referenceSound != nullptr) {
		// The render entity holds a second pointer to the emitter, set when a sound starts, which
		// would be left dangling.
		if (renderEntity.soundEmitter == refSound.referenceSound) {
			renderEntity.soundEmitter = nullptr;
		}
		refSound.referenceSound->Free(immediate);
		refSound.referenceSound = nullptr;
	}
}

void UpdateGuiParms(kuUserInterface* gui, const kuDict* args) {
	if (gui == nullptr || args == nullptr) {
		return;
	}
	// Every key that begins with gui_parm is passed on under its own name, and StateChanged is
	// called once after all of them are set.
	for (const kuKeyValue* kv = args->MatchPrefix("gui_parm"); kv != nullptr; kv = args->MatchPrefix("gui_parm", kv)) {
		gui->SetStateString(kv->GetKey().c_str(), kv->GetValue().c_str());
	}
	gui->SetStateBool("noninteractive", args->GetBool("gui_noninteractive"));
	gui->StateChanged(gameLocal.time);
}

void kuEntity::TriggerGuis() {
	for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
		if (renderEntity.guis[i] != nullptr) {
			renderEntity.guis[i]->Trigger(gameLocal.time);
		}
	}
}

// ---- activity and areas

void kuEntity::UpdatePVSAreas() {
	kuBounds bounds;
	bounds.FromTransformedBounds(renderEntity.bounds, renderEntity.origin, renderEntity.axis);
	int areas[MAX_PVS_BOUNDS_AREAS];
	// The buffer is larger than the entity's own array, so a count above MAX_PVS_AREAS shows that
	// the bounds touch too many areas to store.
	int num = gameLocal.pvs.GetPVSAreas(bounds, areas, MAX_PVS_BOUNDS_AREAS);
	if (num > MAX_PVS_AREAS) {
		// a large entity: the areas around its origin stand for it
		const kuVec3 extent(64.0f, 64.0f, 64.0f);
		num = gameLocal.pvs.GetPVSAreas(kuBounds(renderEntity.origin - extent, renderEntity.origin + extent), areas,
		                                MAX_PVS_BOUNDS_AREAS);
	}
	// The second, 128-unit box may still touch too many areas, so the count is capped and the
	// surplus dropped. Unused slots are set to 0, and only the count tells them from a real area
	// 0.
	numPVSAreas = std::min(num, static_cast<int>(MAX_PVS_AREAS));
	for (int i = 0; i < MAX_PVS_AREAS; i++) {
		PVSAreas[i] = i < numPVSAreas ? areas[i] : 0;
	}
}

void kuEntity::UpdatePVSAreas(const kuVec3& pos) {
	int areas[MAX_PVS_AREAS];
	numPVSAreas = gameLocal.pvs.GetPVSAreas(kuBounds(pos, pos), areas, MAX_PVS_AREAS);
	for (int i = 0; i < MAX_PVS_AREAS; i++) {
		PVSAreas[i] = i < numPVSAreas ? areas[i] : 0;
	}
}

int kuEntity::GetNumPVSAreas() {
	// Computed on demand: UpdateModel merely invalidates the list, so an entity that moves several
	// times between queries pays for one lookup.
	if (numPVSAreas < 0) {
		UpdatePVSAreas();
	}
	return numPVSAreas;
}

const int* kuEntity::GetPVSAreas() {
	if (numPVSAreas < 0) {
		UpdatePVSAreas();
	}
	// Points into the entity's own array, which the next recomputation overwrites; GetNumPVSAreas
	// gives the number of valid entries.
	return PVSAreas;
}

void kuEntity::BecomeActive(int newFlags) {
	if ((newFlags & TF_PHYSICS) != 0) {
		// A team's physics runs through its master, so a member that starts moving wakes the
		// master. The member still gets the flag itself below.
		if (teamMaster != nullptr && teamMaster != this) {
			teamMaster->BecomeActive(TF_PHYSICS);
		} else if ((thinkFlags & TF_PHYSICS) == 0 && MovesOthers(GetPhysics())) {
			gameLocal.sortPushers = true;
		}
	}
	const int oldFlags = thinkFlags;
	thinkFlags |= newFlags;
	if (thinkFlags != 0) {
		if (!activeNode.InList()) {
			activeNode.AddToEnd(gameLocal.activeEntities);
		} else if (oldFlags == 0) {
			// counted for removal this tick: it stays
			gameLocal.deactivationCount--;
		}
	}
}

void kuEntity::BecomeInactive(int oldFlagsToClear) {
	if ((oldFlagsToClear & TF_PHYSICS) != 0 && teamMaster == this) {
		// The chain is walked only by the master. A member with active physics, or one bound to a
		// joint of this entity, means that TF_PHYSICS must stay set.
		for (kuEntity* ent = teamChain; ent != nullptr; ent = ent->teamChain) {
			if ((ent->thinkFlags & TF_PHYSICS) != 0 || (ent->bindMaster == this && ent->bindJoint != -1)) {
				// a moving member keeps the master's physics running
				const int others = oldFlagsToClear & ~TF_PHYSICS;
				if (thinkFlags != 0 && others != 0) {
					thinkFlags &= ~others;
					if (thinkFlags == 0 && IsActive()) {
						gameLocal.deactivationCount++;
					}
				}
				return;
			}
		}
	}
	if (thinkFlags != 0) {
		thinkFlags &= ~oldFlagsToClear;
		if (thinkFlags == 0 && IsActive()) {
			// the frame takes it off the list after the think walk, so the walk stays valid
			gameLocal.deactivationCount++;
		}
	}
	if ((oldFlagsToClear & TF_PHYSICS) != 0) {
		// The last member to come to rest lets the master stop as well, undoing what BecomeActive
		// passed up.
		if (teamMaster != nullptr && teamMaster != this && teamMaster->IsAtRest()) {
			teamMaster->BecomeInactive(TF_PHYSICS);
		}
		renderEntity.localPlayerMoved = false;
		// The resting position still has to be shown once. For an active entity with only
		// TF_PHYSICS, the count rises by one above and falls again here, so it stays on the list
		// until Present clears TF_VISUALS.
		BecomeActive(TF_VISUALS);
	}
}

// Decides from the player's areas and the delay only; CheckDormant turns the answer into state
// changes.
bool kuEntity::DoDormantTests() {
	if (flags.neverDormant) {
		return false;
	}
	if (gameLocal.InPlayerConnectedArea(this)) {
		// Being in a connected area is not enough the first time: the entity sleeps until it has
		// once been in the player's PVS. From then on awakened stays set and connection alone
		// keeps it awake.
		if (!flags.awakened) {
			if (!gameLocal.InPlayerPVS(this)) {
				return true;
			}
			flags.awakened = true;
		}
		// Zero means the delay is not running; leaving the connected areas starts it from the full
		// length.
		dormantStart = 0;
		return false;
	}
	if (dormantStart == 0) {
		dormantStart = gameLocal.time;
	}
	// Having left at time 5000, the entity stays awake until the time reaches 5000 +
	// DELAY_DORMANT_TIME.
	return gameLocal.time - dormantStart >= DELAY_DORMANT_TIME;
}

bool kuEntity::CheckDormant() {
	const bool dormant = DoDormantTests();
	if (dormant && !flags.dormant) {
		// Set before the callback, so DormantBegin sees the new state, and both callbacks run once
		// per change rather than on each check.
		flags.dormant = true;
		DormantBegin();
	} else if (!dormant && flags.dormant) {
		flags.dormant = false;
		DormantEnd();
	}
	return dormant;
}

// ---- targets

void kuEntity::ActivateTargets(kuEntity* activator) const {
	// the count is read again each time: an activation may add targets
	for (int i = 0; i < targets.Num(); i++) {
		kuEntity* ent = targets[i].GetEntity();
		// The target may have been removed since the list was filled.
		if (ent == nullptr) {
			continue;
		}
		if (ent->RespondsTo(EV_Activate) || ent->HasSignal(SIGNAL_TRIGGERED)) {
			// The signal goes before the event, so waiting script functions are called before the
			// entity's own activation handler.
			ent->Signal(SIGNAL_TRIGGERED);
			ent->ProcessEvent(&EV_Activate, activator);
		}
		// The target's GUIs are triggered even if the entity neither handles EV_Activate nor has a
		// signal waiting.
		for (int j = 0; j < MAX_RENDERENTITY_GUI; j++) {
			if (ent->renderEntity.guis[j] != nullptr) {
				ent->renderEntity.guis[j]->Trigger(gameLocal.time);
			}
		}
	}
}

uint16_t kuPackEntityFlags(const kuEntity::entityFlags_s& f) {
	// Gives code outside this unit the same bit layout the saved games use, so a change to
	// PackFlags reaches its callers as well.
	return PackFlags(f);
}

kuEntity::entityFlags_s kuUnpackEntityFlags(uint16_t packed) {
	return UnpackFlags(packed);
}
