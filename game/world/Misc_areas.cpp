// Entities that mark or switch the map's areas: vacuum and location
// separators, the vacuum and location markers, switchable portals, the
// navigation portal and obstacle switches, and the portal sky.

#include "aas/AASFile.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/world/Misc.h"
#include "renderer/world/RenderWorld.h"

// Turns map entities into settings on the portals and areas they touch. The portal entities look
// up a portal handle when they spawn, and SetPortal hands blocking bits for it to gameLocal; the
// navigation switches pass their bounds and a flag to SetAASAreaState instead. Entities that save
// a state apply it again on restore, because the setting that takes effect lives in the world and
// not in their own fields. The vacuum marker and the portal sky each claim a single game-wide slot
// in gameLocal.
extern const kuEventDef EV_PostSpawn;

CLASS_DECLARATION(kuEntity, kuVacuumSeparatorEntity)
EVENT(EV_Activate, kuVacuumSeparatorEntity::Event_Activate)
END_CLASS

CLASS_DECLARATION(kuEntity, kuLocationSeparatorEntity)
END_CLASS

CLASS_DECLARATION(kuEntity, kuVacuumEntity)
END_CLASS

CLASS_DECLARATION(kuEntity, kuLocationEntity)
END_CLASS

CLASS_DECLARATION(kuEntity, kuFuncPortal)
EVENT(EV_Activate, kuFuncPortal::Event_Activate)
END_CLASS

CLASS_DECLARATION(kuEntity, kuFuncAASPortal)
EVENT(EV_Activate, kuFuncAASPortal::Event_Activate)
END_CLASS

CLASS_DECLARATION(kuEntity, kuFuncAASObstacle)
EVENT(EV_Activate, kuFuncAASObstacle::Event_Activate)
END_CLASS

CLASS_DECLARATION(kuEntity, kuPortalSky)
EVENT(EV_PostSpawn, kuPortalSky::Event_PostSpawn)
EVENT(EV_Activate, kuPortalSky::Event_Activate)
END_CLASS

namespace {

// The portal touching the box of "origin" grown by 16 units; 0 when none.
int PortalAtOrigin(const kuDict& spawnArgs) {
	// With no render world the answer is the same 0 as for no portal, so callers need only one
	// test.
	if (gameLocal.gameRenderWorld == nullptr) {
		return 0;
	}
	// An origin of 100 0 64 searches x 84 to 116, y -16 to 16 and z 48 to 80, so the entity need
	// not sit exactly on the portal.
	return gameLocal.gameRenderWorld->FindPortal(kuBounds(spawnArgs.GetVector("origin", "0 0 0")).Expand(16.0f));
}

// Handle 0 stands for no portal and is left alone.
void SetPortal(int portal, int blockingBits) {
	if (portal > 0) {
		gameLocal.SetPortalState(portal, blockingBits);
	}
}

}  // namespace

// ---- vacuum separator -------------------------------------------------------------------------------------

void kuVacuumSeparatorEntity::Spawn() {
	portal = PortalAtOrigin(spawnArgs);
	if (portal == 0) {
		gameLocal.Warning("VacuumSeparator '%s' didn't contact a portal", spawnArgs.GetString("name"));
		return;
	}
	SetPortal(portal, PORTAL_BLOCKS_AIR | PORTAL_BLOCKS_LOCATION);
}

void kuVacuumSeparatorEntity::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(portal);
	// No field records whether the separator was activated, so the bits are read back from the
	// render world. Without a portal or a world a 0 is written, which keeps the record at two ints
	// for Restore.
	const int state =
	    portal > 0 && gameLocal.gameRenderWorld != nullptr ? gameLocal.gameRenderWorld->GetPortalState(portal) : 0;
	savefile->WriteInt(state);
}

void kuVacuumSeparatorEntity::Restore(kuRestoreGame* savefile) {
	int state = 0;
	savefile->ReadInt(portal);
	savefile->ReadInt(state);
	// Puts the saved bits back, so a separator opened before the save does not return shut.
	SetPortal(portal, state);
}

void kuVacuumSeparatorEntity::Event_Activate(kuEntity*) {
	// Works one way: a second activation leaves the portal open.
	SetPortal(portal, PORTAL_BLOCKS_NONE);
}

// ---- location separator, vacuum and location markers -------------------------------------------------------

void kuLocationSeparatorEntity::Spawn() {
	const int portal = PortalAtOrigin(spawnArgs);
	if (portal == 0) {
		gameLocal.Warning("LocationSeparator '%s' didn't contact a portal", spawnArgs.GetString("name"));
	}
	// Also reached after the warning, where SetPortal ignores handle 0.
	SetPortal(portal, PORTAL_BLOCKS_LOCATION);
}

