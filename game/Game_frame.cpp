// The game tick: both clocks, the players' commands, the think walk over the
// active list, both event queues and the result record; slow motion, gravity,
// the active-list order, the cinematic camera and drawing the local view.

#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "game/Entity.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/anim/AFEntity.h"
#include "game/player/Player.h"
#include "game/weapons/Projectile.h"
#include "game/world/SmokeParticles.h"
#include "kulib/CVar.h"
#include "kulib/Timer.h"
#include "renderer/world/RenderWorld.h"
#include "sound/sound.h"
#include "sys/Session.h"
#include "ui/UserInterface.h"

kuCVar g_recordTrace("g_recordTrace", "0", CVAR_BOOL, "");
kuCVar net_usercmd_timing_debug("net_usercmd_timing_debug", "0", CVAR_BOOL, "Print timing debug info for usercmds.");

namespace {

const int MAX_CATCHUP_PASSES = 15;
const float SLOWMO_SCALE = 0.25f;

// End of engine tick n in ms: truncating 64-bit division.
int TickEndMs(int64_t n) {
	// Computed from the tick number, not by adding a rounded step, so the error does not add up:
	// with a ratio of 1000 to 60, ticks 1, 2 and 3 end at 16, 33 and 50 ms.
	return static_cast<int>(n * com_engineHz_numerator / com_engineHz_denominator);
}

// Pending while the read position is below the newest written command.
bool HasPending(const kuUserCmdMgr& mgr, int p) {
	// readFrame is the last command taken and writeFrame the next one to be written. With read 4
	// and write 6, command 5 is pending; with read 5 nothing is.
	return mgr.readFrame[p] < mgr.writeFrame[p] - 1;
}
int NumPending(const kuUserCmdMgr& mgr, int p) {
	return mgr.writeFrame[p] - 1 - mgr.readFrame[p];
}
usercmd_t& TakeNext(kuUserCmdMgr& mgr, int p) {
	// Call it only with a command pending. The reference points into the ring, so what
	// RunSingleUserCmd writes back (position, shot count, speed) stays with the stored command.
	mgr.readFrame[p]++;
	return mgr.cmdBuffer[mgr.readFrame[p] % USERCMD_RING][p];
}
const usercmd_t& PeekNext(const kuUserCmdMgr& mgr, int p) {
	return mgr.cmdBuffer[(mgr.readFrame[p] + 1) % USERCMD_RING][p];
}
const usercmd_t& Newest(const kuUserCmdMgr& mgr, int p) {
	return mgr.cmdBuffer[(mgr.writeFrame[p] - 1) % USERCMD_RING][p];
}
usercmd_t& AtRead(kuUserCmdMgr& mgr, int p) {
	// Before the first command the position can be negative, and a negative remainder would index
	// in front of the ring.
	const int r = mgr.readFrame[p] < 0 ? 0 : mgr.readFrame[p];
	return mgr.cmdBuffer[r % USERCMD_RING][p];
}

// Whether the entity, or another of its team, has physics of the named class (absent classes match nothing).
bool TeamUsesPhysics(kuEntity* ent, const kuTypeInfo* physicsType) {
	if (physicsType == nullptr) {
		return false;
	}
	for (kuEntity* part = ent; part != nullptr; part = part->GetNextTeamEntity()) {
		if (part->GetPhysics() != nullptr && part->GetPhysics()->IsType(*physicsType)) {
			return true;
		}
	}
	return false;
}

// Moves every active entity the test picks to the front, keeping the walk on the node that follows.
template <typename Pick>
void MoveToFront(kuLinkList<kuEntity>& list, Pick pick) {
	kuEntity* ent = list.Next();
	while (ent != nullptr) {
		// Fetched before the move, which relinks the node; afterwards its Next would lead back to
		// the list's old head. Picked entities end up in reverse order: A then B becomes B then A.
		kuEntity* next = ent->activeNode.Next();
		if (pick(ent)) {
			ent->activeNode.AddToFront(list);
		}
		ent = next;
	}
}

}  // namespace

// ---- clocks ---------------------------------------------------------------------

int kuGameLocal::GetTimeGroupTime(int timeGroup) const {
	return timeGroup != 0 ? fastTimeGroup.time : slowTimeGroup.time;
}

