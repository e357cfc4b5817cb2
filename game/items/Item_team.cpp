/*
 * Runs the capture-the-flag flag as a small state machine over carried and dropped, with both
 * false meaning that it is at its base. A touch enters through Pickup, which posts a take or a
 * return; the event handlers then change the binding, skin, scripts and HUDs. The host also sends
 * each step as a network event, plays the sounds, keeps the scores and records the carrier in the
 * rules. Clients feed the received event into the same handlers, where the host-only blocks are
 * skipped, and snapshots carry the two state bits and the binding. Think drops nuggets while the
 * flag is carried and sends a dropped flag home when its time is up.
 */
#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/MultiplayerGame.h"
#include "game/SysCvar.h"
#include "game/items/Item.h"
#include "game/menus/MenuScreen_HUD.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "kulib/BitMsg.h"
#include "kulib/math/Angles.h"

namespace {

using mp_t = kuMultiplayerGame;

// Guards the places where team indexes the rules' flagCarrier array.
bool OwnTeam(int team) {
	return team == 0 || team == 1;
}

// The player a client slot or an event argument holds, or null.
kuPlayer* AsPlayer(kuEntity* ent) {
	return ent != nullptr && ent->IsType(kuPlayer::Type) ? static_cast<kuPlayer*>(ent) : nullptr;
}

// The skin a key names; a missing key names none.
const kuDeclSkin* SkinOf(const kuDict& args, const char* key) {
	const char* name = args.GetString(key);
	return name[0] != '\0' ? declManager->FindSkin(name) : nullptr;
}

}  // namespace

// Touches and captures post these events with no delay, while Drop, Return and the drop timeout
// call the handlers directly.
CLASS_DECLARATION(kuMoveableItem, kuItemTeam)
EVENT(EV_FlagReturn, kuItemTeam::Event_FlagReturn)
EVENT(EV_TakeFlag, kuItemTeam::Event_TakeFlag)
EVENT(EV_DropFlag, kuItemTeam::Event_DropFlag)
EVENT(EV_FlagCapture, kuItemTeam::Event_FlagCapture)
END_CLASS

kuItemTeam::kuItemTeam()
    : returnOrigin(vec3_origin),
      returnAxis(mat3_identity),
      lastDropTime(0),
      skinDefault(nullptr),
      skinCarried(nullptr),
      scriptTaken(nullptr),
      scriptDropped(nullptr),
      scriptReturned(nullptr),
      scriptCaptured(nullptr),
      lightDefHandle(-1),
      lastNuggetTime(0) {}

// The light has to be freed here: by the time a base destructor runs, a virtual call no longer
// reaches this class's FreeLightDef.
kuItemTeam::~kuItemTeam() {
	FreeLightDef();
}

// The moveable item's spawn has run once before this, as for every class: its trigger box follows the flag, and
// nothing is left behind at the base for a touch to reach while the flag is elsewhere.
void kuItemTeam::Spawn() {
	team = spawnArgs.GetInt("team", "0");
	// The return point lies 20 units above the spawn point: a flag spawned at z 64 goes back to z
	// 84.
	returnOrigin = GetPhysics()->GetOrigin() + kuVec3(0.0f, 0.0f, 20.0f);
	returnAxis = GetPhysics()->GetAxis();
	// Think has to run even while the flag rests, since the nuggets and the drop timeout depend on
	// it.
	BecomeActive(TF_THINK);

	skinDefault = SkinOf(spawnArgs, "skin");
	skinCarried = SkinOf(spawnArgs, "skin_carried");
	nuggetName = spawnArgs.GetString("nugget_name");
	// parsed now, at the map's load: the game thread may not parse a declaration when the first nugget drops
	if (nuggetName.Length() != 0) {
		declManager->FindType(DECL_ENTITYDEF, nuggetName.c_str(), false);
	}

	// A missing key yields null, which StartScript ignores, so each script is optional.
	scriptTaken = LoadScript("script_taken");
	scriptDropped = LoadScript("script_dropped");
	scriptReturned = LoadScript("script_returned");
	scriptCaptured = LoadScript("script_captured");

	// never solid itself: it is touched through its trigger box
	Body().SetContents(0);
	// With contents of 0 nothing collides with the flag, but this mask still lets the flag itself
	// collide with the world when it falls.
	Body().SetClipMask(CLIPMASK_MOVEABLE);
	Body().SetGravity(kuVec3(0.0f, 0.0f, static_cast<float>(spawnArgs.GetInt("gravity", "-30"))));
}

