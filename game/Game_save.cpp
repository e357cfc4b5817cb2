// Saving and restoring a single-player game: the game's own section of the
// state file, written and read as exact mirrors, and the details the load
// menu shows for a save.

#include <cstring>
#include <ctime>
#include <memory>

#include "framework/Common.h"
#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/File_SaveGame.h"
#include "game/Entity.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/anim/Anim.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/world/Misc.h"
#include "kulib/CVar.h"
#include "kulib/LangDict.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderWorld.h"
#include "sound/sound.h"
#include "sys/SaveGameDetails.h"
#include "sys/Sys.h"

// Writes the running game to a state file, rebuilds a game from one, and fills in a save's
// description from live state. SaveGame lists the entities and script threads, then writes the
// script program, the game's fields and the event list. InitFromSaveGame loads the map, creates
// the objects empty, lets RestoreGameSection read the fields, and only then restores the objects'
// own state. The calls name no fields, so the order of writes and reads is the format, and a
// change on one side needs its twin on the other. During a load, restoring points at the reader so
// that AbandonRestore can undo a half-finished one.
kuCVar g_recordSaveGameTrace("g_recordSaveGameTrace", "0", CVAR_BOOL, "");

namespace {

// A list count the entity table can hold.
int ReadListCount(kuRestoreGame& savefile, const char* what) {
	// Zero and MAX_GENTITIES both pass. The callers loop on the result without a test of their
	// own, so they depend on Error not coming back here.
	int num = 0;
	savefile.ReadInt(num);
	if (num < 0 || num > MAX_GENTITIES) {
		savefile.Error("kuGameLocal::InitFromSaveGame: bad %s count %d", what, num);
	}
	return num;
}

}  // namespace