void kuGameLocal::ResetSlowTimeVars() {
	slowmoState = 0;
	slowmoScale = 1.0f;
	fastTimeGroup.time = fastTimeGroup.previousTime = 0;
	slowTimeGroup.time = slowTimeGroup.previousTime = 0;
}

// Four states: 0 normal speed, 1 slowing, 2 slow, 3 recovering. A ramp that has begun runs to its
// end before it can turn: when the wish ends in state 1 the scale still falls to SLOWMO_SCALE, and
// a new wish in state 3 waits for full speed. RunFrame calls this before advancing the slow clock,
// so the new scale counts in the same tick.
void kuGameLocal::ComputeSlowScale() {
	if (quickSlowmoReset) {
		quickSlowmoReset = false;
		if (gameSoundWorld != nullptr) {
			gameSoundWorld->SetSlowmoSpeed(1.0f);
		}
		slowmoState = 0;
		slowmoScale = 1.0f;
	}
	kuPlayer* player = GetLocalPlayer();
	const bool wanted = (player != nullptr && player->PowerUpActive(kuPlayer::ABYSSTIME)) || g_enableSlowmo.GetBool();
	const float step = g_slowmoStepRate.GetFloat();
	const float oldScale = slowmoScale;

	auto toward = [&](float target, int endState) {
		// Each tick covers a share of what is left, which alone would not arrive, so the last
		// stretch snaps to the target and ends the state. With a step of 0.1 the scale goes from 1
		// to 0.925 first, and snaps to 0.25 once it is less than 0.1 away.
		if (std::fabs(target - slowmoScale) < step) {
			slowmoScale = target;
			slowmoState = endState;
		} else {
			slowmoScale += (target - slowmoScale) * step;
		}
	};
	if (wanted) {
		if (slowmoState == 0) {
			slowmoState = 1;
			if (gameSoundWorld != nullptr) {
				gameSoundWorld->SetSlowmoSpeed(slowmoScale);
			}
		}
		if (slowmoState == 1) {
			toward(SLOWMO_SCALE, 2);
		} else if (slowmoState == 3) {
			toward(1.0f, 0);
		}
	} else {
		if (slowmoState == 2) {
			slowmoState = 3;
			if (player != nullptr) {
				player->PlayAbysstimeStopSound();
			}
		}
		if (slowmoState == 3) {
			toward(1.0f, 0);
		} else if (slowmoState == 1) {
			toward(SLOWMO_SCALE, 2);
		}
	}
	if (slowmoScale != oldScale && gameSoundWorld != nullptr) {
		gameSoundWorld->SetSlowmoSpeed(slowmoScale);
	}
}

void kuGameLocal::UpdateGravity() {
	if (!g_gravity.IsModified()) {
		return;
	}
	if (g_gravity.GetFloat() == 0.0f) {
		g_gravity.SetFloat(1.0f);
	}
	gravity.Set(0.0f, 0.0f, -g_gravity.GetFloat());
	for (kuEntity* ent = spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (ent->IsType(kuAFEntity_Generic::Type)) {
			ent->GetPhysics()->SetGravity(gravity);
		}
	}
	// Cleared last, so the SetFloat above does not count as a new change next tick.
	g_gravity.ClearModified();
}

// Order matters because the think walk starts at the front and each move goes ahead of the one
// before: after all three come parametric teams, then actor teams, then other masters, then the
// rest. The flags are cleared, so the sort costs next to nothing until one is set again.
void kuGameLocal::SortActiveEntityList() {
	if (sortTeamMasters) {
		MoveToFront(activeEntities, [](kuEntity* ent) { return ent->GetTeamMaster() == ent; });
	}
	if (sortPushers) {
		const kuTypeInfo* actor = kuClass::GetClass("kuPhysics_Actor");
		const kuTypeInfo* parametric = kuClass::GetClass("kuPhysics_Parametric");
		auto pick = [](const kuTypeInfo* type) {
			return [type](kuEntity* ent) {
				kuEntity* master = ent->GetTeamMaster();
				if (master != nullptr && master != ent) {
					return false;
				}
				return TeamUsesPhysics(ent, type);
			};
		};
		MoveToFront(activeEntities, pick(actor));
		MoveToFront(activeEntities, pick(parametric));
	}
	sortTeamMasters = false;
	sortPushers = false;
}

