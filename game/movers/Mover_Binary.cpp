// Binary movers, doors and platforms. The activate team moves together: every state change runs over the
// chain from the master, and the master alone plays the team's sounds.

#include <cmath>
#include <limits>

#include "aas/AASFile.h"
#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/movers/Mover.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "kulib/BitMsg.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundShader.h"
#include "ui/UserInterface.h"

// Moves entities between two stored positions, pos1 and pos2, and builds doors and lifts on that.
// A use, touch or script call reaches Use_BinaryMover or GotoPosition1 and GotoPosition2 on the
// team master, which puts the members into a travelling state through SetMoverState. EV_ReachedPos
// then ends each member's move, sets its resting state, fires targets and may post the event for
// the next leg. kuDoor adds locks, touch volumes, portals and AAS areas; kuPlat adds a volume that
// calls the lift. Spawn has to set moveMaster and physicsObj before a mover is used.
const kuEventDef EV_Mover_ReturnToPos1("<returntopos1>", nullptr);
// Carries the new state and its start time, both as integers. kuDoor::Spawn posts it for masters
// without a touch trigger, so that the team shares one start time.
const kuEventDef EV_Mover_MatchTeam("<matchteam>", "dd");
const kuEventDef EV_Mover_Enable("enable", nullptr);
const kuEventDef EV_Mover_Disable("disable", nullptr);

const kuEventDef EV_Door_StartOpen("<startOpen>", nullptr);
const kuEventDef EV_Door_SpawnDoorTrigger("<spawnDoorTrigger>", nullptr);
const kuEventDef EV_Door_SpawnSoundTrigger("<spawnSoundTrigger>", nullptr);
const kuEventDef EV_Door_Open("open", nullptr);
const kuEventDef EV_Door_Close("close", nullptr);
const kuEventDef EV_Door_Lock("lock", "d");
const kuEventDef EV_Door_IsOpen("isOpen", nullptr, D_EVENT_FLOAT);
const kuEventDef EV_Door_IsLocked("isLocked", nullptr, D_EVENT_FLOAT);
const kuEventDef EV_Door_SpectatorTouch("spectatorTouch", "et");

// A derived class lists an event again to put its own handler in place of the inherited one.
// EV_ReachedPos on a door runs kuDoor::Event_Reached_BinaryMover, while EV_Mover_ReturnToPos1
// still runs the handler registered here.
CLASS_DECLARATION(kuEntity, kuMover_Binary)
EVENT(EV_FindGuiTargets, kuMover_Binary::Event_FindGuiTargets)
EVENT(EV_Thread_SetCallback, kuMover_Binary::Event_SetCallback)
EVENT(EV_Mover_ReturnToPos1, kuMover_Binary::Event_ReturnToPos1)
EVENT(EV_Activate, kuMover_Binary::Event_Use_BinaryMover)
EVENT(EV_ReachedPos, kuMover_Binary::Event_Reached_BinaryMover)
EVENT(EV_Mover_MatchTeam, kuMover_Binary::Event_MatchActivateTeam)
EVENT(EV_Mover_Enable, kuMover_Binary::Event_Enable)
EVENT(EV_Mover_Disable, kuMover_Binary::Event_Disable)
EVENT(EV_Mover_OpenPortal, kuMover_Binary::Event_OpenPortal)
EVENT(EV_Mover_ClosePortal, kuMover_Binary::Event_ClosePortal)
EVENT(EV_Mover_InitGuiTargets, kuMover_Binary::Event_InitGuiTargets)
END_CLASS

CLASS_DECLARATION(kuMover_Binary, kuDoor)
EVENT(EV_TeamBlocked, kuDoor::Event_TeamBlocked)
EVENT(EV_PartBlocked, kuDoor::Event_PartBlocked)
EVENT(EV_Touch, kuDoor::Event_Touch)
EVENT(EV_Activate, kuDoor::Event_Activate)
EVENT(EV_Door_StartOpen, kuDoor::Event_StartOpen)
EVENT(EV_Door_SpawnDoorTrigger, kuDoor::Event_SpawnDoorTrigger)
EVENT(EV_Door_SpawnSoundTrigger, kuDoor::Event_SpawnSoundTrigger)
EVENT(EV_Door_Open, kuDoor::Event_Open)
EVENT(EV_Door_Close, kuDoor::Event_Close)
EVENT(EV_Door_Lock, kuDoor::Event_Lock)
EVENT(EV_Door_IsOpen, kuDoor::Event_IsOpen)
EVENT(EV_Door_IsLocked, kuDoor::Event_Locked)
EVENT(EV_ReachedPos, kuDoor::Event_Reached_BinaryMover)
EVENT(EV_Door_SpectatorTouch, kuDoor::Event_SpectatorTouch)
EVENT(EV_Mover_OpenPortal, kuDoor::Event_OpenPortal)
EVENT(EV_Mover_ClosePortal, kuDoor::Event_ClosePortal)
END_CLASS

CLASS_DECLARATION(kuMover_Binary, kuPlat)
EVENT(EV_Touch, kuPlat::Event_Touch)
EVENT(EV_TeamBlocked, kuPlat::Event_TeamBlocked)
EVENT(EV_PartBlocked, kuPlat::Event_PartBlocked)
END_CLASS

namespace {

const int SND_CHANNEL_ANY = 0;
const int PORTAL_OPEN = 0;
const int PORTAL_CLOSED = 7;
const int SOUND_SLOTS = 5;            // kept zero in the save record for its layout
const int SAVED_STRING_BYTES = 4;     // a saved string's length, before its characters
const int SAVED_REFERENCE_BYTES = 4;  // a saved spawn identifier

// Gives null both for a null pointer and for an object of another class, so callers need a single
// test.
kuMover_Binary* AsMover(kuClass* obj) {
	return obj != nullptr && obj->IsType(kuMover_Binary::Type) ? static_cast<kuMover_Binary*>(obj) : nullptr;
}

kuDoor* AsDoor(kuEntity* ent) {
	return ent != nullptr && ent->IsType(kuDoor::Type) ? static_cast<kuDoor*>(ent) : nullptr;
}

// An object reference of a restored record that must be a mover (or null).
kuMover_Binary* ReadMover(kuRestoreGame* savefile, const char* what) {
	kuClass* obj;
	savefile->ReadObject(obj);
	if (obj != nullptr && !obj->IsType(kuMover_Binary::Type)) {
		savefile->Error("%s is not a binary mover", what);
	}
	// Goes through the type check once more, so an object of another class is not handed on as a
	// mover even if Error returns.
	return AsMover(obj);
}

// Moves the volume to the master's frame, keeping its identifier.
void RelinkToMaster(kuClipModel* clip, kuEntity* owner, const kuVec3& localOrigin, const kuMat3& localAxis,
                    const kuVec3& masterOrigin, const kuMat3& masterAxis) {
	// Inverse of LocalTriggerPosition: the local offset is turned by the master's axis and added
	// to its origin. With an unrotated master at x = 200 and a local offset of 30 the volume lands
	// at x = 230. A null clip is skipped, so callers may pass a volume that was not spawned.
	if (clip != nullptr) {
		clip->Link(gameLocal.clip, owner, clip->GetId(), masterOrigin + localOrigin * masterAxis,
		           localAxis * masterAxis);
	}
}

// A box volume of the bounds relative to the origin, linked for the owner as a trigger.
kuClipModel* SpawnTriggerVolume(kuEntity* owner, const kuBounds& bounds, int id) {
	// The caller owns the new volume; kuDoor and kuPlat delete theirs in their destructors. It is
	// linked at the owner's current origin without rotation, so the owner must already stand where
	// the volume belongs.
	kuClipModel* clip = new kuClipModel(kuTraceModel(bounds));
	clip->SetContents(CONTENTS_TRIGGER);
	clip->Link(gameLocal.clip, owner, id, owner->GetPhysics()->GetOrigin(), mat3_identity);
	return clip;
}

// Expresses a volume's place in the frame of the owner's bind master. Without a master the zero
// origin and identity axis make the result equal to the world position. A null clip leaves both
// outputs as they were.
void LocalTriggerPosition(const kuEntity* owner, const kuClipModel* clip, kuVec3& localOrigin, kuMat3& localAxis) {
	if (clip == nullptr) {
		return;
	}
	kuVec3 masterOrigin;
	kuMat3 masterAxis;
	if (!owner->GetMasterPosition(masterOrigin, masterAxis)) {
		masterOrigin.Zero();
		masterAxis.Identity();
	}
	// The transpose of a rotation matrix is its inverse, so this undoes the master's rotation.
	// With an unrotated master at x = 100 and the volume at x = 130, the local offset is 30.
	localOrigin = (clip->GetOrigin() - masterOrigin) * masterAxis.Transpose();
	localAxis = clip->GetAxis() * masterAxis.Transpose();
}

}  // namespace

// ---- binary mover ---------------------------------------------------------------------------