const function_t* kuItemTeam::LoadScript(const char* key) const {
	const char* funcName = spawnArgs.GetString(key);
	if (funcName[0] == '\0') {
		return nullptr;
	}
	return gameLocal.program.FindFunction(funcName);
}

void kuItemTeam::StartScript(const function_t* func) {
	if (func == nullptr) {
		return;
	}
	kuThread* thread = new kuThread(func);
	thread->DelayedStart(0);
}

void kuItemTeam::FreeLightDef() {
	// A handle of -1 means there is no light. Resetting it makes repeated calls harmless, which
	// matters because both the destructor and the client events call this.
	if (lightDefHandle != -1) {
		if (gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->FreeLightDef(lightDefHandle);
		}
		lightDefHandle = -1;
	}
}

// True is returned only when an enemy takes the flag. A teammate's touch gives false even when it
// sends a dropped flag home, because nobody has picked it up.
bool kuItemTeam::Pickup(kuPlayer* player) {
	mp_t& mp = gameLocal.mpGame;
	if (player == nullptr || !mp.IsGametypeFlagBased()) {
		return false;
	}
	if (mp.GetGameState() == mp_t::WARMUP || mp.GetGameState() == mp_t::COUNTDOWN) {
		return false;
	}
	// Keeps a carrier who tosses the flag from catching it again at once, as it is dropped right
	// where he stands. With the default, a flag dropped at 10000 ms refuses touches up to 10499
	// and accepts them from 10500. A time of 0 means it has never been dropped.
	if (lastDropTime != 0 && gameLocal.time - lastDropTime < spawnArgs.GetInt("pickupDelay", "500")) {
		return false;
	}
	if (carried) {
		return false;
	}
	if (player->team != team) {
		PostEventMS(&EV_TakeFlag, 0, player);
		return true;
	}
	if (dropped) {
		// The points are given here and not in the return handler, so a return by timeout or by
		// the rules scores nothing.
		mp.PlayerScoreCTF(player->entityNumber, RETURN_POINTS);
		PostEventMS(&EV_FlagReturn, 0, player);
	}
	return false;
}

void kuItemTeam::Event_TakeFlag(kuEntity* e) {
	gameLocal.DPrintf("Event_TakeFlag()!\n");
	kuPlayer* player = AsPlayer(e);
	// Also absorbs a second take event for the same player, which can be queued when he touches
	// the flag again before the first is handled.
	if (player == nullptr || player->carryingFlag) {
		return;
	}
	mp_t& mp = gameLocal.mpGame;
	if (common->IsServer()) {
		byte buffer[128];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		// ClientReceiveEvent must read the same number of bits.
		msg.WriteBits(player->entityNumber, GENTITYNUM_BITS);
		ServerSendEvent(FLAG_NETEVENT_TAKE, &msg, false, -1);
		mp.PlayTeamSound(player->team, mp_t::SND_FLAG_TAKEN_THEIRS, nullptr);
		mp.PlayTeamSound(team, mp_t::SND_FLAG_TAKEN_YOURS, nullptr);
		mp.PrintMessageEvent(mp_t::MSG_FLAGTAKEN, team, player->entityNumber);
		// the first nugget comes at a slightly random moment
		lastNuggetTime = gameLocal.time - gameLocal.random.RandomInt() % 1000;
	}

	// The bind comes first because the angles and the offset from the cvars are meant relative to
	// the joint, not to the world.
	BindToJoint(player, g_flagAttachJoint.GetString(), true);
	SetAngles(kuAngles(g_flagAttachAngleX.GetFloat(), g_flagAttachAngleY.GetFloat(), g_flagAttachAngleZ.GetFloat()));
	SetOrigin(kuVec3(g_flagAttachOffsetX.GetFloat(), g_flagAttachOffsetY.GetFloat(), g_flagAttachOffsetZ.GetFloat()));

	StartScript(scriptTaken);

	carried = true;
	dropped = false;
	// The player's own mark of carrying; PrivateReturn clears it when the flag goes home from his
	// hands.
	player->carryingFlag = true;
	SetSkin(skinCarried);
	UpdateVisuals();
	UpdateGuis();

	if (common->IsServer() && OwnTeam(team)) {
		mp.flagCarrier[team] = player->entityNumber;
	}
}