// ---- user commands ---------------------------------------------------------------

void kuGameLocal::RunSingleUserCmd(usercmd_t& cmd, kuPlayer& player) {
	player.HandleUserCmds(cmd);
	if (player.entityNumber != GetLocalClientNum()) {
		// The time between a remote player's last two commands gives that client's rate: 8 ms
		// makes 125, so scripts get 120, while 16 ms makes 62.5 and they get 60. Equal times give
		// 0 and also 60, without a division by zero.
		const int delta = player.usercmd.clientGameMs - player.oldCmd.clientGameMs;
		const float rate = delta != 0 ? 1000.0f / static_cast<float>(delta) : 0.0f;
		SetScriptFPS(rate >= 90.0f ? 120.0f : 60.0f);
	}
	if (!common->IsClient()) {
		player.Think();
		usercmdClientTime[player.entityNumber] = cmd.clientGameMs;
	} else {
		player.ClientThink(interpolationServerTime, interpolationFraction, false);
	}
	cmd.position = player.GetPhysics()->GetOrigin();
	// the count of shots the player launched, from which the host makes the same prediction key as this client
	cmd.fireCount = static_cast<uint16_t>(player.projectileLaunches);
	const kuVec3 velocity = player.GetPhysics()->GetLinearVelocity();
	cmd.speedSquared = velocity.LengthSqr();
}