kuMover_Binary::kuMover_Binary()
    : pos1(vec3_origin),
      pos2(vec3_origin),
      moverState(MOVER_POS1),
      moveMaster(nullptr),
      activateChain(nullptr),
      wait(0.0f),
      damage(0.0f),
      duration(1),  // at least 1 ms even before a subclass times the move
      accelTime(0),
      decelTime(0),
      stateStartTime(0),
      enabled(false),
      moveThread(0),
      updateStatus(0),
      buddies(16),
      areaPortal(0),
      blocked(false),
      playerOnly(false),
      guiTargets(16) {
	flags.networkSync = true;
}

// Takes the mover out of its team, so that no remaining member keeps a pointer to it in moveMaster
// or activateChain.
kuMover_Binary::~kuMover_Binary() {
	if (moveMaster != nullptr && moveMaster == this) {
		// the next member heads the rest of the team
		kuMover_Binary* successor = activateChain;
		// The chain behind a dying master is already in order, so re-pointing moveMaster is
		// enough. With no other member successor is null and the loop does nothing.
		for (kuMover_Binary* m = activateChain; m != nullptr; m = m->activateChain) {
			m->moveMaster = successor;
		}
	} else if (moveMaster != nullptr) {
		// A plain member is unlinked by finding its predecessor from the master and letting that
		// one skip over it.
		for (kuMover_Binary* m = moveMaster; m != nullptr; m = m->activateChain) {
			if (m->activateChain == this) {
				m->activateChain = activateChain;
				break;
			}
		}
	}
	guiTargets.Clear();
	buddies.Clear();
	// physicsObj is a member and is destroyed before the kuEntity base, so the entity must stop
	// using it here. The test covers a mover whose Spawn did not get as far as installing it.
	if (GetPhysics() == &physicsObj) {
		SetPhysics(nullptr);
	}
}

// Clock for state start times and for the pause between locked sounds. Reverse works from the time
// of physicsObj instead, because it compares against that object's end time.
int kuMover_Binary::Now() {
	return gameLocal.slowTimeGroup.time;
}

// Sets up what the subclasses' Spawn methods build on: the team links, physicsObj as the entity's
// physics, and the default wait that kuDoor and kuPlat overwrite with their own.
void kuMover_Binary::Spawn() {
	activatedBy.SetEntity(this);  // known once the entity has its slot
	moveThread = 0;
	enabled = true;
	areaPortal = 0;
	activateChain = nullptr;

	spawnArgs.GetFloat("wait", "0", wait);
	updateStatus = spawnArgs.GetInt("updateStatus", "0");
	for (const kuKeyValue* kv = spawnArgs.MatchPrefix("buddy"); kv != nullptr;
	     kv = spawnArgs.MatchPrefix("buddy", kv)) {
		buddies.Append(kv->GetValue());
	}

	spawnArgs.GetString("team", "", team);
	// A mover starts as its own master, which is also the final state for one without a team name.
	// Otherwise the first mover in the spawn list with the same name, compared without case,
	// becomes master; that can be this mover itself.
	moveMaster = this;
	if (team.Length() != 0) {
		for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
			kuMover_Binary* mover = AsMover(ent);
			if (mover != nullptr && mover->team.Icmp(team.c_str()) == 0) {
				moveMaster = mover;
				break;
			}
		}
	}
	if (moveMaster != this) {
		// The two joins serve different lists: JoinTeam is the entity team walked by
		// GetNextTeamEntity, while JoinActivateTeam links the activateChain that state changes
		// follow.
		JoinTeam(moveMaster);
		JoinActivateTeam(moveMaster);
	}

	physicsObj.SetSelf(this);
	// Clip model, origin and axis are read from the entity's present physics, so all of this has
	// to happen before SetPhysics below replaces it. The clip model is duplicated, not shared
	// between the two physics objects.
	const kuClipModel* oldClip = GetPhysics()->GetClipModel();
	physicsObj.SetClipModel(oldClip != nullptr ? new kuClipModel(oldClip) : nullptr, 1.0f, 0, true);
	physicsObj.SetOrigin(GetPhysics()->GetOrigin());
	physicsObj.SetAxis(GetPhysics()->GetAxis());
	physicsObj.SetClipMask(CONTENTS_SOLID);
	if (!spawnArgs.GetBool("solid", "1")) {
		physicsObj.SetContents(0);
	}
	if (!spawnArgs.GetBool("nopush", "0")) {
		physicsObj.SetPusher(0);
	}
	physicsObj.SetLinearExtrapolation(EXTRAPOLATE_NONE, 0, 0, GetPhysics()->GetOrigin(), vec3_origin, vec3_origin);
	physicsObj.SetAngularExtrapolation(EXTRAPOLATE_NONE, 0, 0, GetPhysics()->GetAxis().ToAngles(), ang_zero, ang_zero);
	SetPhysics(&physicsObj);

	// the team's sounds come from the middle of all of it
	kuBounds soundBounds = moveMaster->GetPhysics()->GetAbsBounds();
	for (kuMover_Binary* m = moveMaster->activateChain; m != nullptr; m = m->activateChain) {
		soundBounds.AddBounds(m->GetPhysics()->GetAbsBounds());
	}
	moveMaster->refSound.origin = soundBounds.GetCenter();

	if (spawnArgs.MatchPrefix("guiTarget") != nullptr) {
		// During map startup the targets may not have spawned yet, so the lookup waits for an
		// event. Later on it can run at once.
		if (gameLocal.GameState() == GAMESTATE_STARTUP) {
			PostEventMS(&EV_FindGuiTargets, 0);
		} else {
			FindGuiTargets();
		}
	}
}

// Common end of InitSpeed and InitTime: stores the two ends and the timing and places the mover at
// pos1. It writes moverState directly, so no signal or sound goes out for the initial placement.
void kuMover_Binary::InitPositions(const kuVec3& mpos1, const kuVec3& mpos2, int mduration, float maccel,
                                   float mdecel) {
	pos1 = mpos1;
	pos2 = mpos2;
	accelTime = kuPhysics::SnapTimeToPhysicsFrame(kuMoverSecToMs(maccel));
	decelTime = kuPhysics::SnapTimeToPhysicsFrame(kuMoverSecToMs(mdecel));
	// SetMoverState divides by duration, so zero must not get through. A move timed at 0 seconds
	// becomes one of 1 ms.
	duration = mduration < 1 ? 1 : mduration;
	moverState = MOVER_POS1;
	physicsObj.SetLinearExtrapolation(EXTRAPOLATE_NONE, 0, 0, pos1, vec3_origin, vec3_origin);
	physicsObj.SetLinearInterpolation(0, 0, 0, 0, vec3_origin, vec3_origin);
	SetOrigin(pos1);
	PostEventMS(&EV_Mover_InitGuiTargets, 0);
}

// Turns a speed into a travel time. 92 units at 400 units per second take 0.23 s, or 230 ms before
// the time is snapped to a physics frame. A speed of zero is replaced by 100, which keeps the
// division valid.
void kuMover_Binary::InitSpeed(const kuVec3& mpos1, const kuVec3& mpos2, float mspeed, float maccel, float mdecel) {
	const float distance = (mpos2 - mpos1).Length();
	const float speed = mspeed != 0.0f ? mspeed : 100.0f;
	InitPositions(mpos1, mpos2, kuPhysics::SnapTimeToPhysicsFrame(kuMoverSecToMs(distance / speed)), maccel, mdecel);
}

void kuMover_Binary::InitTime(const kuVec3& mpos1, const kuVec3& mpos2, float mtime, float maccel, float mdecel) {
	InitPositions(mpos1, mpos2, kuPhysics::SnapTimeToPhysicsFrame(kuMoverSecToMs(mtime)), maccel, mdecel);
}

void kuMover_Binary::UpdateMoverSound(moverState_t state) {
	if (moveMaster != this) {
		return;
	}
	if (state == MOVER_1TO2) {
		StartSound("snd_open", SND_CHANNEL_ANY, 0, false, nullptr);
	} else if (state == MOVER_2TO1) {
		StartSound("snd_close", SND_CHANNEL_ANY, 0, false, nullptr);
	}
}