void kuItemTeam::Drop(bool died) {
	Event_DropFlag(died ? 1 : 0);
}

void kuItemTeam::Event_DropFlag(int died) {
	gameLocal.DPrintf("Event_DropFlag()!\n");
	mp_t& mp = gameLocal.mpGame;
	if (common->IsServer()) {
		byte buffer[128];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		msg.WriteBits(died != 0 ? 1 : 0, 1);
		ServerSendEvent(FLAG_NETEVENT_DROP, &msg, false, -1);
		if (mp.IsFlagMsgOn()) {
			// With two teams, 1 - team is the other one: for the red flag, 0, blue hears "theirs"
			// and red hears "yours".
			mp.PlayTeamSound(1 - team, mp_t::SND_FLAG_DROPPED_THEIRS, nullptr);
			mp.PlayTeamSound(team, mp_t::SND_FLAG_DROPPED_YOURS, nullptr);
			mp.PrintMessageEvent(mp_t::MSG_FLAGDROP, team, -1);
		}
	}

	// Starts two clocks: the pickup delay in Pickup and the time limit in Think.
	lastDropTime = gameLocal.time;
	BecomeActive(TF_THINK);
	Show();

	// A flag that is not bound stays where it is.
	if (kuEntity* carrier = GetBindMaster()) {
		const kuBounds& bounds = GetPhysics()->GetBounds();
		// Uses the flag's own height: bounds from 0 to 40 give 24, so a carrier at z 100 leaves
		// the flag at z 124.
		const float h = 0.6f * (bounds[1].z - bounds[0].z);
		// Must come before SetOrigin, or the world position would be taken relative to the joint.
		Unbind();
		SetOrigin(carrier->GetPhysics()->GetOrigin() + kuVec3(0.0f, 0.0f, h));
	}
	// unbound, so the body keeps what it is given: a small toss unless the carrier died
	GetPhysics()->SetLinearVelocity(died != 0 ? vec3_origin : kuVec3(0.0f, 0.0f, 20.0f));
	GetPhysics()->SetAngularVelocity(vec3_origin);

	// Keeps only the yaw so that the flag stands upright: carried at (10, 90, 25), it is dropped
	// at (0, 90, 0).
	const kuAngles angles = GetPhysics()->GetAxis().ToAngles();
	SetAngles(kuAngles(0.0f, angles.yaw, 0.0f));

	carried = false;
	dropped = true;
	StartScript(scriptDropped);
	SetSkin(skinDefault);
	UpdateVisuals();
	UpdateGuis();

	if (common->IsServer() && OwnTeam(team)) {
		mp.flagCarrier[team] = -1;
	}
}

// The player is ignored, so the message names nobody. Unlike a teammate's touch, this runs the
// return at once.
void kuItemTeam::Return(kuPlayer*) {
	if (OwnTeam(team)) {
		Event_FlagReturn(nullptr);
	}
}