// Runs one player's commands for this tick: a single one for the local player, and on the server
// as many for a remote player as the two clocks call for. A client leaves remote players alone
// here, and a slot without a player is ignored.
void kuGameLocal::RunAllUserCmdsForPlayer(kuUserCmdMgr& cmdMgr, int playerNumber) {
	if (playerNumber < 0 || playerNumber >= MAX_CLIENTS || entities[playerNumber] == nullptr ||
	    !entities[playerNumber]->IsType(kuPlayer::Type)) {
		return;
	}
	kuPlayer& player = *static_cast<kuPlayer*>(entities[playerNumber]);
	userCmdMgr = &cmdMgr;
	const bool debug = net_usercmd_timing_debug.GetBool();
	const int engineFrame = common->GetGameFrame();

	if (playerNumber == GetLocalClientNum()) {
		if (debug) {
			Printf("[%d]Running local cmd for player %d, %d buffered.\n", engineFrame, playerNumber,
			       NumPending(cmdMgr, playerNumber));
		}
		if (HasPending(cmdMgr, playerNumber)) {
			RunSingleUserCmd(TakeNext(cmdMgr, playerNumber), player);
		} else {
			usercmd_t again = player.usercmd;
			RunSingleUserCmd(again, player);
		}
		return;
	}
	if (common->IsClient()) {
		return;
	}

	// A remote player on the server.
	const int serverTime = serverGameTime[1];
	auto runTaken = [&]() {
		usercmd_t& cmd = TakeNext(cmdMgr, playerNumber);
		RunSingleUserCmd(cmd, player);
		lastCmdClientTime[playerNumber] = cmd.clientGameMs;
		lastCmdServerTime[playerNumber] = serverTime;
	};
	if (!HasPending(cmdMgr, playerNumber)) {
		// All else stays as in the last command, but the movement is zeroed, so a player whose
		// commands have stopped coming does not keep walking.
		usercmd_t idle = player.usercmd;
		idle.forwardMove = 0;
		idle.rightMove = 0;
		RunSingleUserCmd(idle, player);
		lastCmdServerTime[playerNumber] = serverTime;
		if (debug) {
			Printf("[%d]Ran out of commands for player %d.\n", engineFrame, playerNumber);
		}
	} else {
		const int clientDelta = PeekNext(cmdMgr, playerNumber).clientGameMs - lastCmdClientTime[playerNumber];
		const int serverDelta = time - lastCmdServerTime[playerNumber];
		// The next command lies further ahead on the client's clock than the server has moved on:
		// 33 ms against 16, say. Running it now would use up the buffer early, so the last one is
		// repeated and the next one waits.
		if (clientDelta - serverDelta > 1) {
			usercmd_t again = player.usercmd;
			RunSingleUserCmd(again, player);
			if (debug) {
				Printf(
				    "[%d]Running duplicated command for player %d to prevent server from starving. clientCmdTimeDelta "
				    "= "
				    "%d, runCmdTimeDeltaOnServer = %d.\n",
				    engineFrame, playerNumber, clientDelta, serverDelta);
			}
		} else if (serverDelta > 1) {
			// clientDelta is measured once, for the first command. With 8 ms against a serverDelta
			// of 17 two commands run, as 8 is below 16 and 16 is not; with a delta of 0 the loop
			// ends after one.
			int total = 0;
			do {
				runTaken();
				total += clientDelta;
				if (debug && total != 0) {
					Printf("[%d]Running initial cmd for player %d, %d buffered, %d so far, %d serverDelta.\n",
					       engineFrame, playerNumber, NumPending(cmdMgr, playerNumber), total, serverDelta);
				}
			} while (total != 0 && total < serverDelta - 1 && HasPending(cmdMgr, playerNumber));
		}
	}

	// Catch up with a backlog larger than the allowance, at most a few commands a tick.
	const int64_t f = engineFrame;
	// The allowance is two ticks plus net_ucmdRate, rounded up to whole ticks and turned back into
	// ms. With a ratio of 1000 to 60 and a net_ucmdRate of 40, that is 33 + 40 = 73 ms, then 5
	// ticks, then 83 ms.
	const int64_t ms = TickEndMs(f + 2) - TickEndMs(f) + cvarSystem->GetCVarInteger("net_ucmdRate");
	const int64_t ticks = (ms * com_engineHz_denominator + com_engineHz_numerator - 1) / com_engineHz_numerator;
	const int allowed = static_cast<int>(ticks * com_engineHz_numerator / com_engineHz_denominator);
	for (int pass = 0; pass < MAX_CATCHUP_PASSES; pass++) {
		bool ran = false;
		if (allowed == 0) {
			if (HasPending(cmdMgr, playerNumber)) {
				runTaken();
				ran = true;
			}
		} else if (NumPending(cmdMgr, playerNumber) >= 2 &&
		           Newest(cmdMgr, playerNumber).clientGameMs - PeekNext(cmdMgr, playerNumber).clientGameMs > allowed) {
			runTaken();
			ran = true;
		}
		if (!ran) {
			break;
		}
		if (debug) {
			Printf("[%d]Pass %d, running extra cmd for player %d, %d buffered\n", engineFrame, pass, playerNumber,
			       NumPending(cmdMgr, playerNumber));
		}
	}
	// RunSingleUserCmd set the rate to the remote client's; scripts that run after this need the
	// engine's again.
	SetScriptFPS(com_engineHz_latched);
}

void kuGameLocal::RunEntityThink(kuEntity& ent, kuUserCmdMgr& cmdMgr) {
	// Numbers below MAX_CLIENTS are player slots, and players think as their commands are run, not
	// through a plain Think here.
	if (ent.entityNumber < MAX_CLIENTS) {
		RunAllUserCmdsForPlayer(cmdMgr, ent.entityNumber);
	} else {
		ent.Think();
	}
}

void kuGameLocal::RunTimeGroup2(kuUserCmdMgr& cmdMgr) {
	// The second walk runs on the fast clock, then hands back the slow one, which the rest of the
	// tick expects.
	SelectTimeGroup(1);
	for (kuEntity* ent = activeEntities.Next(); ent != nullptr; ent = ent->activeNode.Next()) {
		if (ent->timeGroup == 1) {
			RunEntityThink(*ent, cmdMgr);
		}
	}
	SelectTimeGroup(0);
}

void kuGameLocal::BuildReturnValue(gameReturn_t& ret) {
	ret.sessionCommand[0] = '\0';
	ret.vibrationLow = 0;
	ret.vibrationHigh = 0;
	if (const kuPlayer* player = GetLocalPlayer()) {
		player->GetControllerShake(ret.vibrationLow, ret.vibrationHigh);
	}
	if (sessionCommand.Length() > 0) {
		// The command is handed over once: the copy is cut to the record's buffer and the original
		// cleared, so the next frame does not repeat it.
		kuStr::Copynz(ret.sessionCommand, sessionCommand.c_str(), sizeof(ret.sessionCommand));
		sessionCommand.Clear();
	}
}