// Changes this mover alone; MatchActivateTeam applies it to the chain. The time is when the state
// begins and may lie in the past, which Reverse uses to start a move part of the way along.
void kuMover_Binary::SetMoverState(moverState_t newstate, int time) {
	moverState = newstate;
	// Forgets the script thread that waits for the move, so whoever ends a move has to notify that
	// thread before calling this.
	moveThread = 0;
	UpdateMoverSound(newstate);
	stateStartTime = time;
	switch (moverState) {
		case MOVER_POS1:
			Signal(SIGNAL_MOVER_POS1);
			physicsObj.SetLinearExtrapolation(EXTRAPOLATE_NONE, time, 0, pos1, vec3_origin, vec3_origin);
			break;
		case MOVER_POS2:
			Signal(SIGNAL_MOVER_POS2);
			physicsObj.SetLinearExtrapolation(EXTRAPOLATE_NONE, time, 0, pos2, vec3_origin, vec3_origin);
			break;
		case MOVER_1TO2:
			Signal(SIGNAL_MOVER_1TO2);
			// The velocity is in units per second while duration is in milliseconds, hence the
			// factor of 1000. 92 units in 230 ms give 400 units per second.
			physicsObj.SetLinearExtrapolation(EXTRAPOLATE_LINEAR, time, duration, pos1,
			                                  (pos2 - pos1) * 1000.0f / static_cast<float>(duration), vec3_origin);
			// Easing is used as soon as one of the two times is set. Otherwise the interpolation
			// gets a zero duration and the linear extrapolation above describes the move.
			if (accelTime != 0 || decelTime != 0) {
				physicsObj.SetLinearInterpolation(time, accelTime, decelTime, duration, pos1, pos2);
			} else {
				physicsObj.SetLinearInterpolation(0, 0, 0, 0, pos1, pos2);
			}
			break;
		case MOVER_2TO1:
			Signal(SIGNAL_MOVER_2TO1);
			physicsObj.SetLinearExtrapolation(EXTRAPOLATE_LINEAR, time, duration, pos2,
			                                  (pos1 - pos2) * 1000.0f / static_cast<float>(duration), vec3_origin);
			if (accelTime != 0 || decelTime != 0) {
				physicsObj.SetLinearInterpolation(time, accelTime, decelTime, duration, pos2, pos1);
			} else {
				physicsObj.SetLinearInterpolation(0, 0, 0, 0, pos1, pos2);
			}
			break;
	}
}

// Walks from this mover to the end of the chain, so the whole team changes when it is called on
// the master. One shared time keeps the members in step.
void kuMover_Binary::MatchActivateTeam(moverState_t newstate, int time) {
	for (kuMover_Binary* m = this; m != nullptr; m = m->activateChain) {
		m->SetMoverState(newstate, time);
	}
}

void kuMover_Binary::Event_MatchActivateTeam(int newstate, int time) {
	// The state arrives from an event as a plain integer, so values outside the four states are
	// dropped before the cast.
	if (newstate < MOVER_POS1 || newstate > MOVER_2TO1) {
		return;
	}
	MatchActivateTeam(static_cast<moverState_t>(newstate), time);
}

// Inserts directly behind the master. If B and then C join A, the chain reads A, C, B. The order
// of the rest does not change, and the master stays at the head.
void kuMover_Binary::JoinActivateTeam(kuMover_Binary* master) {
	activateChain = master->activateChain;
	master->activateChain = this;
}

void kuMover_Binary::Event_Enable() {
	for (kuMover_Binary* m = moveMaster; m != nullptr; m = m->activateChain) {
		m->Enable(true);
	}
}

void kuMover_Binary::Event_Disable() {
	for (kuMover_Binary* m = moveMaster; m != nullptr; m = m->activateChain) {
		m->Enable(false);
	}
}

// Turns a running move round without a jump, by back-dating the new move so that it is already as
// far along as the old one had left to go. With a duration of 1000 ms and a reversal after 300 ms,
// partial is 700. The new move starts 700 ms ago, stands at 70 percent of the way back, and needs
// 300 ms more.
void kuMover_Binary::Reverse(moverState_t newstate) {
	const int physicsTime = physicsObj.GetTime();
	int partial = physicsObj.GetLinearEndTime() - physicsTime;
	// A move whose end time has passed has nothing left, so the way back is then travelled in
	// full.
	if (partial < 0) {
		partial = 0;
	}
	MatchActivateTeam(newstate, physicsTime - partial);
	// Happens when a move is reversed as it starts. Use_BinaryMover begins a move at Now() + 1, so
	// for a duration of 1000 ms the remaining time can be 1001.
	if (partial >= duration) {
		// the whole way is still to go, so every member is home at once: a member left to its own physics
		// would never see its move end, which lies in the past
		for (kuMover_Binary* m = this; m != nullptr; m = m->activateChain) {
			m->ProcessEvent(&EV_ReachedPos);
		}
	}
}

// Sends the team towards pos1 according to the master's state: nothing to do at pos1 or on the way
// there, a fresh move from pos2, and a reversal in the middle of the way out. Members forward the
// call, because the master's state and chain stand for the team.
void kuMover_Binary::GotoPosition1() {
	if (moveMaster != this) {
		moveMaster->GotoPosition1();
		return;
	}
	SetGuiStates("4");
	if (moverState == MOVER_POS1 || moverState == MOVER_2TO1) {
		return;
	}
	if (moverState == MOVER_POS2) {
		// Members at pos2 may each have a delayed return pending. Left in place, it would fire
		// during the move that starts here and restart it from pos2.
		for (kuMover_Binary* m = this; m != nullptr; m = m->activateChain) {
			m->CancelEvents(&EV_Mover_ReturnToPos1);
		}
		ProcessEvent(&EV_Mover_ReturnToPos1);
		return;
	}
	Reverse(MOVER_2TO1);
}

void kuMover_Binary::GotoPosition2() {
	if (moveMaster != this) {
		moveMaster->GotoPosition2();
		return;
	}
	SetGuiStates("3");
	if (moverState == MOVER_POS2 || moverState == MOVER_1TO2) {
		return;
	}
	if (moverState == MOVER_POS1) {
		// The move from rest also opens the portals, because the gap appears as soon as the mover
		// leaves pos1. A reversal below needs no such step: the portals are closed only on arrival
		// at pos1.
		MatchActivateTeam(MOVER_1TO2, Now());
		ProcessEvent(&EV_Mover_OpenPortal);
		return;
	}
	Reverse(MOVER_1TO2);
}

// The one entry for uses, touches and blocked moves. At rest it starts a leg or its timer, and in
// mid-move it turns the team round, so a caller that must not cause a reversal has to check the
// state first, as kuDoor::Event_Touch does.
void kuMover_Binary::Use_BinaryMover(kuEntity* activator) {
	if (moveMaster != this) {
		moveMaster->Use_BinaryMover(activator);
		return;
	}
	if (!enabled) {
		return;
	}
	// Kept on the master, where the reached and blocked handlers look up who set the team moving.
	activatedBy.SetEntity(activator);
	switch (moverState) {
		case MOVER_POS1:
			MatchActivateTeam(MOVER_1TO2, Now() + 1);
			SetGuiStates("3");
			ProcessEvent(&EV_Mover_OpenPortal);
			break;
		case MOVER_POS2:
			// A wait of -1 means staying at pos2: a use does not send the mover back, though
			// GotoPosition1 still can.
			if (wait == -1.0f) {
				return;
			}
			SetGuiStates("4");
			// Using a mover at rest in pos2 restarts its wait. With a wait of 3 and a use 2
			// seconds after arrival, the return begins 3 seconds after that use. The master's
			// toggle key and wait apply to the whole team; toggle returns without delay.
			for (kuMover_Binary* m = this; m != nullptr; m = m->activateChain) {
				m->CancelEvents(&EV_Mover_ReturnToPos1);
				m->PostEventSec(&EV_Mover_ReturnToPos1, spawnArgs.GetBool("toggle") ? 0.0f : wait);
			}
			break;
		case MOVER_2TO1:
			GotoPosition2();
			break;
		case MOVER_1TO2:
			GotoPosition1();
			break;
	}
}

void kuMover_Binary::Event_Use_BinaryMover(kuEntity* activator) {
	Use_BinaryMover(activator);
}

void kuMover_Binary::Event_ReturnToPos1() {
	MatchActivateTeam(MOVER_2TO1, Now());
}

// Ends one member's move. Each member handles its own arrival and calls SetMoverState for itself,
// while the opened sound and the closing of the portals are left to the master. Arriving in a
// resting state is an error.
void kuMover_Binary::Event_Reached_BinaryMover() {
	if (moverState == MOVER_1TO2) {
		// Must come before SetMoverState, which clears moveThread and with it the number of the
		// thread to wake.
		kuThread::ObjectMoveDone(moveThread, this);
		moveThread = 0;
		if (moveMaster == this) {
			StartSound("snd_opened", SND_CHANNEL_ANY, 0, false, nullptr);
		}
		SetMoverState(MOVER_POS2, Now());
		SetGuiStates("2");
		UpdateBuddies(1);
		// Posts the automatic return. A negative wait or the toggle key leaves the mover at pos2
		// until something else sends it back.
		if (enabled && wait >= 0.0f && !spawnArgs.GetBool("toggle")) {
			PostEventSec(&EV_Mover_ReturnToPos1, wait);
		}
		ActivateTargets(moveMaster->GetActivator());
	} else if (moverState == MOVER_2TO1) {
		kuThread::ObjectMoveDone(moveThread, this);
		moveThread = 0;
		SetMoverState(MOVER_POS1, Now());
		SetGuiStates("1");
		UpdateBuddies(0);
		if (moveMaster == this) {
			// Portals close at the very end of the move, once the opening is shut; while the mover
			// still travels they have to stay open.
			ProcessEvent(&EV_Mover_ClosePortal);
		}
		// With the continuous key the mover activates itself again after the wait. Together with
		// the automatic return above this makes an endless cycle.
		if (enabled && wait >= 0.0f && spawnArgs.GetBool("continuous")) {
			PostEventSec(&EV_Activate, wait, this);
		}
	} else {
		gameLocal.Error("Event_Reached_BinaryMover: bad moverState");
	}
	SetBlocked(false);
}