void kuVacuumEntity::Spawn() {
	// -1 means that no area is marked yet. The first marker to find an area keeps it, and later
	// ones only warn.
	if (gameLocal.vacuumAreaNum != -1) {
		gameLocal.Warning("kuVacuumEntity::Spawn: multiple kuVacuumEntity in level");
		return;
	}
	const kuVec3 org = spawnArgs.GetVector("origin", "0 0 0");
	gameLocal.vacuumAreaNum = gameLocal.gameRenderWorld != nullptr ? gameLocal.gameRenderWorld->PointInArea(org) : -1;
}

void kuLocationEntity::Spawn() {
	kuStr realName;
	// A location without its own text falls back to the entity name, so GetLocation has something
	// to return.
	if (!spawnArgs.GetString("location", "", realName)) {
		spawnArgs.Set("location", name.c_str());
	}
}

// ---- switchable portal ------------------------------------------------------------------------------------

void kuFuncPortal::Spawn() {
	// Searches around the entity's physics bounds, not its "origin" key: bounds from x 0 to 8 are
	// searched from -32 to 40.
	portal = gameLocal.gameRenderWorld != nullptr
	             ? gameLocal.gameRenderWorld->FindPortal(GetPhysics()->GetAbsBounds().Expand(32.0f))
	             : 0;
	if (portal > 0) {
		// "start_on" means that the portal starts closed.
		state = spawnArgs.GetBool("start_on");
		SetPortal(portal, state ? PORTAL_BLOCKS_ALL : PORTAL_BLOCKS_NONE);
	}
}

void kuFuncPortal::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(portal);
	savefile->WriteBool(state);
}

void kuFuncPortal::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(portal);
	savefile->ReadBool(state);
	SetPortal(portal, state ? PORTAL_BLOCKS_ALL : PORTAL_BLOCKS_NONE);
}

void kuFuncPortal::Event_Activate(kuEntity*) {
	// Without a portal the state is not flipped either, so it stays false.
	if (portal > 0) {
		state = !state;
		SetPortal(portal, state ? PORTAL_BLOCKS_ALL : PORTAL_BLOCKS_NONE);
	}
}

// ---- navigation switches ----------------------------------------------------------------------------------

void kuFuncAASPortal::Spawn() {
	state = spawnArgs.GetBool("start_on");
	gameLocal.SetAASAreaState(GetPhysics()->GetAbsBounds(), AREACONTENTS_CLUSTERPORTAL, state);
}

void kuFuncAASPortal::Save(kuSaveGame* savefile) const {
	savefile->WriteBool(state);
}

void kuFuncAASPortal::Restore(kuRestoreGame* savefile) {
	savefile->ReadBool(state);
	// Only the flag is in the save; the bounds come from physics again, and the areas under them
	// are set to match.
	gameLocal.SetAASAreaState(GetPhysics()->GetAbsBounds(), AREACONTENTS_CLUSTERPORTAL, state);
}

void kuFuncAASPortal::Event_Activate(kuEntity*) {
	state = !state;
	gameLocal.SetAASAreaState(GetPhysics()->GetAbsBounds(), AREACONTENTS_CLUSTERPORTAL, state);
}

void kuFuncAASObstacle::Spawn() {
	state = spawnArgs.GetBool("start_on");
	gameLocal.SetAASAreaState(GetPhysics()->GetAbsBounds(), AREACONTENTS_OBSTACLE, state);
}

void kuFuncAASObstacle::Save(kuSaveGame* savefile) const {
	savefile->WriteBool(state);
}

void kuFuncAASObstacle::Restore(kuRestoreGame* savefile) {
	savefile->ReadBool(state);
	gameLocal.SetAASAreaState(GetPhysics()->GetAbsBounds(), AREACONTENTS_OBSTACLE, state);
}

void kuFuncAASObstacle::Event_Activate(kuEntity*) {
	// Flips the flag first, then applies it to the same bounds and obstacle areas that Spawn used.
	state = !state;
	gameLocal.SetAASAreaState(GetPhysics()->GetAbsBounds(), AREACONTENTS_OBSTACLE, state);
}

// ---- portal sky -------------------------------------------------------------------------------------------

kuPortalSky::~kuPortalSky() {
	// Clears the slot only while this sky holds it; removing a sky that another has replaced must
	// not clear the newer one.
	if (gameLocal.portalSkyEnt == this) {
		gameLocal.SetPortalSkyEnt(nullptr);
	}
}

void kuPortalSky::Spawn() {
	if (!spawnArgs.GetBool("triggered")) {
		// Claims the slot through an event 1 ms later, not during spawning. A "triggered" sky
		// posts nothing and waits for activation.
		PostEventMS(&EV_PostSpawn, 1);
	}
}

void kuPortalSky::Event_PostSpawn() {
	gameLocal.SetPortalSkyEnt(this);
}

void kuPortalSky::Event_Activate(kuEntity*) {
	// Takes over from whichever sky is current, so activating different skies in turn switches
	// between them.
	gameLocal.SetPortalSkyEnt(this);
}
