// Static models and particle emitters: hidden, shown and switched by activation, faded in colour over time.

#include <climits>
#include <cstdint>

#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/movers/Mover.h"
#include "game/player/Player.h"
#include "game/world/Misc.h"
#include "kulib/BitMsg.h"
#include "renderer/materials/Material.h"
#include "ui/UserInterface.h"

// A static entity toggles its state on activation, writes it to the material parameters and, if it
// has a "hide" key, switches its visibility along with its contents. Fades and running guis need
// the think flag, which Fade and Spawn set. The emitter builds on it but replaces activation and
// snapshots, steering its particles through a stop time and a time offset.
CLASS_DECLARATION(kuEntity, kuStaticEntity)
EVENT(EV_Activate, kuStaticEntity::Event_Activate)
END_CLASS

CLASS_DECLARATION(kuStaticEntity, kuFuncEmitter)
EVENT(EV_Activate, kuFuncEmitter::Event_Activate)
END_CLASS

kuStaticEntity::kuStaticEntity()
    : spawnTime(0),
      active(false),
      fadeFrom(1.0f, 1.0f, 1.0f, 1.0f),
      fadeTo(1.0f, 1.0f, 1.0f, 1.0f),
      fadeStart(0),
      fadeEnd(0),
      runGui(false) {}

void kuStaticEntity::Spawn() {
	if (spawnArgs.GetBool("inline") ||
	    (gameLocal.world != nullptr && gameLocal.world->spawnArgs.GetBool("inlineAllStatics"))) {
		// An inlined static leaves here with the constructor's values and without contents.
		Hide();
		return;
	}
	bool solid = spawnArgs.GetBool("solid");
	bool hidden = false;
	// When the lookup succeeds, the "hide" key overrules "solid": a value of 1 leaves the entity
	// without contents and 0 makes it solid.
	if (spawnArgs.GetBool("hide", "0", hidden)) {
		solid = !hidden;
	}
	GetPhysics()->SetContents(solid ? CONTENTS_SOLID : 0);
	spawnTime = gameLocal.time;
	active = false;
	// particle models placed together run out of step
	if (strstr(spawnArgs.GetString("model"), ".prt") != nullptr) {
		renderEntity.materialParms[SHADERPARM_TIMEOFFSET] = static_cast<float>(gameLocal.random.RandomInt(32767));
	}
	fadeFrom.Set(1.0f, 1.0f, 1.0f, 1.0f);
	fadeTo.Set(1.0f, 1.0f, 1.0f, 1.0f);
	fadeStart = 0;
	fadeEnd = 0;
	runGui = spawnArgs.GetBool("runGui");
	if (runGui) {
		BecomeActive(TF_THINK);
	}
}

void kuStaticEntity::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(spawnTime);
	savefile->WriteBool(active);
	savefile->WriteVec4(fadeFrom);
	savefile->WriteVec4(fadeTo);
	savefile->WriteInt(fadeStart);
	savefile->WriteInt(fadeEnd);
	savefile->WriteBool(runGui);
}

void kuStaticEntity::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(spawnTime);
	savefile->ReadBool(active);
	savefile->ReadVec4(fadeFrom);
	savefile->ReadVec4(fadeTo);
	savefile->ReadInt(fadeStart);
	savefile->ReadInt(fadeEnd);
	savefile->ReadBool(runGui);
}

void kuStaticEntity::Hide() {
	kuEntity::Hide();
	// A hidden model must not block, so its contents go with it; Show gives them back only if the
	// "solid" key is set.
	GetPhysics()->SetContents(0);
}

void kuStaticEntity::Show() {
	kuEntity::Show();
	if (spawnArgs.GetBool("solid")) {
		GetPhysics()->SetContents(CONTENTS_SOLID);
	}
}

void kuStaticEntity::Think() {
	kuEntity::Think();
	if ((thinkFlags & TF_THINK) == 0) {
		return;
	}
	// The guis are updated only if the first slot is filled, and they stand still while the local
	// player has the objectives open.
	if (runGui && renderEntity.guis[0] != nullptr) {
		const kuPlayer* player = gameLocal.GetLocalPlayer();
		if (player != nullptr && !player->objectiveSystemOpen) {
			for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
				if (renderEntity.guis[i] != nullptr) {
					renderEntity.guis[i]->StateChanged(gameLocal.time, true);
				}
			}
		}
	}
	// Zero means no fade is running. The division below cannot be by zero, as it is reached only
	// while the time is still before fadeEnd. A fade from 2000 to 6000 stands at 0.25 at time
	// 3000.
	if (fadeEnd >= 1) {
		kuVec4 color;
		if (gameLocal.time < fadeEnd) {
			color.Lerp(fadeFrom, fadeTo,
			           static_cast<float>(gameLocal.time - fadeStart) / static_cast<float>(fadeEnd - fadeStart));
		} else {
			color = fadeTo;
			fadeEnd = 0;
			BecomeInactive(TF_THINK);
		}
		SetColor(color);
	}
}