// Activates the entities named by the keys that start with the prefix, so one mover can list
// several. Names that match no entity are passed over, and the activation is posted instead of run
// inside this call.
void kuMover_Binary::ActivateKeyed(const char* prefix, kuEntity* activator) const {
	for (const kuKeyValue* kv = spawnArgs.MatchPrefix(prefix); kv != nullptr; kv = spawnArgs.MatchPrefix(prefix, kv)) {
		if (kuEntity* ent = gameLocal.FindEntity(kv->GetValue().c_str())) {
			ent->PostEventMS(&EV_Activate, 0, activator);
		}
	}
}

// Marks the whole team, whichever member calls it. Setting the flag also fires the triggerBlocked
// targets of each member, on each call; clearing it fires nothing.
void kuMover_Binary::SetBlocked(bool b) {
	for (kuMover_Binary* m = moveMaster; m != nullptr; m = m->activateChain) {
		m->blocked = b;
		if (b) {
			m->ActivateKeyed("triggerBlocked", moveMaster->GetActivator());
		}
	}
}

void kuMover_Binary::UpdateBuddies(int val) {
	// Buddies are driven from here just for an updateStatus of 2. They then get 1 on arrival at
	// pos2 and 0 on arrival at pos1.
	if (updateStatus != 2) {
		return;
	}
	for (int i = 0; i < buddies.Num(); i++) {
		if (kuEntity* buddy = gameLocal.FindEntity(buddies[i].c_str())) {
			buddy->SetShaderParm(SHADERPARM_BUDDY, static_cast<float>(val));
			buddy->UpdateVisuals();
		}
	}
}

void kuMover_Binary::FindGuiTargets() {
	gameLocal.GetTargets(spawnArgs, guiTargets, "guiTarget");
}

void kuMover_Binary::SetGuiState(const char* key, const char* val) const {
	for (int i = 0; i < guiTargets.Num(); i++) {
		// Targets are held as entity references, and one that has gone gives null and is skipped.
		kuEntity* ent = guiTargets[i].GetEntity();
		if (ent == nullptr) {
			continue;
		}
		for (int j = 0; j < MAX_RENDERENTITY_GUI; j++) {
			if (kuUserInterface* gui = ent->GetRenderEntity()->guis[j]) {
				gui->SetStateString(key, val);
				gui->StateChanged(Now(), true);
			}
		}
		ent->UpdateVisuals();
	}
}

// Sets movestate on the GUIs of this mover and those after it in the chain. The values used are 1
// on arrival at pos1, 2 on arrival at pos2, 3 when sent to pos2 and 4 when sent back.
void kuMover_Binary::SetGuiStates(const char* state) {
	for (kuMover_Binary* m = this; m != nullptr; m = m->activateChain) {
		if (m->guiTargets.Num() != 0) {
			m->SetGuiState("movestate", state);
		}
	}
}

void kuMover_Binary::Event_InitGuiTargets() {
	if (guiTargets.Num() != 0) {
		SetGuiState("movestate", "1");
	}
}

// Lets a script thread wait for the end of the move. It returns 1 and stores the thread's number
// while the mover travels, and 0 at rest, when there is no arrival to wait for. There is room for
// one thread, so a later caller replaces an earlier one.
void kuMover_Binary::Event_SetCallback() {
	if (moverState == MOVER_1TO2 || moverState == MOVER_2TO1) {
		moveThread = kuThread::CurrentThreadNum();
		kuThread::ReturnInt(1);
	} else {
		kuThread::ReturnInt(0);
	}
}

void kuMover_Binary::SetPortalState(bool open) {
	gameLocal.SetPortalState(areaPortal, open ? PORTAL_OPEN : PORTAL_CLOSED);
}

// An areaPortal of 0 means that the mover has no portal. For player_only movers the AAS cluster
// portal flag over their bounds is switched along with it.
void kuMover_Binary::Event_OpenPortal() {
	for (kuMover_Binary* m = moveMaster; m != nullptr; m = m->activateChain) {
		if (m->areaPortal != 0) {
			m->SetPortalState(true);
		}
		if (m->playerOnly) {
			gameLocal.SetAASAreaState(m->GetPhysics()->GetAbsBounds(), AREACONTENTS_CLUSTERPORTAL, false);
		}
	}
}

void kuMover_Binary::Event_ClosePortal() {
	for (kuMover_Binary* m = moveMaster; m != nullptr; m = m->activateChain) {
		// A hidden mover blocks nothing, so its portal must stay open.
		if (m->IsHidden()) {
			continue;
		}
		if (m->areaPortal != 0) {
			m->SetPortalState(false);
		}
		if (m->playerOnly) {
			gameLocal.SetAASAreaState(m->GetPhysics()->GetAbsBounds(), AREACONTENTS_CLUSTERPORTAL, true);
		}
	}
}

// Two angles are reserved: -1 is straight up and -2 straight down. Other values are a yaw in
// degrees, so a heading of one degree below zero has to be written as 359.
void kuMover_Binary::GetMovedir(float angle, kuVec3& movedir) {
	if (angle == -1.0f) {
		movedir.Set(0.0f, 0.0f, 1.0f);
	} else if (angle == -2.0f) {
		movedir.Set(0.0f, 0.0f, -1.0f);
	} else {
		movedir = kuAngles(0.0f, angle, 0.0f).ToForward();
	}
}

void kuMover_Binary::BindTeam(kuEntity* bindTo) {
	for (kuMover_Binary* m = this; m != nullptr; m = m->activateChain) {
		m->Bind(bindTo, true);
	}
}

// First half of a change of binding: pos1 and pos2 go to world coordinates while the old binding
// still holds. PostBind then brings them into the frame of the new one. Without this pair the ends
// of the move would shift when the mover is bound.
void kuMover_Binary::PreBind() {
	pos1 = GetWorldCoordinates(pos1);
	pos2 = GetWorldCoordinates(pos2);
}

void kuMover_Binary::PostBind() {
	pos1 = GetLocalCoordinates(pos1);
	pos2 = GetLocalCoordinates(pos2);
}

// The order of physics, state and binding must match ReadFromSnapshot, as the message is a plain
// run of bits.
void kuMover_Binary::WriteToSnapshot(kuBitMsg& msg) const {
	physicsObj.WriteToSnapshot(msg);
	msg.WriteBits(moverState, STATE_BITS);
	WriteBindToSnapshot(msg);
}

void kuMover_Binary::ReadFromSnapshot(const kuBitMsg& msg) {
	const moverState_t oldState = moverState;
	physicsObj.ReadFromSnapshot(msg);
	const int state = const_cast<kuBitMsg&>(msg).ReadBits(STATE_BITS);
	ReadBindFromSnapshot(msg);
	// Checked after all the fields have been read, so that the message stands at the right bit for
	// whatever follows.
	if (!msg.HasChanged()) {
		return;
	}
	// three bits carry up to 7; only the four states are ours
	if (state <= MOVER_2TO1 && state != oldState) {
		const moverState_t newState = static_cast<moverState_t>(state);
		UpdateMoverSound(newState);
		MatchActivateTeam(newState, Now());
	}
	UpdateVisuals();
}

// The order and types here must match Restore field by field. Entities that may vanish are written
// as spawn identifiers, and lists as a count followed by their entries.
void kuMover_Binary::Save(kuSaveGame* savefile) const {
	savefile->WriteVec3(pos1);
	savefile->WriteVec3(pos2);
	savefile->WriteInt(moverState);
	savefile->WriteObject(moveMaster);
	savefile->WriteObject(activateChain);
	for (int i = 0; i < SOUND_SLOTS; i++) {
		savefile->WriteInt(0);
	}
	savefile->WriteFloat(wait);
	savefile->WriteFloat(damage);
	savefile->WriteInt(duration);
	savefile->WriteInt(accelTime);
	savefile->WriteInt(decelTime);
	savefile->WriteInt(activatedBy.GetSpawnId());
	savefile->WriteInt(stateStartTime);
	savefile->WriteString(team.c_str());
	savefile->WriteBool(enabled);
	savefile->WriteInt(moveThread);
	savefile->WriteInt(updateStatus);
	savefile->WriteInt(buddies.Num());
	for (int i = 0; i < buddies.Num(); i++) {
		savefile->WriteString(buddies[i].c_str());
	}
	savefile->WriteStaticObject(physicsObj);
	savefile->WriteInt(areaPortal);
	// The portal state is in the record just when there is a portal, and Restore tests the same
	// number before reading it. Without a render world a 0 is still written, to keep the fields
	// aligned.
	if (areaPortal != 0) {
		savefile->WriteInt(gameLocal.gameRenderWorld != nullptr ? gameLocal.gameRenderWorld->GetPortalState(areaPortal)
		                                                        : 0);
	}
	savefile->WriteBool(blocked);
	savefile->WriteBool(playerOnly);
	savefile->WriteInt(guiTargets.Num());
	for (int i = 0; i < guiTargets.Num(); i++) {
		savefile->WriteInt(guiTargets[i].GetSpawnId());
	}
}