void kuGameLocal::SaveGame(kuFile* f, kuFile* strings) {
	const int start = Sys_Milliseconds();
	kuSaveGame savegame(f, strings, SAVEGAME_VERSION);
	if (g_flushSave.GetBool()) {
		f->ForceFlush();
	}

	// Team members come through their masters, each once.
	for (int i = 0; i < MAX_GENTITIES; i++) {
		kuEntity* ent = entities[i];
		if (ent == nullptr) {
			continue;
		}
		kuEntity* master = ent->GetTeamMaster();
		// With master A in slot 7 and member B in slot 3, slot 3 is skipped and slot 7 adds A,
		// then B. An entity without a master passes this test and starts its own chain.
		if (master != nullptr && master != ent) {
			continue;
		}
		for (kuEntity* link = ent; link != nullptr; link = link->GetNextTeamEntity()) {
			savegame.AddObject(link);
		}
	}
	// Threads must be listed before WriteObjectList runs, since frameCommandThread is written
	// further down as a reference to one of them.
	const kuList<kuThread*>& threads = kuThread::GetThreads();
	for (int i = 0; i < threads.Num(); i++) {
		savegame.AddObject(threads[i]);
	}

	// Stays set until after Close. The flag is itself one of the fields below, so the file holds
	// true for it.
	savingOrRestoring = true;
	savegame.WriteObjectList();
	// The load calls program.Restore before RestoreGameSection, so the program has to precede the
	// skill level.
	program.Save(&savegame);
	savegame.WriteInt(g_skill.GetInteger());
	savegame.WriteDecls();
	savegame.WriteDict(&serverInfo);
	savegame.WriteInt(clientCount);
	for (int i = 0; i < clientCount; i++) {
		// Only holds the command's place in the layout; the load reads it into a variable it
		// drops.
		const usercmd_t empty = {};
		savegame.WriteUsercmd(empty);
		savegame.WriteDict(&persistentPlayerInfo[i]);
	}
	for (int i = 0; i < MAX_GENTITIES; i++) {
		// Empty slots are written too. No slot number is stored, because the position in this run
		// of MAX_GENTITIES pairs gives it.
		savegame.WriteObject(entities[i]);
		savegame.WriteInt(spawnIds[i]);
	}
	savegame.WriteInt(firstFreeIndex[0]);
	savegame.WriteInt(entityCount);
	savegame.WriteObject(world);

	// The count goes first, as the load has no other way to know where the list ends. The walk
	// follows list order, which the load rebuilds by adding at the end.
	savegame.WriteInt(spawnedEntities.Num());
	for (kuEntity* ent = spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		savegame.WriteObject(ent);
	}
	savegame.WriteInt(activeEntities.Num());
	for (kuEntity* ent = activeEntities.Next(); ent != nullptr; ent = ent->activeNode.Next()) {
		savegame.WriteObject(ent);
	}
	savegame.WriteInt(deactivationCount);
	savegame.WriteBool(sortPushers);
	savegame.WriteBool(sortTeamMasters);
	savegame.WriteDict(&persistentLevelInfo);
	for (float parm : globalShaderParms) {
		savegame.WriteFloat(parm);
	}
	savegame.WriteInt(random.GetSeed());
	savegame.WriteObject(frameCommandThread);

	// the debug model and effect of the console commands are not the game's to keep
	testModel = nullptr;
	testFx = nullptr;

	savegame.WriteString(sessionCommand.c_str());
	savegame.WriteBool(inCinematic);
	savegame.WriteInt(gameType);
	savegame.WriteInt(frameNumber);
	savegame.WriteInt(previousTime);
	savegame.WriteInt(time);
	savegame.WriteInt(vacuumAreaNum);
	savegame.WriteInt(entityDefBits);
	savegame.WriteInt(GetLocalClientNum());
	savegame.WriteInt(realClientTime);
	savegame.WriteBool(newFrame);
	savegame.WriteFloat(clientSmoothing);
	// Goes out as a spawn id, not an object reference; the load looks it up once the entity slots
	// and spawnIds are filled.
	savegame.WriteInt(GetSpawnId(portalSkyEnt));
	savegame.WriteBool(portalSkyActive);
	savegame.WriteInt(fastTimeGroup.time);
	savegame.WriteInt(fastTimeGroup.previousTime);
	savegame.WriteInt(fastTimeGroup.realClientTime);
	savegame.WriteInt(slowTimeGroup.time);
	savegame.WriteInt(slowTimeGroup.previousTime);
	savegame.WriteInt(slowTimeGroup.realClientTime);
	savegame.WriteInt(slowmoState);
	savegame.WriteFloat(slowmoScale);
	savegame.WriteBool(quickSlowmoReset);
	savegame.WriteBool(savingOrRestoring);
	savegame.WriteInt(spawnCount);
	// Zero areas means that no location table follows, and the load then leaves its own table
	// alone.
	if (locationEntities != nullptr && gameRenderWorld != nullptr) {
		const int numAreas = gameRenderWorld->NumAreas();
		savegame.WriteInt(numAreas);
		for (int i = 0; i < numAreas; i++) {
			savegame.WriteObject(locationEntities[i]);
		}
	} else {
		savegame.WriteInt(0);
	}
	savegame.WriteObject(camera);
	savegame.WriteMaterial(globalMaterial);
	savegame.WriteInt(lastAIAlertEnt.GetSpawnId());
	savegame.WriteInt(lastAIAlertTime);
	savegame.WriteDict(&spawnArgs);
	savegame.WriteInt(playerPVS.i);
	// The handle is unsigned but the file takes an int. A 32-bit value of 4294967295 goes out as
	// -1, and the cast at load turns it back into 4294967295.
	savegame.WriteInt(static_cast<int>(playerPVS.h));
	savegame.WriteInt(playerConnectedAreas.i);
	savegame.WriteInt(static_cast<int>(playerConnectedAreas.h));
	savegame.WriteVec3(gravity);
	savegame.WriteBool(clearing);
	savegame.WriteInt(nextGibTime);
	kuEvent::Save(&savegame);

	savegame.Close();
	savingOrRestoring = false;

	kuLib::Printf("Save time: %dms\n", Sys_Milliseconds() - start);
	if (g_recordSaveGameTrace.GetBool()) {
		g_recordSaveGameTrace.SetBool(false);
	}
}