void kuItemTeam::Event_FlagReturn(kuEntity* e) {
	gameLocal.DPrintf("Event_FlagReturn()!\n");
	mp_t& mp = gameLocal.mpGame;
	if (common->IsServer()) {
		ServerSendEvent(FLAG_NETEVENT_RETURN, nullptr, false, -1);
		if (mp.IsFlagMsgOn()) {
			mp.PlayTeamSound(0, mp_t::SND_FLAG_RETURN, nullptr);
			mp.PlayTeamSound(1, mp_t::SND_FLAG_RETURN, nullptr);
			const kuPlayer* player = AsPlayer(e);
			// 255 goes out when no player made the return, as after a timeout.
			mp.PrintMessageEvent(mp_t::MSG_FLAGRETURN, team, player != nullptr ? player->entityNumber : 255);
		}
	}

	BecomeActive(TF_THINK);
	Show();
	// Has to run while carried still tells whether the flag came from a player's hands.
	PrivateReturn();
	StartScript(scriptReturned);
	UpdateVisuals();
	UpdateGuis();

	if (common->IsServer() && OwnTeam(team)) {
		mp.flagCarrier[team] = -1;
	}
}

void kuItemTeam::Capture() {
	if (OwnTeam(team)) {
		PostEventMS(&EV_FlagCapture, 0);
	}
}

void kuItemTeam::Event_FlagCapture() {
	gameLocal.DPrintf("Event_FlagCapture()!\n");
	mp_t& mp = gameLocal.mpGame;
	if (common->IsServer()) {
		// The carrier is looked up in the other team, as only an enemy can take the flag. When
		// blue's flag, team 1, is captured, team 0 gets 1 point and its carrier 10. Without a
		// carrier nothing is scored, sent or announced, but the flag still goes home below.
		const int carrier = mp.GetFlagCarrier(1 - team);
		if (carrier != -1) {
			ServerSendEvent(FLAG_NETEVENT_CAPTURE, nullptr, false, -1);
			mp.PlayTeamSound(1 - team, mp_t::SND_FLAG_CAPTURED_THEIRS, nullptr);
			mp.PlayTeamSound(team, mp_t::SND_FLAG_CAPTURED_YOURS, nullptr);
			mp.TeamScoreCTF(1 - team, 1);
			mp.PlayerScoreCTF(carrier, CAPTURE_POINTS);
			mp.PrintMessageEvent(mp_t::MSG_FLAGCAPTURE, team, carrier);
		}
	}

	BecomeActive(TF_THINK);
	Show();
	PrivateReturn();
	StartScript(scriptCaptured);
	UpdateVisuals();
	UpdateGuis();

	if (common->IsServer() && OwnTeam(team)) {
		mp.flagCarrier[team] = -1;
	}
}

void kuItemTeam::PrivateReturn() {
	// Unbound first, so that the return origin below is a position in the world.
	Unbind();
	// Read before both states are cleared. A dropped flag is in nobody's hands, so there is no
	// player to release.
	if (common->IsServer() && carried && !dropped) {
		const int carrier = gameLocal.mpGame.GetFlagCarrier(1 - team);
		// The lookup gives -1 for no carrier, which must not index the entity table.
		kuPlayer* player = carrier >= 0 && carrier < MAX_CLIENTS ? AsPlayer(gameLocal.entities[carrier]) : nullptr;
		if (player != nullptr) {
			player->carryingFlag = false;
		} else {
			gameLocal.Warning("BUG: carried flag has no carrier before return");
		}
	}
	carried = false;
	dropped = false;
	SetOrigin(returnOrigin);
	SetAxis(returnAxis);
	// Brings the trigger box along at once, so that touches are found at the base and not where
	// the flag was.
	LinkTrigger();
	SetSkin(skinDefault);
	// Any speed left from a toss or a fall would otherwise carry the flag away from its base.
	GetPhysics()->SetLinearVelocity(vec3_origin);
	GetPhysics()->SetAngularVelocity(vec3_origin);
}