void kuMover_Binary::Restore(kuRestoreGame* savefile) {
	savefile->ReadVec3(pos1);
	savefile->ReadVec3(pos2);
	int state;
	savefile->ReadInt(state);
	if (state < MOVER_POS1 || state > MOVER_2TO1) {
		savefile->Error("binary mover state %d is not one of the four", state);
	}
	// Assigned directly and not through SetMoverState, which would send signals, start sounds and
	// begin the move again. The motion itself comes back with physicsObj further down.
	moverState = static_cast<moverState_t>(state);
	moveMaster = ReadMover(savefile, "the mover team's master");
	activateChain = ReadMover(savefile, "the mover team's next member");
	int unused;
	for (int i = 0; i < SOUND_SLOTS; i++) {
		savefile->ReadInt(unused);
	}
	savefile->ReadFloat(wait);
	savefile->ReadFloat(damage);
	savefile->ReadInt(duration);
	savefile->ReadInt(accelTime);
	savefile->ReadInt(decelTime);
	int spawnId;
	savefile->ReadInt(spawnId);
	activatedBy.SetSpawnId(spawnId);
	savefile->ReadInt(stateStartTime);
	savefile->ReadString(team);
	savefile->ReadBool(enabled);
	savefile->ReadInt(moveThread);
	savefile->ReadInt(updateStatus);
	const int numBuddies = savefile->ReadCount(std::numeric_limits<int>::max(), SAVED_STRING_BYTES, "buddy");
	buddies.SetNum(0);
	// An empty list is given room for 16 entries, the same number as in the constructor.
	buddies.Resize(numBuddies > 0 ? numBuddies : 16);
	for (int i = 0; i < numBuddies; i++) {
		kuStr buddy;
		savefile->ReadString(buddy);
		buddies.Append(buddy);
	}
	savefile->ReadStaticObject(physicsObj);
	// physicsObj has to be read before it becomes the entity's physics again.
	RestorePhysics(&physicsObj);
	savefile->ReadInt(areaPortal);
	if (areaPortal != 0) {
		int portalState;
		savefile->ReadInt(portalState);
		gameLocal.SetPortalState(areaPortal, portalState);
	}
	savefile->ReadBool(blocked);
	savefile->ReadBool(playerOnly);
	const int numTargets = savefile->ReadCount(MAX_GENTITIES, SAVED_REFERENCE_BYTES, "GUI target");
	guiTargets.SetNum(0);
	guiTargets.Resize(numTargets > 0 ? numTargets : 16);
	for (int i = 0; i < numTargets; i++) {
		savefile->ReadInt(spawnId);
		kuEntityPtr<kuEntity> target;
		target.SetSpawnId(spawnId);
		guiTargets.Append(target);
	}
}

// ---- door -----------------------------------------------------------------------------------

kuDoor::kuDoor()
    : triggersize(1.0f),
      crusher(false),
      noTouch(false),
      aasAreaClosed(false),
      nextSndTriggerTime(0),
      localTriggerOrigin(vec3_origin),
      localTriggerAxis(mat3_identity),
      removeItem(0),
      normalAxisIndex(0),
      trigger(nullptr),
      sndTrigger(nullptr),
      companionDoor(nullptr) {}

// The door owns both volumes; either may be null, which delete accepts.
kuDoor::~kuDoor() {
	delete trigger;
	delete sndTrigger;
}

// Derives the open position from the door's size and sorts out what sets it moving. It needs the
// base Spawn to have run, because it uses moveMaster and InitPositions writes to physicsObj.
void kuDoor::Spawn() {
	float dir;
	if (!spawnArgs.GetFloat("movedir", "0", dir)) {
		// Without a movedir key the angle key gives the direction of travel. The rotation is
		// cleared so that the same key does not also turn the door, and this has to precede the
		// reading of the bounds below.
		SetAngles(ang_zero);
		dir = spawnArgs.GetFloat("angle", "0");
	}
	kuVec3 movedir;
	GetMovedir(dir, movedir);

	const float speed = spawnArgs.GetFloat("speed", "400");
	float time;
	const bool timed = spawnArgs.GetFloat("time", "1", time);
	spawnArgs.GetFloat("wait", "3", wait);
	const float lip = spawnArgs.GetFloat("lip", "8");
	spawnArgs.GetFloat("damage", "0", damage);
	spawnArgs.GetFloat("triggersize", "120", triggersize);
	spawnArgs.GetBool("crusher", "0", crusher);
	const bool startOpen = spawnArgs.GetBool("start_open", "0");
	spawnArgs.GetBool("no_touch", "0", noTouch);
	spawnArgs.GetBool("player_only", "0", playerOnly);
	spawnArgs.GetString("syncLock", "", syncLock);
	spawnArgs.GetString("buddy", "", buddyName);
	spawnArgs.GetString("requires", "", requiredItem);
	removeItem = spawnArgs.GetInt("removeItem", "0");
	flags.solidForTeam = true;

	pos1 = GetPhysics()->GetOrigin();
	const kuBounds& abs = GetPhysics()->GetAbsBounds();
	const kuVec3 size = abs[1] - abs[0];
	// Travel is the door's extent along the direction of movement, less the lip that stays
	// visible. A door 100 units wide sliding along y with a lip of 8 moves 92 units.
	const float distance =
	    std::fabs(movedir.x) * size.x + std::fabs(movedir.y) * size.y + std::fabs(movedir.z) * size.z - lip;
	pos2 = pos1 + movedir * distance;

	if (startOpen) {
		// The 1 ms delay puts the swap behind the events posted below without delay, so the touch
		// volume is built round the door's spawn position.
		PostEventMS(&EV_Door_StartOpen, 1);
	}
	// A time key takes precedence, and speed counts just when it is absent.
	if (timed) {
		InitTime(pos1, pos2, time, 0.0f, 0.0f);
	} else {
		InitSpeed(pos1, pos2, speed, 0.0f, 0.0f);
	}

	// Triggers are the master's business. They are posted, not built here, because their box
	// covers the activate chain and later members have yet to join it.
	if (moveMaster == this) {
		if (health != 0) {
			flags.takeDamage = true;
		}
		// A door with health or no_touch gets no touch volume here. The state is matched across
		// the team instead, a step that Event_SpawnDoorTrigger performs for the other doors.
		if (health != 0 || noTouch) {
			PostEventMS(&EV_Mover_MatchTeam, 0, static_cast<int>(moverState), Now());
			if (IsLocked() != 0 && spawnArgs.GetString("snd_locked")[0] != '\0') {
				PostEventMS(&EV_Door_SpawnSoundTrigger, 0);
			}
		} else {
			PostEventMS(&EV_Door_SpawnDoorTrigger, 0);
		}
	}

	// Looked up while the door stands closed in its opening, and before the event below, which
	// passes over doors whose areaPortal is 0.
	areaPortal =
	    gameLocal.gameRenderWorld != nullptr ? gameLocal.gameRenderWorld->FindPortal(GetPhysics()->GetAbsBounds()) : 0;

	if (!startOpen) {
		ProcessEvent(&EV_Mover_ClosePortal);
		if (playerOnly) {
			// Has to follow the event: for an unlocked, touchable door Event_ClosePortal has just
			// passed false for this same flag.
			gameLocal.SetAASAreaState(GetPhysics()->GetAbsBounds(), AREACONTENTS_CLUSTERPORTAL, true);
		}
	}

	const int locked = spawnArgs.GetInt("locked");
	if (locked != 0) {
		// The key is already set for this door; the event carries the lock to the rest of the team
		// and to the AAS areas.
		PostEventMS(&EV_Door_Lock, 0, locked);
	}

	if (spawnArgs.GetBool("continuous")) {
		PostEventSec(&EV_Activate, spawnArgs.GetFloat("delay"), this);
	}

	refSound.soundShaderFlags |= SHF_NO_OCCLUSION;
	companionDoor = nullptr;
	enabled = true;
	blocked = false;
}