// Returns false only when the script program refuses the saved state. Other failures leave through
// the error path or an exception, after AbandonRestore has run if reading had begun.
bool kuGameLocal::InitFromSaveGame(const char* mapName, kuRenderWorld* renderWorld, kuSoundWorld* soundWorld,
                                   kuFile* saveGameFile, kuFile* stringTableFile, int saveGameVersion) {
	if (mapFileName.Length() > 0) {
		MapShutdown();
	}
	Printf("------- Game Map Init SaveGame -------\n");
	// Both worlds are set before any field is read: RestoreGameSection checks the area count
	// against the one and passes the slow-motion speed to the other.
	gameRenderWorld = renderWorld;
	gameState = GAMESTATE_STARTUP;
	gameSoundWorld = soundWorld;
	SetScriptFPS(com_engineHz_latched);

	LoadMap(mapName, 0);

	// Declared before savegame, so it is destroyed after it, and it is freed on each way out,
	// exceptions included.
	std::unique_ptr<kuFile_SaveGamePipelined> pipe(new kuFile_SaveGamePipelined());
	if (!pipe->OpenForReading(saveGameFile)) {
		Error("kuGameLocal::InitFromSaveGame: the saved game state cannot be read");
	}
	kuRestoreGame savegame(pipe.get(), stringTableFile, saveGameVersion);
	// Points at a local object, so it must be null again before this function ends, whichever way
	// it ends.
	restoring = &savegame;
	try {
		// Creating the objects first means that a reference in the game section can be resolved
		// before the object it names has read its state.
		savegame.CreateObjects();
		if (!program.Restore(&savegame)) {
			// Cleared first, so that a later AbandonRestore finds nothing left to undo.
			restoring = nullptr;
			savegame.DeleteObjects();
			program.Restart();
			return false;
		}
		RestoreGameSection(savegame);
		// Comes after the game section, so the objects read their state with the entity table,
		// spawn ids and clock already in place.
		savegame.RestoreObjects();
	} catch (const kuAllocError& e) {
		// savegame was declared outside the try block, so it is still alive here for
		// AbandonRestore to use.
		AbandonRestore();
		Mem_OutOfMemory("game restore", e.size);
	} catch (...) {
		// the engine's error path may have ended the load already, in the map's shut-down
		AbandonRestore();
		throw;
	}
	restoring = nullptr;
	// RestoreGameSection raised this flag; clearing it here keeps it set through RestoreObjects as
	// well.
	savingOrRestoring = false;
	pipe->Finish();

	mpGame.Reset();
	mpGame.Precache();
	animationLib.FlushUnusedAnims();
	gameState = GAMESTATE_ACTIVE;
	Printf("--------------------------------------\n");
	return true;
}

// Brings the game back to an empty table after a failed load. Does nothing unless a load is under
// way, which restoring tells.
void kuGameLocal::AbandonRestore() {
	if (restoring == nullptr) {
		return;
	}
	// once: a second call, from the error's way out, finds nothing to do
	kuRestoreGame& savegame = *restoring;
	restoring = nullptr;
	// the objects go, and with them every pointer into them
	savegame.AbandonObjects();
	world = nullptr;
	camera = nullptr;
	frameCommandThread = nullptr;
	portalSkyEnt = nullptr;
	lastAIAlertEnt.SetEntity(nullptr);
	spawnedEntities.Clear();
	activeEntities.Clear();
	for (int i = 0; i < MAX_GENTITIES; i++) {
		// The load can fail at any slot, so the whole table is reset, not just the part already
		// read.
		entities[i] = nullptr;
		spawnIds[i] = -1;
	}
	entityCount = 0;
	firstFreeIndex[0] = 0;
	// the names pointed into the table just emptied
	entityNameHash.Clear();
	playerPVS.i = -1;
	playerConnectedAreas.i = -1;
	// Frees the array of pointers only; the location entities themselves were objects of the
	// abandoned load.
	delete[] locationEntities;
	locationEntities = nullptr;
	savingOrRestoring = false;
	kuEvent::ClearEventList();
	program.Restart();
}