int kuItemTeam::NumLiveNuggets() {
	// Runs from the back, because removing an entry shifts the later ones down. With entries 0 to
	// 2, removing 1 moves 2 into its place, and that one has already been checked.
	for (int i = nuggets.Num() - 1; i >= 0; i--) {
		if (nuggets[i].GetEntity() == nullptr) {
			nuggets.RemoveIndex(i);
		}
	}
	return nuggets.Num();
}

void kuItemTeam::Think() {
	kuMoveableItem::Think();
	TouchTriggers();

	if (common->IsServer() && nuggetName.Length() != 0 && carried) {
		// without a frequency a nugget would drop on every think, filling the entity table within a minute
		int frequency = spawnArgs.GetInt("nugget_frequency", "0");
		if (frequency <= 0) {
			frequency = DEFAULT_NUGGET_FREQUENCY;
		}
		// Event_TakeFlag sets the last time up to 999 ms into the past. With a gap of 1000 and a
		// random part of 700, the first nugget drops a little over 300 ms after the take, and
		// later ones a little over 1000 ms apart.
		if (lastNuggetTime == 0 || gameLocal.time - lastNuggetTime > frequency) {
			SpawnNugget(GetPhysics()->GetOrigin());
			lastNuggetTime = gameLocal.time;
		}
	}

	// The limit is in seconds: at 30, the flag goes home once more than 30000 ms have passed. The
	// return clears dropped, so this does not fire again on the next think.
	if (dropped && !carried && lastDropTime != 0 &&
	    gameLocal.time - lastDropTime > si_flagDropTimeLimit.GetInteger() * 1000 && OwnTeam(team)) {
		Event_FlagReturn(nullptr);
	}
}

void kuItemTeam::SpawnNugget(const kuVec3& pos) {
	// Counting also discards the entries of nuggets that are gone, so the list stays bounded.
	if (NumLiveNuggets() >= MAX_NUGGETS) {
		return;
	}
	kuRandom& r = gameLocal.random;
	const int yawRange = spawnArgs.GetInt("nugget_yaw", "360");
	// A range of 0 would divide by zero, so it means no turn; 360 gives whole degrees from 0 to
	// 359.
	const int yaw = yawRange != 0 ? r.RandomInt() % yawRange : 0;
	const int pitchRange = spawnArgs.GetInt("nugget_pitch", "30");
	const int pitch = pitchRange != 0 ? r.RandomInt() % pitchRange : 0;
	// The random part runs from 15 to 54 and is scaled by "nugget_velocity".
	const float speed = spawnArgs.GetFloat("nugget_velocity", "1") * static_cast<float>(r.RandomInt() % 40 + 15);

	const kuMat3 axis = kuAngles(static_cast<float>(pitch), static_cast<float>(yaw), 0.0f).ToMat3();
	// Adding the three axes throws the nugget forward, sideways and up at once. Unturned at speed
	// 20 the velocity is (20, 20, 20), about 34.6 units in length.
	const kuVec3 velocity = (axis[0] + axis[1] + axis[2]) * speed;

	// The random turn shapes only the velocity; the nugget itself takes the flag's pose. It can be
	// picked up at once, and a remove delay of 0 means the five minutes of DropItem.
	kuEntity* nugget = DropItem(nuggetName.c_str(), pos, GetPhysics()->GetAxis(), velocity, 0,
	                            spawnArgs.GetInt("nugget_removedelay", "0"));
	if (nugget == nullptr) {
		return;
	}
	// The class comes from a spawn key, so the physics type is checked before the cast.
	if (nugget->GetPhysics()->IsType(kuPhysics_RigidBody::Type)) {
		static_cast<kuPhysics_RigidBody*>(nugget->GetPhysics())->DisableImpact();
	}
	nuggets.Append(kuEntityPtr<kuEntity>(nugget));
}