// ---- the tick ----------------------------------------------------------------------

void kuGameLocal::RunFrame(kuUserCmdMgr& cmdMgr, gameReturn_t& ret) {
	if (gameRenderWorld == nullptr) {
		return;
	}
	// a single-player map binds its one player as it loads; the lobby keeps a match's players
	if (common->IsMultiplayer()) {
		SyncPlayersWithLobbyUsers(false);
		ServerSendNetworkSyncCvars();
	}

	kuPlayer* player = GetLocalPlayer();
	const int localNum = GetLocalClientNum();

	if (!common->IsMultiplayer() && g_stopTime.GetBool()) {
		gameRenderWorld->DebugClearLines(time + 1);
		if (player != nullptr && localNum >= 0 && localNum < USERCMD_PLAYERS) {
			usercmd_t& cmd = HasPending(cmdMgr, localNum) ? TakeNext(cmdMgr, localNum) : AtRead(cmdMgr, localNum);
			player->HandleUserCmds(cmd);
			// The commands that piled up are dropped, so they do not all run when time starts
			// again.
			cmdMgr.readFrame[localNum] = cmdMgr.writeFrame[localNum] - 1;
			player->Think();
		}
	} else {
		frameNumber++;
		fastTimeGroup.previousTime = TickEndMs(frameNumber - 1);
		fastTimeGroup.time = TickEndMs(frameNumber);
		fastTimeGroup.realClientTime = fastTimeGroup.time;
		SetServerGameTimeMs(fastTimeGroup.time);

		ComputeSlowScale();
		slowTimeGroup.previousTime = slowTimeGroup.time;
		// At a scale of 0.25 a tick of 16 or 17 ms adds 4 ms, since the fraction is cut off.
		slowTimeGroup.time +=
		    static_cast<int>(static_cast<float>(fastTimeGroup.time - fastTimeGroup.previousTime) * slowmoScale);
		slowTimeGroup.realClientTime = slowTimeGroup.time;
		SelectTimeGroup(0);

		random.RandomInt();

		if (player != nullptr && player->GetRenderView() != nullptr) {
			gameRenderWorld->SetRenderView(player->GetRenderView());
		}
		gameRenderWorld->DebugClearLines(time);
		gameRenderWorld->DebugClearPolygons(time);

		if (smokeParticles != nullptr) {
			smokeParticles->FreeSmokes();
		}

		if (!common->IsClient()) {
			ServerProcessEntityNetworkEventQueue();
		}

		UpdateGravity();
		// The sets exist from here to FreePlayerPVS below; thinking and events fall in between,
		// because InPlayerPVS answers false without them.
		SetupPlayerPVS();
		SortActiveEntityList();

		kuTimer thinkTimer;
		kuTimer eventTimer;
		thinkTimer.Start();
		thinkedEntities = 0;
		const bool timed = g_timeentities.GetFloat() != 0.0f;
		const bool cinematicRule = inCinematic && g_cinematic.GetBool();
		for (kuEntity* ent = activeEntities.Next(); ent != nullptr; ent = ent->activeNode.Next()) {
			if (!timed && !inCinematic && ent->timeGroup == 1) {
				continue;
			}
			if (cinematicRule && !ent->cinematic) {
				// Left out of the cinematic, but its physics clock moves along, so it does not
				// meet the whole gap at once when it thinks again.
				ent->GetPhysics()->UpdateTime(time);
				continue;
			}
			if (timed) {
				kuTimer entityTimer;
				entityTimer.Start();
				RunEntityThink(*ent, cmdMgr);
				entityTimer.Stop();
				if (entityTimer.Milliseconds() >= g_timeentities.GetFloat()) {
					Printf("%d: entity '%s': %.1f ms\n", time, ent->GetName(), entityTimer.Milliseconds());
				}
			} else {
				RunEntityThink(*ent, cmdMgr);
			}
			thinkedEntities++;
		}
		RunTimeGroup2(cmdMgr);

		// shots launched late for remote clients reach the present before the frame ends
		if (common->IsServer()) {
			while (SimulateProjectiles()) {
			}
		}

		if (deactivationCount != 0) {
			kuEntity* ent = activeEntities.Next();
			while (ent != nullptr) {
				kuEntity* next = ent->activeNode.Next();
				// Entities with no think flags left stay linked during the walks, which follow
				// these nodes, and are taken out here in one sweep.
				if (ent->thinkFlags == 0) {
					ent->activeNode.Remove();
				}
				ent = next;
			}
			deactivationCount = 0;
		}
		thinkTimer.Stop();

		eventTimer.Start();
		kuEvent::ServiceEvents();
		SelectTimeGroup(1);
		kuEvent::ServiceFastEvents();
		SelectTimeGroup(0);
		eventTimer.Stop();

		FreePlayerPVS();

		if (common->IsMultiplayer()) {
			mpGame.Run();
		}
		if (g_frametime.GetBool()) {
			Printf("game %d: all:%.1f th:%.1f ev:%.1f %d ents \n", time,
			       thinkTimer.Milliseconds() + eventTimer.Milliseconds(), thinkTimer.Milliseconds(),
			       eventTimer.Milliseconds(), thinkedEntities);
		}
		BuildReturnValue(ret);
	}

	RunDebugInfo();
	D_DrawDebugLines();

	if (g_recordTrace.GetBool()) {
		g_recordTrace.SetBool(false);
	}
}