// Expects the reader to stand just past the script program. Fields are filled in as they are read,
// so an error midway leaves a mixture of old and new state that the caller must abandon.
void kuGameLocal::RestoreGameSection(kuRestoreGame& savegame) {
	kuDict scratchServerInfo;
	savingOrRestoring = true;
	int skill = 0;
	savegame.ReadInt(skill);
	g_skill.SetInteger(skill);
	savegame.ReadDecls();
	savegame.ReadDict(&scratchServerInfo);
	SetServerInfo(scratchServerInfo);

	int numClients = 0;
	savegame.ReadInt(numClients);
	// Checked in a local before it reaches clientCount or indexes persistentPlayerInfo.
	if (numClients < 0 || numClients > MAX_CLIENTS) {
		savegame.Error("kuGameLocal::InitFromSaveGame: bad client count %d", numClients);
	}
	clientCount = numClients;
	for (int i = 0; i < numClients; i++) {
		usercmd_t discard;
		savegame.ReadUsercmd(discard);
		savegame.ReadDict(&persistentPlayerInfo[i]);
	}

	for (int i = 0; i < MAX_GENTITIES; i++) {
		kuEntity* ent = savegame.ReadEntity("kuGameLocal::InitFromSaveGame: an entity slot");
		// Read for empty slots as well, because the save writes an id for each slot.
		savegame.ReadInt(spawnIds[i]);
		if (ent != nullptr) {
			// one entity in two slots would leave the second pointing at it once it is gone
			if (ent->entityNumber != ENTITYNUM_NONE) {
				savegame.Error("kuGameLocal::InitFromSaveGame: entity in slots %d and %d", ent->entityNumber, i);
			}
			// The entity read at i = 5 becomes number 5. If the same one turned up again at i = 9,
			// the test above would find 5 instead of ENTITYNUM_NONE and report slots 5 and 9.
			ent->entityNumber = i;
		}
		entities[i] = ent;
	}
	// only the table frees entities: one outside it would outlive the map
	for (int i = 1; i < savegame.NumObjects(); i++) {
		const kuClass* obj = savegame.ObjectAt(i);
		// Relies on the loop above having numbered the entities. Threads share the object list and
		// are passed over by the type test.
		if (obj->IsType(kuEntity::Type) && static_cast<const kuEntity*>(obj)->entityNumber == ENTITYNUM_NONE) {
			savegame.Error("kuGameLocal::InitFromSaveGame: entity '%s' is in no slot", obj->GetClassname());
		}
	}
	// lobby users come with the network layer: the slots keep the identifiers they have

	savegame.ReadInt(firstFreeIndex[0]);
	savegame.ReadInt(entityCount);
	if (firstFreeIndex[0] < 0 || firstFreeIndex[0] > ENTITYNUM_MAX_NORMAL || entityCount < 0 ||
	    entityCount > MAX_GENTITIES) {
		savegame.Error("kuGameLocal::InitFromSaveGame: bad entity table bounds %d, %d", firstFreeIndex[0], entityCount);
	}
	world = savegame.ReadEntity("kuGameLocal::InitFromSaveGame: the world");

	// Entities made empty may have joined a list already: the save says which lists they are on.
	spawnedEntities.Clear();
	int num = ReadListCount(savegame, "spawned entity");
	for (int i = 0; i < num; i++) {
		if (kuEntity* ent = savegame.ReadEntity("kuGameLocal::InitFromSaveGame: a spawned entity")) {
			// Adding at the end keeps the saved order; a null reference is skipped.
			ent->spawnNode.AddToEnd(spawnedEntities);
		}
	}
	activeEntities.Clear();
	num = ReadListCount(savegame, "active entity");
	for (int i = 0; i < num; i++) {
		if (kuEntity* ent = savegame.ReadEntity("kuGameLocal::InitFromSaveGame: an active entity")) {
			ent->activeNode.AddToEnd(activeEntities);
		}
	}
	savegame.ReadInt(deactivationCount);
	savegame.ReadBool(sortPushers);
	savegame.ReadBool(sortTeamMasters);
	savegame.ReadDict(&persistentLevelInfo);
	for (float& parm : globalShaderParms) {
		savegame.ReadFloat(parm);
	}
	int seed = 0;
	savegame.ReadInt(seed);
	// The random sequence carries on from the point of the save.
	random.SetSeed(seed);
	kuClass* thread = nullptr;
	savegame.ReadObject(thread);
	// The static_cast below checks nothing, so the type is tested here. Null is allowed and leaves
	// no frame command thread.
	if (thread != nullptr && !thread->IsType(kuThread::Type)) {
		savegame.Error("kuGameLocal::InitFromSaveGame: the frame command thread is a '%s'", thread->GetClassname());
	}
	frameCommandThread = static_cast<kuThread*>(thread);

	savegame.ReadString(sessionCommand);
	savegame.ReadBool(inCinematic);
	savegame.ReadInt(gameType);
	if (gameType < -2 || gameType > 4) {
		savegame.Error("kuGameLocal::InitFromSaveGame: bad game type %d", gameType);
	}
	// Read to keep the place in the file; the value is replaced below from fastTimeGroup.time.
	savegame.ReadInt(frameNumber);
	savegame.ReadInt(previousTime);
	savegame.ReadInt(time);
	savegame.ReadInt(vacuumAreaNum);
	savegame.ReadInt(entityDefBits);
	int discardClientNum = 0;
	savegame.ReadInt(discardClientNum);
	savegame.ReadInt(realClientTime);
	savegame.ReadBool(newFrame);
	savegame.ReadFloat(clientSmoothing);
	int spawnId = 0;
	savegame.ReadInt(spawnId);
	portalSkyEnt = EntityForSpawnId(spawnId);
	savegame.ReadBool(portalSkyActive);
	savegame.ReadInt(fastTimeGroup.time);
	savegame.ReadInt(fastTimeGroup.previousTime);
	savegame.ReadInt(fastTimeGroup.realClientTime);
	savegame.ReadInt(slowTimeGroup.time);
	savegame.ReadInt(slowTimeGroup.previousTime);
	savegame.ReadInt(slowTimeGroup.realClientTime);
	// the tick rate may differ from the one the game was saved at
	const int64_t t = fastTimeGroup.time;
	frameNumber =
	    static_cast<int>((t * com_engineHz_denominator + com_engineHz_denominator - 1) / com_engineHz_numerator);

	savegame.ReadInt(slowmoState);
	savegame.ReadFloat(slowmoScale);
	if (gameSoundWorld != nullptr) {
		gameSoundWorld->SetSlowmoSpeed(slowmoScale);
	}
	savegame.ReadBool(quickSlowmoReset);
	bool savedFlag = false;
	// Taken off the file and dropped; the live flag follows this load, not the save.
	savegame.ReadBool(savedFlag);
	savegame.ReadInt(spawnCount);
	int numAreas = 0;
	savegame.ReadInt(numAreas);
	if (numAreas != 0) {
		// The table is indexed by the live map's area numbers, so a save with 12 areas cannot fill
		// a map with 14. A negative count fails here too, before the allocation.
		if (gameRenderWorld == nullptr || numAreas != gameRenderWorld->NumAreas()) {
			savegame.Error("kuGameLocal::InitFromSaveGame: number of areas in map differs from save game.");
		}
		delete[] locationEntities;
		locationEntities = new kuLocationEntity*[numAreas]();
		for (int i = 0; i < numAreas; i++) {
			kuClass* obj = nullptr;
			savegame.ReadObject(obj);
			if (obj != nullptr && !obj->IsType(kuLocationEntity::Type)) {
				savegame.Error("kuGameLocal::InitFromSaveGame: area %d names a '%s' as its location", i,
				               obj->GetClassname());
			}
			locationEntities[i] = static_cast<kuLocationEntity*>(obj);
		}
	}
	camera = savegame.ReadEntity("kuGameLocal::InitFromSaveGame: the camera");
	const kuMaterial* material = nullptr;
	savegame.ReadMaterial(material);
	globalMaterial = material;
	savegame.ReadInt(spawnId);
	// The same lookup as for portalSkyEnt, so it too needs the entity slots read first.
	lastAIAlertEnt.SetEntity(EntityForSpawnId(spawnId));
	savegame.ReadInt(lastAIAlertTime);
	savegame.ReadDict(&spawnArgs);
	int handleValue = 0;
	savegame.ReadInt(playerPVS.i);
	savegame.ReadInt(handleValue);
	playerPVS.h = static_cast<unsigned int>(handleValue);
	savegame.ReadInt(playerConnectedAreas.i);
	savegame.ReadInt(handleValue);
	playerConnectedAreas.h = static_cast<unsigned int>(handleValue);
	savegame.ReadVec3(gravity);
	savegame.ReadBool(clearing);
	savegame.ReadInt(nextGibTime);
	kuEvent::Restore(&savegame);
}