// Swaps the two ends: the former pos2 becomes pos1 and the spawn position becomes pos2. The door
// then rests open in state MOVER_POS1, and moving to pos2 shuts the opening.
void kuDoor::Event_StartOpen() {
	const kuVec3 oldPos2 = pos2;
	const kuVec3 here = GetPhysics()->GetOrigin();
	const float speed = spawnArgs.GetFloat("speed", "400");
	float time;
	if (spawnArgs.GetFloat("time", "1", time)) {
		InitTime(oldPos2, here, time, 0.0f, 0.0f);
	} else {
		InitSpeed(oldPos2, here, speed, 0.0f, 0.0f);
	}
}

// The lock lives in the spawn arguments, not in a field, so Lock writes it back there. 0 is
// unlocked; other values are locked, and 2 has its own meaning in Event_Activate.
int kuDoor::IsLocked() const {
	return spawnArgs.GetInt("locked");
}

bool kuDoor::AllowPlayerOnly(kuEntity* ent) const {
	return !playerOnly || (ent != nullptr && ent->IsType(kuPlayer::Type));
}

void kuDoor::Open() {
	GotoPosition2();
}

void kuDoor::Close() {
	GotoPosition1();
}

// Remembers the last value passed so that Restore can apply it again to the areas the door covers.
void kuDoor::SetAASAreaState(bool closed) {
	aasAreaClosed = closed;
	gameLocal.SetAASAreaState(physicsObj.GetAbsBounds(), AREACONTENTS_CLUSTERPORTAL | AREACONTENTS_OBSTACLE, closed);
}

// Sets the lock on each door of the team, whichever member is called. Locking also sends the team
// to pos1, so an open door shuts itself.
void kuDoor::Lock(int f) {
	for (kuMover_Binary* m = moveMaster; m != nullptr; m = m->activateChain) {
		kuDoor* door = AsDoor(m);
		if (door == nullptr) {
			continue;
		}
		if (m == moveMaster) {
			if (door->sndTrigger == nullptr && door->spawnArgs.GetString("snd_locked")[0] != '\0') {
				door->PostEventMS(&EV_Door_SpawnSoundTrigger, 0);
			}
			// Has to be tested before the key is overwritten below, or the change from locked to
			// unlocked could not be seen.
			if (f == 0 && door->IsLocked() != 0) {
				door->StartSound("snd_unlocked", SND_CHANNEL_ANY, 0, false, nullptr);
			}
		}
		door->spawnArgs.SetInt("locked", f);
		if (f == 0) {
			door->SetAASAreaState(false);
		} else if (!IsHidden() && door->moverState == MOVER_POS1) {
			door->SetAASAreaState(true);
		}
	}
	if (f != 0) {
		Close();
	}
}

// Tells whether the door named by syncLock is open, in which case this one must not be used. No
// name, or a name that is not a door's, holds nothing back.
bool kuDoor::SyncLockOpen() const {
	if (syncLock.Length() == 0) {
		return false;
	}
	kuDoor* other = AsDoor(gameLocal.FindEntity(syncLock.c_str()));
	return other != nullptr && other->IsOpen();
}

// Path taken by a touch. Targets fire here when the door is used, and each member fires its own
// again on reaching pos2.
void kuDoor::Use(kuEntity* other, kuEntity* activator) {
	if (!gameLocal.RequirementMet(activator, requiredItem, removeItem)) {
		return;
	}
	if (SyncLockOpen()) {
		return;
	}
	ActivateTargets(activator);
	Use_BinaryMover(activator);
}

void kuDoor::Event_Activate(kuEntity* activator) {
	// Read before Lock(0) below overwrites it. With a lock of 1 the same activation unlocks and
	// then opens the door; with 2 it just unlocks, and another activation is needed to open it.
	const int locked = IsLocked();
	if (locked != 0) {
		if (trigger == nullptr) {
			PostEventMS(&EV_Door_SpawnDoorTrigger, 0);
		}
		if (buddyName.Length() != 0) {
			if (kuEntity* buddy = gameLocal.FindEntity(buddyName.c_str())) {
				buddy->SetShaderParm(SHADERPARM_BUDDY, 1.0f);
				buddy->UpdateVisuals();
			}
		}
		Lock(0);
		if (locked == 2) {
			return;
		}
	}
	if (SyncLockOpen()) {
		return;
	}
	ActivateTargets(activator);
	SetShaderParm(SHADERPARM_BUDDY, 1.0f);
	UpdateVisuals();
	Use_BinaryMover(activator);
}

// Computes the box for a trigger, relative to the door's origin, from this door and those after it
// in the chain. As a side effect those doors are made to take damage, and normalAxisIndex is set
// for Event_SpectatorTouch.
void kuDoor::CalcTriggerBounds(float size, kuBounds& bounds) {
	bounds = GetPhysics()->GetAbsBounds();
	flags.takeDamage = true;
	for (kuMover_Binary* m = activateChain; m != nullptr; m = m->activateChain) {
		if (!m->IsType(kuDoor::Type)) {
			continue;
		}
		bounds.AddBounds(m->GetPhysics()->GetAbsBounds());
		m->flags.takeDamage = true;
	}
	// Finds the thinnest axis, which is the way through the door; on a tie the lower axis stays. A
	// box of 8 by 100 by 128 gives axis 0, and a size of 120 makes it 248 deep, reaching out on
	// both sides.
	int best = 0;
	if (bounds[1][0] - bounds[0][0] > bounds[1][1] - bounds[0][1]) {
		best = 1;
	}
	if (bounds[1][best] - bounds[0][best] > bounds[1][2] - bounds[0][2]) {
		best = 2;
	}
	normalAxisIndex = best;
	bounds[0][best] -= size;
	bounds[1][best] += size;
	bounds[0] -= GetPhysics()->GetOrigin();
	bounds[1] -= GetPhysics()->GetOrigin();
}

void kuDoor::GetLocalTriggerPosition(const kuClipModel* clip) {
	LocalTriggerPosition(this, clip, localTriggerOrigin, localTriggerAxis);
}

void kuDoor::Event_SpawnDoorTrigger() {
	if (trigger != nullptr) {
		return;
	}
	// One toggle door makes the whole team toggle, and such a team gets no touch volume.
	bool toggle = false;
	for (kuMover_Binary* m = moveMaster; m != nullptr; m = m->activateChain) {
		if (m->IsType(kuDoor::Type) && m->spawnArgs.GetBool("toggle")) {
			toggle = true;
			break;
		}
	}
	if (toggle) {
		for (kuMover_Binary* m = moveMaster; m != nullptr; m = m->activateChain) {
			if (m->IsType(kuDoor::Type)) {
				m->spawnArgs.Set("toggle", "1");
			}
		}
		return;
	}
	if (IsLocked() != 0 && spawnArgs.GetString("snd_locked")[0] != '\0') {
		PostEventMS(&EV_Door_SpawnSoundTrigger, 0);
	}
	kuBounds bounds;
	CalcTriggerBounds(triggersize, bounds);
	trigger = SpawnTriggerVolume(this, bounds, TRIGGER_ID);
	GetLocalTriggerPosition(trigger);
	// Applies the current state again with one start time, so members that spawned at different
	// moments run in step.
	MatchActivateTeam(moverState, Now());
}

void kuDoor::Event_SpawnSoundTrigger() {
	if (sndTrigger != nullptr) {
		return;
	}
	kuBounds bounds;
	// Half the depth of the touch volume: 60 units to each side for the default triggersize of
	// 120.
	CalcTriggerBounds(triggersize * 0.5f, bounds);
	sndTrigger = SpawnTriggerVolume(this, bounds, SOUND_TRIGGER_ID);
	GetLocalTriggerPosition(sndTrigger);
}

void kuDoor::Event_Touch(kuEntity* other, trace_s* trace) {
	// Touches are decided on the server, so clients leave here.
	if (common->IsClient() || !enabled || trace == nullptr) {
		return;
	}
	const int touched = trace->contact.clipModelId;
	if (trigger != nullptr && touched == trigger->GetId()) {
		// Use on an opening door would turn it round, so a person walking through would shut it
		// again. A closing door is let through, and the touch reopens it.
		if (noTouch || IsLocked() != 0 || moverState == MOVER_1TO2) {
			return;
		}
		if (!AllowPlayerOnly(other)) {
			return;
		}
		Use(this, other);
	} else if (sndTrigger != nullptr && touched == sndTrigger->GetId()) {
		// Just a player at a locked door hears the sound, and nextSndTriggerTime keeps it from
		// starting again on each touch while the player stands there.
		if (other != nullptr && other->IsType(kuPlayer::Type) && IsLocked() != 0 && Now() > nextSndTriggerTime) {
			StartSound("snd_locked", SND_CHANNEL_ANY, 0, false, nullptr);
			nextSndTriggerTime = Now() + LOCKED_SOUND_INTERVAL;
		}
	}
}

void kuDoor::Event_TeamBlocked(kuEntity* blockedEntity, kuEntity* blockingEntity) {
	// Comes before the crusher test, so the triggerBlocked targets of a crusher fire too, although
	// it keeps pushing.
	SetBlocked(true);
	if (crusher) {
		return;
	}
	// In mid-move a use is a reversal, so a closing door opens again and an opening one goes back.
	Use_BinaryMover(moveMaster->GetActivator());
	if (companionDoor != nullptr) {
		companionDoor->ProcessEvent(&EV_TeamBlocked, blockedEntity, blockingEntity);
	}
}

