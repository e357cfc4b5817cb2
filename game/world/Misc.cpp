// Plain spawnable objects, player starts with their teleports, activators and
// path corners.

#include "game/world/Misc.h"

#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "kulib/BitMsg.h"
#include "kulib/Lib.h"
#include "renderer/world/RenderWorld.h"
#include "sound/sound.h"

// The monster layer defines "randomPath" too; definitions of one name share their number.
namespace {
const kuEventDef AI_RandomPath("randomPath", nullptr, 'e');
}

extern const kuEventDef EV_Player_ExitTeleporter;
// Posted by a player start to itself, with the player as its argument, to move a staged teleport
// on.
const kuEventDef EV_TeleportStage("<TeleportStage>", "e");

CLASS_DECLARATION(kuEntity, kuSpawnableEntity)
END_CLASS

CLASS_DECLARATION(kuEntity, kuPlayerStart)
EVENT(EV_Activate, kuPlayerStart::Event_TeleportPlayer)
EVENT(EV_TeleportStage, kuPlayerStart::Event_TeleportStage)
END_CLASS

CLASS_DECLARATION(kuEntity, kuActivator)
EVENT(EV_Activate, kuActivator::Event_Activate)
END_CLASS

CLASS_DECLARATION(kuEntity, kuPathCorner)
EVENT(AI_RandomPath, kuPathCorner::Event_RandomPath)
END_CLASS

// ---- player start ---------------------------------------------------------------------------------------

void kuPlayerStart::Save(kuSaveGame* savefile) const {
	// The stage picks the next step in Event_TeleportStage, so a game saved in mid-teleport needs
	// it back.
	savefile->WriteInt(teleportStage);
}

void kuPlayerStart::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(teleportStage);
}

bool kuPlayerStart::ClientReceiveEvent(int event, int time, const kuBitMsg& message) {
	if (event != EVENT_TELEPORTPLAYER) {
		return kuEntity::ClientReceiveEvent(event, time, message);
	}
	// Reading moves the message's position, so it is done on a copy.
	kuBitMsg msg = message;
	const int number = msg.ReadBits(GENTITYNUM_BITS);
	// The overflow test comes before the lookup, so a cut message never supplies an index.
	kuEntity* ent = msg.IsReadOverflowed() ? nullptr : gameLocal.entities[number];
	if (ent != nullptr && ent->IsType(kuPlayer::Type)) {
		Event_TeleportPlayer(ent);
	}
	return true;  // consumed whether or not it named a player
}

void kuPlayerStart::Event_TeleportPlayer(kuEntity* activator) {
	kuPlayer* player = nullptr;
	if (activator != nullptr && activator->IsType(kuPlayer::Type)) {
		player = static_cast<kuPlayer*>(activator);
	} else {
		// Something other than a player, or nothing, set this off: the local player is sent
		// instead.
		player = gameLocal.GetLocalPlayer();
	}
	if (player == nullptr) {
		return;
	}
	if (spawnArgs.GetInt("visualFx") != 0) {
		// The staged way starts from the beginning and moves the player in its last step.
		teleportStage = 0;
		Event_TeleportStage(player);
		return;
	}
	// Clients run this same handler on the event; they are not servers, so it is not sent again.
	if (common->IsServer()) {
		byte buffer[MAX_EVENT_PARAM_SIZE];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		msg.WriteBits(player->entityNumber, GENTITYNUM_BITS);
		ServerSendEvent(EVENT_TELEPORTPLAYER, &msg, false, -1);
	}
	TeleportPlayer(player);
}

void kuPlayerStart::Event_TeleportStage(kuEntity* ent) {
	if (ent == nullptr || !ent->IsType(kuPlayer::Type)) {
		common->Warning("kuPlayerStart::Event_TeleportStage: entity is not an kuPlayer\n");
		return;
	}
	kuPlayer* player = static_cast<kuPlayer*>(ent);
	const float teleportDelay = spawnArgs.GetFloat("teleportDelay");
	// Each stage posts the next. Stage 0 starts the view effect and lowers the sound, stage 1
	// brings the sound back over a quarter second, and stage 2 moves the player. With a delay of 2
	// the move comes 2.25 seconds after the start.
	switch (teleportStage) {
		case 0:
			player->playerView.Flash(colorWhite, 125);
			player->SetInfluenceLevel(3);
			player->SetInfluenceView(spawnArgs.GetString("mtr_teleportFx"), nullptr, 0.0f, nullptr);
			if (gameLocal.gameSoundWorld != nullptr) {
				gameLocal.gameSoundWorld->FadeSoundClasses(0, -20.0f, teleportDelay);
			}
			player->StartSound("snd_teleport_start", 4, 0, false, nullptr);
			teleportStage++;
			PostEventSec(&EV_TeleportStage, teleportDelay, player);
			break;
		case 1:
			if (gameLocal.gameSoundWorld != nullptr) {
				gameLocal.gameSoundWorld->FadeSoundClasses(0, 0.0f, 0.25f);
			}
			teleportStage++;
			PostEventSec(&EV_TeleportStage, 0.25f, player);
			break;
		case 2:
			player->SetInfluenceView(nullptr, nullptr, 0.0f, nullptr);
			TeleportPlayer(player);
			player->StopSound(4, false);
			player->SetInfluenceLevel(0);
			// Ready for the next activation.
			teleportStage = 0;
			break;
		default:
			break;
	}
}