// Location comes from the local client's player, but play time and expansion come from the player
// in slot 0.
void kuGameLocal::GetSaveGameDetails(kuSaveGameDetails& details) {
	const int localNum = GetLocalClientNum();
	kuPlayer* player = nullptr;
	if (localNum >= 0 && entities[localNum] != nullptr && entities[localNum]->IsType(kuPlayer::Type)) {
		player = static_cast<kuPlayer*>(entities[localNum]);
	}

	// Without a local player, or a location entity where it stands, the location is the general one.
	const char* location = nullptr;
	if (player != nullptr && locationEntities != nullptr && gameRenderWorld != nullptr) {
		const int area = gameRenderWorld->PointInArea(player->GetEyePosition());
		// Valid areas run from 0 to NumAreas() - 1. A negative area is no error: it falls through
		// to the general location.
		if (area >= 0 && area >= gameRenderWorld->NumAreas()) {
			Error("kuGameLocal::LocationForPoint: areaNum >= gameRenderWorld->NumAreas()");
		}
		if (area >= 0 && locationEntities[area] != nullptr) {
			location = locationEntities[area]->GetLocation();
		}
	}
	if (location == nullptr) {
		location = kuLocalization::GetString("#str_02911");
	}

	// "maps/game/first.map" becomes "maps/game/first", then "game/first", the form used to look up
	// the map's declaration. If none is found, this stripped path stays as the displayed name.
	kuStr mapName = mapFileName.Left(255);
	mapName.StripFileExtension();
	mapName.StripLeadingOnce("maps/");
	if (const kuDecl* decl = declManager->FindType(DECL_MAPDEF, mapName.c_str(), false)) {
		const kuDeclEntityDef* mapDef = static_cast<const kuDeclEntityDef*>(decl);
		mapName = kuLocalization::GetString(mapDef->dict.GetString("name", mapName.c_str()));
	}

	int playTime = 0;
	int expansion = 0;
	// With no player in slot 0, both values stay 0.
	if (entities[0] != nullptr && entities[0]->IsType(kuPlayer::Type)) {
		const kuPlayer* first = static_cast<const kuPlayer*>(entities[0]);
		playTime = first->GetPlayedTime();
		expansion = first->GetExpansionType();
	}

	// Drops keys left from an earlier use of the same details object.
	details.descriptors.Clear();
	details.descriptors.SetInt("expansion", expansion);
	details.descriptors.Set("mapName", mapName.c_str());
	details.descriptors.Set("mapLocation", location);
	details.descriptors.SetInt("saveVersion", SAVEGAME_VERSION);
	details.descriptors.SetInt("difficulty", g_skill.GetInteger());
	details.descriptors.SetInt("playTime", playTime);
	details.date = static_cast<int64_t>(std::time(nullptr));
}