void kuDoor::Event_PartBlocked(kuEntity* blockingEntity) {
	if (damage > 0.0f && blockingEntity != nullptr) {
		blockingEntity->Damage(this, this, vec3_origin, "damage_moverCrush", damage, -1);
	}
}

void kuDoor::Event_IsOpen() {
	kuThread::ReturnFloat(IsOpen() ? 1.0f : 0.0f);
}

void kuDoor::Event_Locked() {
	// Returns the lock value itself, so a script can tell 1 from 2.
	kuThread::ReturnFloat(static_cast<float>(IsLocked()));
}

// Fires the door's own keyed targets first, because the base handler at the end changes moverState
// and the direction of arrival would be lost.
void kuDoor::Event_Reached_BinaryMover() {
	if (moverState == MOVER_2TO1) {
		SetBlocked(false);
		ActivateKeyed("triggerClosed", moveMaster->GetActivator());
	} else if (moverState == MOVER_1TO2) {
		ActivateKeyed("triggerOpened", moveMaster->GetActivator());
	}
	kuMover_Binary::Event_Reached_BinaryMover();
}

void kuDoor::Event_OpenPortal() {
	for (kuMover_Binary* m = this; m != nullptr; m = m->activateChain) {
		kuDoor* door = AsDoor(m);
		if (door == nullptr) {
			continue;
		}
		if (door->areaPortal != 0) {
			door->SetPortalState(true);
		}
		door->SetAASAreaState(false);
	}
}

void kuDoor::Event_ClosePortal() {
	// Areas behind a closed door stay usable if a touch can open it, and are closed if it is
	// locked or no_touch. The answer is taken from the door that gets the event and applied to
	// those after it.
	const bool closeAreas = IsLocked() != 0 || noTouch;
	for (kuMover_Binary* m = this; m != nullptr; m = m->activateChain) {
		kuDoor* door = AsDoor(m);
		if (door == nullptr || door->IsHidden()) {
			continue;
		}
		if (door->areaPortal != 0) {
			door->SetPortalState(false);
		}
		door->SetAASAreaState(closeAreas);
	}
}

// Hides the whole team and undoes what its doors block: touch volumes, portals and AAS areas.
// Members pass the call to the master.
void kuDoor::Hide() {
	if (moveMaster != nullptr && moveMaster != this) {
		moveMaster->Hide();
		return;
	}
	for (kuMover_Binary* m = this; m != nullptr; m = m->activateChain) {
		if (kuDoor* door = AsDoor(m)) {
			kuDoor* companion = door->companionDoor;
			// Companions within the same team are left out, since this loop reaches them anyway.
			if (companion != nullptr && companion != moveMaster && companion->moveMaster != moveMaster) {
				companion->Hide();
			}
			if (door->trigger != nullptr) {
				door->trigger->Disable();
			}
			if (door->sndTrigger != nullptr) {
				door->sndTrigger->Disable();
			}
			if (door->areaPortal != 0) {
				door->SetPortalState(true);
			}
			door->SetAASAreaState(false);
		}
		m->GetPhysics()->GetClipModel()->Disable();
		// Calls the kuEntity version by name. The door's own Hide on a member would forward to the
		// master and start this loop over without end.
		m->kuEntity::Hide();
	}
}

void kuDoor::Show() {
	if (moveMaster != nullptr && moveMaster != this) {
		moveMaster->Show();
		return;
	}
	const bool closeAreas = IsLocked() != 0 || noTouch;
	for (kuMover_Binary* m = this; m != nullptr; m = m->activateChain) {
		if (kuDoor* door = AsDoor(m)) {
			kuDoor* companion = door->companionDoor;
			if (companion != nullptr && companion != moveMaster && companion->moveMaster != moveMaster) {
				companion->Show();
			}
			if (door->trigger != nullptr) {
				door->trigger->Enable();
			}
			if (door->sndTrigger != nullptr) {
				door->sndTrigger->Enable();
			}
			// Hide opened the portal, and it is closed again just for a door at rest in pos1; one
			// that is open or moving has to stay see-through.
			if (door->areaPortal != 0 && door->moverState == MOVER_POS1) {
				door->SetPortalState(false);
			}
			door->SetAASAreaState(closeAreas);
		}
		m->GetPhysics()->GetClipModel()->Enable();
		m->kuEntity::Show();
	}
}

// Keeps the trigger volumes with a door that is bound to a moving entity. One stored local
// position serves both, as both are linked at the door's origin without rotation. An unbound door
// leaves its volumes in place.
void kuDoor::FollowMaster() {
	kuVec3 masterOrigin;
	kuMat3 masterAxis;
	if ((thinkFlags & TF_PHYSICS) != 0 && GetMasterPosition(masterOrigin, masterAxis)) {
		RelinkToMaster(trigger, this, localTriggerOrigin, localTriggerAxis, masterOrigin, masterAxis);
		RelinkToMaster(sndTrigger, this, localTriggerOrigin, localTriggerAxis, masterOrigin, masterAxis);
	}
}

void kuDoor::Think() {
	// The base runs first, so that the volumes follow the positions of this frame.
	kuEntity::Think();
	FollowMaster();
}

void kuDoor::ClientThink(const int curTime, const float fraction, const bool predict) {
	kuEntity::ClientThink(curTime, fraction, predict);
	FollowMaster();
}

void kuDoor::PreBind() {
	kuMover_Binary::PreBind();
}

void kuDoor::PostBind() {
	kuMover_Binary::PostBind();
	// The binding is new, so the stored local position has to be worked out again. Either volume
	// will do as the source, and with neither the old values stay.
	GetLocalTriggerPosition(trigger != nullptr ? trigger : sndTrigger);
}

// Carries a spectator through a closed door by placing them on the far side of its touch volume.
void kuDoor::Event_SpectatorTouch(kuEntity* other, trace_s* trace) {
	if (other == nullptr || !other->IsType(kuPlayer::Type) || trace == nullptr) {
		return;
	}
	kuPlayer* player = static_cast<kuPlayer*>(other);
	const int now = Now();
	// The arrival point is still inside the volume, so without this pause of one second the next
	// touch would send the player straight back.
	if (player->lastSpectateTeleport > now - 1000) {
		return;
	}
	if (trigger == nullptr || moverState != MOVER_POS1) {
		return;
	}
	const kuBounds& bounds = trigger->GetAbsBounds();
	kuVec3 center = bounds.GetCenter();
	const int axis = normalAxisIndex;
	// Goes to the middle of the opposite half. With the volume from -120 to 128 on the axis the
	// centre is 4, so a touch at 100 leads to 4 - 62 = -58.
	if (trace->endPos[axis] > center[axis]) {
		center[axis] -= (center[axis] - bounds[0][axis]) * 0.5f;
	} else {
		center[axis] += (bounds[1][axis] - center[axis]) * 0.5f;
	}
	player->SetOrigin(center);
	player->lastSpectateTeleport = now;
}

void kuDoor::Save(kuSaveGame* savefile) const {
	savefile->WriteFloat(triggersize);
	savefile->WriteBool(crusher);
	savefile->WriteBool(noTouch);
	savefile->WriteBool(aasAreaClosed);
	savefile->WriteString(buddyName.c_str());
	savefile->WriteInt(nextSndTriggerTime);
	savefile->WriteVec3(localTriggerOrigin);
	savefile->WriteMat3(localTriggerAxis);
	savefile->WriteString(requiredItem.c_str());
	savefile->WriteInt(removeItem);
	savefile->WriteString(syncLock.c_str());
	savefile->WriteInt(normalAxisIndex);
	savefile->WriteClipModel(trigger);
	savefile->WriteClipModel(sndTrigger);
	savefile->WriteObject(companionDoor);
}

void kuDoor::Restore(kuRestoreGame* savefile) {
	savefile->ReadFloat(triggersize);
	savefile->ReadBool(crusher);
	savefile->ReadBool(noTouch);
	savefile->ReadBool(aasAreaClosed);
	// Uses the bounds of physicsObj, so the base part of the door must have been restored by now.
	SetAASAreaState(aasAreaClosed);
	savefile->ReadString(buddyName);
	savefile->ReadInt(nextSndTriggerTime);
	savefile->ReadVec3(localTriggerOrigin);
	savefile->ReadMat3(localTriggerAxis);
	savefile->ReadString(requiredItem);
	savefile->ReadInt(removeItem);
	savefile->ReadString(syncLock);
	savefile->ReadInt(normalAxisIndex);
	// The value indexes vectors in Event_SpectatorTouch, so a record with another number must not
	// get through.
	if (normalAxisIndex < 0 || normalAxisIndex > 2) {
		savefile->Error("door trigger axis %d is not 0, 1 or 2", normalAxisIndex);
	}
	// Frees a volume the door already holds before the pointer is overwritten, and leaves it null
	// for the read.
	delete trigger;
	trigger = nullptr;
	savefile->ReadClipModel(trigger);
	delete sndTrigger;
	sndTrigger = nullptr;
	savefile->ReadClipModel(sndTrigger);
	kuClass* obj;
	savefile->ReadObject(obj);
	// The cast below is unchecked, so the class has to be tested first; null stands for no
	// companion.
	if (obj != nullptr && !obj->IsType(kuDoor::Type)) {
		savefile->Error("a door's companion is not a door");
	}
	companionDoor = static_cast<kuDoor*>(obj);
}