void kuPlayerStart::TeleportPlayer(kuPlayer* player) {
	const float pushVel = spawnArgs.GetFloat("push", "300");
	const float f = spawnArgs.GetFloat("visualEffect", "0");
	const char* viewName = spawnArgs.GetString("visualView", "");
	kuEntity* ent = viewName[0] != '\0' ? gameLocal.FindEntity(viewName) : nullptr;
	// Lives until the function returns, so both ways below run in the player's time group.
	SetTimeState ts(player->timeGroup);
	// With a time and a view entity, the player is first put at that entity and looks through it.
	// The exit event follows after f seconds, posted by the host side alone.
	if (f != 0.0f && ent != nullptr) {
		player->Teleport(ent->GetPhysics()->GetOrigin(), ang_zero, this);
		player->StartSound("snd_teleport_enter", 0, 0, false, nullptr);
		player->SetPrivateCameraView(ent);
		if (!common->IsClient()) {
			player->PostEventSec(&EV_Player_ExitTeleporter, f);
		}
		return;
	}
	player->Teleport(GetPhysics()->GetOrigin(), GetPhysics()->GetAxis().ToAngles(), nullptr);
	if (common->IsMultiplayer()) {
		// Pushes the player out along the start's forward axis, at 300 units a second by default.
		player->GetPhysics()->SetLinearVelocity(GetPhysics()->GetAxis()[0] * pushVel);
	}
}

// ---- activator --------------------------------------------------------------------------------------------

void kuActivator::Spawn() {
	stay_on = spawnArgs.GetBool("stay_on", "0");
	const bool start_off = spawnArgs.GetBool("start_off", "0");
	// A box 8 units wide with no contents: it has a shape to touch triggers with, yet blocks
	// nothing.
	GetPhysics()->SetClipBox(kuBounds(kuVec3(-4.0f, -4.0f, -4.0f), kuVec3(4.0f, 4.0f, 4.0f)), 1.0f);
	GetPhysics()->SetContents(0);
	if (!start_off) {
		BecomeActive(TF_THINK);
	}
}

void kuActivator::Save(kuSaveGame* savefile) const {
	savefile->WriteBool(stay_on);
}

void kuActivator::Restore(kuRestoreGame* savefile) {
	savefile->ReadBool(stay_on);
	if (stay_on) {
		BecomeActive(TF_THINK);
	}
}

void kuActivator::Think() {
	RunPhysics();
	// Triggers are touched just while TF_THINK is set. Unless stay_on is set, the first touch that
	// succeeds switches the activator off; one that finds nothing tries again next frame.
	if ((thinkFlags & TF_THINK) != 0 && TouchTriggers() && !stay_on) {
		BecomeInactive(TF_THINK);
	}
	Present();
}

void kuActivator::Event_Activate(kuEntity*) {
	// A second activation before any trigger was touched switches it off again.
	if ((thinkFlags & TF_THINK) != 0) {
		BecomeInactive(TF_THINK);
	} else {
		BecomeActive(TF_THINK);
	}
}

// ---- path corner ------------------------------------------------------------------------------------------

kuPathCorner* kuPathCorner::RandomPath(const kuEntity* source, const kuEntity* ignore) {
	if (source == nullptr) {
		return nullptr;
	}
	kuPathCorner* path[MAX_GENTITIES];
	int num = 0;
	for (int i = 0; i < source->targets.Num(); i++) {
		kuEntity* ent = source->targets[i].GetEntity();
		// Targets that are gone, are not path corners or are to be ignored do not count towards
		// the choice.
		if (ent != nullptr && ent != ignore && ent->IsType(kuPathCorner::Type)) {
			path[num++] = static_cast<kuPathCorner*>(ent);
			// Stops before the array would overflow.
			if (num >= MAX_GENTITIES) {
				break;
			}
		}
	}
	if (num == 0) {
		return nullptr;
	}
	// Every corner gathered has its own slot, so one that is targeted twice is twice as likely.
	return path[gameLocal.random.RandomInt(num)];
}

void kuPathCorner::Event_RandomPath() {
	kuThread::ReturnEntity(RandomPath(this, nullptr));
}

void kuPathCorner::DrawDebugInfo() {
	if (gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	const kuBounds box(kuVec3(-4.0f, -4.0f, -8.0f), kuVec3(4.0f, 4.0f, 64.0f));
	// Draws all path corners in the game, not just this one.
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (ent->IsType(kuPathCorner::Type)) {
			gameLocal.gameRenderWorld->DebugBounds(colorRed, box, ent->GetPhysics()->GetOrigin());
		}
	}
}