// ---- drawing and the cinematic camera ------------------------------------------------

bool kuGameLocal::Draw(int clientNum) {
	if (clientNum == -1 || clientNum < 0 || clientNum >= MAX_CLIENTS) {
		return false;
	}
	if (common->IsMultiplayer() && session != nullptr && session->GetState() == SESSION_INGAME) {
		return mpGame.Draw(clientNum);
	}
	if (uiManager != nullptr) {
		uiManager->SetDrawingDC();
	}
	kuEntity* ent = entities[clientNum];
	if (ent == nullptr || !ent->IsType(kuPlayer::Type) || ent->GetRenderView() == nullptr) {
		return false;
	}
	kuPlayer* player = static_cast<kuPlayer*>(ent);
	return player->RenderPlayerView(player->hudManager);
}

// With the local player missing or dead the call does nothing, for a camera and for null alike.
void kuGameLocal::SetCamera(kuEntity* cam) {
	const kuPlayer* player = GetLocalPlayer();
	if (player == nullptr || player->health <= 0 || player->scriptDead) {
		return;
	}
	camera = cam;
	auto eachPlayer = [this](void (kuPlayer::*call)()) {
		for (int i = 0; i < clientCount && i < MAX_CLIENTS; i++) {
			if (entities[i] != nullptr && entities[i]->IsType(kuPlayer::Type)) {
				(static_cast<kuPlayer*>(entities[i])->*call)();
			}
		}
	};
	if (cam == nullptr) {
		inCinematic = false;
		cvarSystem->SetCVarFloat("r_znear", 3.0f);
		eachPlayer(&kuPlayer::ExitCinematic);
		return;
	}
	inCinematic = true;
	// The near plane moves in from 3 to 1 for cinematics and back out when they end, so things
	// close to the camera are not cut away.
	cvarSystem->SetCVarFloat("r_znear", 1.0f);
	eachPlayer(&kuPlayer::EnterCinematic);
	if (cam->spawnArgs.GetInt("ignore_enemies") != 0) {
		return;
	}
	for (kuEntity* ent = spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (ent->cinematic || ent->flags.dormant) {
			continue;
		}
		bool remove;
		if (ent->IsType(kuAI::Type)) {
			// a fighting monster would break into the cinematic
			remove = static_cast<kuAI*>(ent)->GetEnemy() != nullptr && ent->IsActive();
		} else {
			remove = ent->IsType(kuProjectile::Type) || ent->spawnArgs.GetInt("cinematic_remove") != 0;
		}
		if (remove) {
			DPrintf("removing '%s' for cinematic\n", ent->GetName());
			// Posted, not deleted here: the walk still needs this entity's node to find the next
			// one.
			ent->PostEventMS(&EV_Remove, 0);
		}
	}
}