void kuStaticEntity::Fade(const kuVec4& color, float time) {
	// Starting from the present colour lets a new fade take over from an unfinished one without a
	// jump.
	GetColor(fadeFrom);
	fadeTo = color;
	fadeStart = gameLocal.time;
	// seconds from a key: the end held to what an int holds
	const int64_t end = static_cast<int64_t>(gameLocal.time) + kuMoverSecToMs(time);
	// A time of zero ends the fade at the current time, so the next think sets the target colour
	// outright.
	fadeEnd = end > INT_MAX ? INT_MAX : static_cast<int>(end);
	BecomeActive(TF_THINK);
}

void kuStaticEntity::Event_Activate(kuEntity*) {
	active = !active;
	spawnTime = gameLocal.time;
	// The presence of the key is what counts here, not its value.
	if (spawnArgs.FindKey("hide") != nullptr) {
		if (IsHidden()) {
			Show();
		} else {
			Hide();
		}
	}
	// The negated time in seconds, -12.5 at 12500 ms, so that the clock plus this offset counts
	// from the activation.
	renderEntity.materialParms[SHADERPARM_TIMEOFFSET] = -static_cast<float>(spawnTime) / 1000.0f;
	renderEntity.materialParms[SHADERPARM_ACTIVE] = active ? 1.0f : 0.0f;
	renderEntity.materialParms[SHADERPARM_TOGGLE] = renderEntity.materialParms[SHADERPARM_TOGGLE] == 0.0f ? 1.0f : 0.0f;
	BecomeActive(TF_VISUALS);
}

// ReadFromSnapshot must take the parts in exactly this order, the hidden bit last.
void kuStaticEntity::WriteToSnapshot(kuBitMsg& msg) const {
	GetPhysics()->WriteToSnapshot(msg);
	WriteBindToSnapshot(msg);
	WriteColorToSnapshot(msg);
	WriteGUIToSnapshot(msg);
	msg.WriteBits(IsHidden() ? 1 : 0, 1);
}

void kuStaticEntity::ReadFromSnapshot(const kuBitMsg& msg) {
	GetPhysics()->ReadFromSnapshot(msg);
	ReadBindFromSnapshot(msg);
	ReadColorFromSnapshot(msg);
	ReadGUIFromSnapshot(msg);
	const bool hidden = const_cast<kuBitMsg&>(msg).ReadBits(1) == 1;
	// Acting only on a difference keeps contents and visibility untouched by snapshots that repeat
	// the same state.
	if (hidden != IsHidden()) {
		if (hidden) {
			Hide();
		} else {
			Show();
		}
	}
	if (msg.HasChanged()) {
		UpdateVisuals();
	}
}

// ---- particle emitters

void kuFuncEmitter::Spawn() {
	if (spawnArgs.GetBool("start_off")) {
		hidden = true;
		// Zero stands for running particles, as Event_Activate shows, so a stopped emitter needs a
		// small value other than zero.
		renderEntity.materialParms[SHADERPARM_PARTICLE_STOPTIME] = 0.001f;
		UpdateVisuals();
	} else {
		hidden = false;
	}
}

void kuFuncEmitter::Save(kuSaveGame* savefile) const {
	savefile->WriteBool(hidden);
}

void kuFuncEmitter::Restore(kuRestoreGame* savefile) {
	savefile->ReadBool(hidden);
}

void kuFuncEmitter::Event_Activate(kuEntity*) {
	// With "cycleTrigger" each activation restarts the particles and none stops them.
	if (hidden || spawnArgs.GetBool("cycleTrigger")) {
		renderEntity.materialParms[SHADERPARM_PARTICLE_STOPTIME] = 0.0f;
		renderEntity.materialParms[SHADERPARM_TIMEOFFSET] = -static_cast<float>(gameLocal.time) * 0.001f;
		hidden = false;
	} else {
		renderEntity.materialParms[SHADERPARM_PARTICLE_STOPTIME] = static_cast<float>(gameLocal.time) * 0.001f;
		hidden = true;
	}
	UpdateVisuals();
}

// Writes one bit and two floats of its own, without the base class's parts; the reader mirrors
// this.
void kuFuncEmitter::WriteToSnapshot(kuBitMsg& msg) const {
	msg.WriteBits(hidden ? 1 : 0, 1);
	msg.WriteFloat(renderEntity.materialParms[SHADERPARM_PARTICLE_STOPTIME]);
	msg.WriteFloat(renderEntity.materialParms[SHADERPARM_TIMEOFFSET]);
}

void kuFuncEmitter::ReadFromSnapshot(const kuBitMsg& msg) {
	kuBitMsg& in = const_cast<kuBitMsg&>(msg);
	hidden = in.ReadBits(1) != 0;
	renderEntity.materialParms[SHADERPARM_PARTICLE_STOPTIME] = in.ReadFloat();
	renderEntity.materialParms[SHADERPARM_TIMEOFFSET] = in.ReadFloat();
	if (msg.HasChanged()) {
		UpdateVisuals();
	}
}