void kuItemTeam::Present() {
	const kuPlayer* local = gameLocal.GetLocalPlayer();
	const bool carrierView = carried && local != nullptr && GetBindMaster() == local && !pm_thirdPerson.GetBool();
	// the carrier in first person, and a spectator following him, do not see the flag
	if (carrierView || hidden) {
		FreeModelDef();
		// Asks to be presented again, so that the flag reappears once the view changes, even if
		// nothing else updates it.
		BecomeActive(TF_VISUALS);
		return;
	}
	kuMoveableItem::Present();
}

void kuItemTeam::UpdateGuis() {
	mp_t& mp = gameLocal.mpGame;
	for (int i = 0; i < gameLocal.clientCount && i < MAX_CLIENTS; i++) {
		kuPlayer* player = AsPlayer(gameLocal.entities[i]);
		// Players without a HUD are skipped.
		if (player == nullptr || player->hud == nullptr) {
			continue;
		}
		player->hud->SetFlagState(0, mp.GetFlagStatus(0));
		player->hud->SetFlagState(1, mp.GetFlagStatus(1));
		player->hud->SetTeamScore(0, mp.GetFlagPoints(0));
		player->hud->SetTeamScore(1, mp.GetFlagPoints(1));
	}
}

// ReadFromSnapshot must read in this same order: the two state bits, the binding, then the
// moveable item's part.
void kuItemTeam::WriteToSnapshot(kuBitMsg& msg) const {
	msg.WriteBits(carried ? 1 : 0, 1);
	msg.WriteBits(dropped ? 1 : 0, 1);
	WriteBindToSnapshot(msg);
	kuMoveableItem::WriteToSnapshot(msg);
}

void kuItemTeam::ReadFromSnapshot(const kuBitMsg& msg) {
	// Reading advances the message's position, which the const signature would forbid.
	kuBitMsg& in = const_cast<kuBitMsg&>(msg);
	carried = in.ReadBits(1) == 1;
	dropped = in.ReadBits(1) == 1;
	ReadBindFromSnapshot(msg);
	// The HUDs and the skin are refreshed only when the snapshot brought a change, not on every
	// one.
	if (msg.HasChanged()) {
		UpdateGuis();
		SetSkin(carried ? skinCarried : skinDefault);
	}
	kuMoveableItem::ReadFromSnapshot(msg);
}

bool kuItemTeam::ClientReceiveEvent(int event, int, const kuBitMsg& msg) {
	gameLocal.DPrintf("ClientRecieveEvent: %i\n", event);
	kuBitMsg& in = const_cast<kuBitMsg&>(msg);
	switch (event) {
		case FLAG_NETEVENT_TAKE: {
			const int num = in.ReadBits(GENTITYNUM_BITS);
			kuPlayer* player = num >= 0 && num < MAX_GENTITIES ? AsPlayer(gameLocal.entities[num]) : nullptr;
			if (player == nullptr) {
				gameLocal.Warning("NULL player takes flag?\n");
				return false;
			}
			// The same handler the host ran; its host-only blocks are skipped here, so nothing is
			// sent again or announced twice.
			Event_TakeFlag(player);
			return true;
		}
		case FLAG_NETEVENT_DROP:
			Event_DropFlag(in.ReadBits(1) == 1 ? 1 : 0);
			return true;
		case FLAG_NETEVENT_RETURN:
		case FLAG_NETEVENT_CAPTURE:
			// The flag is taken down at its old place first; the handler called below shows it
			// again at the base.
			Hide();
			FreeModelDef();
			FreeLightDef();
			if (event == FLAG_NETEVENT_RETURN) {
				Event_FlagReturn(nullptr);
			} else {
				Event_FlagCapture();
			}
			return true;
		default:
			return false;
	}
}