// ---- platform -------------------------------------------------------------------------------

kuPlat::kuPlat() : trigger(nullptr), localTriggerOrigin(vec3_origin), localTriggerAxis(mat3_identity) {}

kuPlat::~kuPlat() {
	delete trigger;
}

// The lift is placed in the map at its upper end, pos2, and sinks to pos1 at spawn, where it waits
// to be called.
void kuPlat::Spawn() {
	spawnArgs.GetFloat("damage", "0", damage);
	spawnArgs.GetFloat("wait", "1", wait);
	const float speed = spawnArgs.GetFloat("speed", "100");
	const float lip = spawnArgs.GetFloat("lip", "8");
	const float accel = spawnArgs.GetFloat("accel_time", "0.25");
	const float decel = spawnArgs.GetFloat("decel_time", "0.25");
	const bool noTouch = spawnArgs.GetBool("no_touch", "0");

	float height;
	// An explicit height is used as it stands. Otherwise the lift's own height less the lip is
	// taken: 128 units with a lip of 8 give a travel of 120.
	if (!spawnArgs.GetFloat("height", "0", height)) {
		const kuBounds& local = GetPhysics()->GetBounds();
		height = local[1].z - local[0].z - lip;
	}

	pos2 = GetPhysics()->GetOrigin();
	pos1 = pos2;
	pos1.z -= height;

	float time;
	if (spawnArgs.GetFloat("time", "1", time)) {
		InitTime(pos1, pos2, time, accel, decel);
	} else {
		InitSpeed(pos1, pos2, speed, accel, decel);
	}

	SetMoverState(MOVER_POS1, Now());
	UpdateVisuals();
	if (!noTouch) {
		// Comes after the move to pos1, because the volume is linked at the lift's current origin
		// and has to lie at the bottom.
		SpawnPlatTrigger(pos1);
	}
}

void kuPlat::SpawnPlatTrigger(const kuVec3&) {
	const kuBounds& local = GetPhysics()->GetBounds();
	kuBounds bounds;
	// The volume is drawn in by 33 units on each side and reaches 8 above the top, where a rider
	// stands. A lift from -64 to 64 gets -31 to 31; one from -32 to 32 would get 1 to -1 and takes
	// the narrow case below, which gives 0 to 1.
	bounds[0].Set(local[0].x + 33.0f, local[0].y + 33.0f, local[0].z);
	bounds[1].Set(local[1].x - 33.0f, local[1].y - 33.0f, local[1].z + 8.0f);
	// too narrow for the margin: a strip of one unit in the middle
	if (bounds[1].x <= bounds[0].x) {
		bounds[0].x = (local[0].x + local[1].x) * 0.5f;
		bounds[1].x = bounds[0].x + 1.0f;
	}
	if (bounds[1].y <= bounds[0].y) {
		bounds[0].y = (local[0].y + local[1].y) * 0.5f;
		bounds[1].y = bounds[0].y + 1.0f;
	}
	trigger = SpawnTriggerVolume(this, bounds, TRIGGER_ID);
}

void kuPlat::GetLocalTriggerPosition(const kuClipModel* clip) {
	LocalTriggerPosition(this, clip, localTriggerOrigin, localTriggerAxis);
}

void kuPlat::Event_Touch(kuEntity* other, trace_s* trace) {
	if (common->IsClient() || other == nullptr || !other->IsType(kuPlayer::Type) || trace == nullptr) {
		return;
	}
	// Calls the lift from the bottom alone. On the way up, a use from a rider's touch would turn
	// it round.
	if (moverState != MOVER_POS1) {
		return;
	}
	if (trigger != nullptr && trace->contact.clipModelId == trigger->GetId() && other->health > 0) {
		Use_BinaryMover(other);
	}
}

void kuPlat::Event_TeamBlocked(kuEntity*, kuEntity*) {
	// The lift is in motion here, so the use turns it back the way it came.
	Use_BinaryMover(GetActivator());
}

void kuPlat::Event_PartBlocked(kuEntity* blockingEntity) {
	if (damage > 0.0f && blockingEntity != nullptr) {
		blockingEntity->Damage(this, this, vec3_origin, "damage_moverCrush", damage, -1);
	}
}

void kuPlat::Think() {
	kuEntity::Think();
	kuVec3 masterOrigin;
	kuMat3 masterAxis;
	// Matters for a bound lift alone. Without a master GetMasterPosition fails and the trigger
	// stays at the bottom, where Spawn linked it, while the lift moves.
	if ((thinkFlags & TF_PHYSICS) != 0 && trigger != nullptr && GetMasterPosition(masterOrigin, masterAxis)) {
		RelinkToMaster(trigger, this, localTriggerOrigin, localTriggerAxis, masterOrigin, masterAxis);
	}
}

void kuPlat::ClientThink(const int, const float fraction, const bool) {
	// Clients follow interpolated positions and leave the trigger where it is, since Event_Touch
	// does nothing there.
	InterpolatePhysicsOnly(fraction, false);
	Present();
}

void kuPlat::PreBind() {
	kuMover_Binary::PreBind();
}

void kuPlat::PostBind() {
	kuMover_Binary::PostBind();
	GetLocalTriggerPosition(trigger);
}

// Runs one physics step for the lift's entity team. It returns true when each part got through the
// step, and false when a part was blocked or physics is not active.
bool kuPlat::RunPhysics_NoBlocking() {
	if ((thinkFlags & TF_PHYSICS) == 0) {
		if (UpdateAnimationControllers()) {
			BecomeActive(TF_ANIMATE);
		}
		return false;
	}
	const int endTime = gameLocal.time;
	const int startTime = endTime - GetPhysicsTimeStep();
	// Starts a new list, so the loop at the end handles what this step pushed.
	gameLocal.push.InitSavingPushedEntityPositions();
	// A pass of its own, finished before the first part moves: parts not marked solidForTeam must
	// all be out of the clip world by then, or they could block each other.
	for (kuEntity* part = this; part != nullptr; part = part->GetNextTeamEntity()) {
		if (kuPhysics* phys = part->GetPhysics()) {
			if (!part->flags.solidForTeam) {
				phys->DisableClip();
			}
			phys->SaveState();
		}
	}
	bool ranToEnd = true;
	for (kuEntity* part = this; part != nullptr; part = part->GetNextTeamEntity()) {
		kuPhysics* phys = part->GetPhysics();
		if (phys == nullptr) {
			continue;
		}
		const bool moved = phys->Evaluate(endTime - startTime, endTime);
		// Stops at the first blocked part, and those behind it are not evaluated in this step.
		// Control still goes through the loops below.
		if (phys->GetBlockingEntity() != nullptr) {
			ranToEnd = false;
			break;
		}
		if (moved || part->flags.forcePhysicsUpdate) {
			part->UpdateFromPhysics(false);
		}
		if (part->UpdateAnimationControllers()) {
			part->BecomeActive(TF_ANIMATE);
		}
	}
	// Runs after a blocked step as well and uses the same test as the first pass, so that no part
	// is left without collision.
	for (kuEntity* part = this; part != nullptr; part = part->GetNextTeamEntity()) {
		if (kuPhysics* phys = part->GetPhysics()) {
			if (!part->flags.solidForTeam) {
				phys->EnableClip();
			}
		}
	}
	for (int i = 0; i < gameLocal.push.GetNumPushedEntities(); i++) {
		if (kuEntity* ent = gameLocal.push.GetPushedEntity(i)) {
			// Tells each pushed entity how long the step was that moved it.
			ent->GetPhysics()->SetPushed(endTime - startTime);
		}
	}
	return ranToEnd;
}

void kuPlat::Save(kuSaveGame* savefile) const {
	savefile->WriteClipModel(trigger);
	savefile->WriteVec3(localTriggerOrigin);
	savefile->WriteMat3(localTriggerAxis);
}

void kuPlat::Restore(kuRestoreGame* savefile) {
	// Same order as in kuDoor::Restore: the old volume is freed and the pointer cleared before the
	// saved one is read. The fields follow the order of Save.
	delete trigger;
	trigger = nullptr;
	savefile->ReadClipModel(trigger);
	savefile->ReadVec3(localTriggerOrigin);
	savefile->ReadMat3(localTriggerAxis);
}
