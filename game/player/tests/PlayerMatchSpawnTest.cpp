// A player entering and leaving a match on the host: spawns with their
// counter, effect throttle and telefrags, spectating free and following with
// its 500 ms steps, kills on request with their respawn delays, teleporting
// with the telefrag on exit, team balance, a deathmatch score across a
// respawn, and the respawn message sent to a remote player.

#include <gtest/gtest.h>

#include <string>

#include "game/items/Item.h"
#include "game/player/Player.h"
#include "game/tests/support/NetGame.h"

namespace {

using namespace kuNet;

const char* const spawnDefs = R"(
entityDef ammo_types { "ammo_none" "0" "ammo_bullets" "1" }
// light enough to leave the player alive: its death needs a script object the test player lacks
entityDef damage_telefrag { "damage" "10" }
entityDef damage_suicide { "damage" "7" }
entityDef exit_pad { "spawnclass" "kuEntity" }
entityDef team_CTF_redflag { "spawnclass" "kuItemTeam" "team" "0" }
entityDef team_CTF_blueflag { "spawnclass" "kuItemTeam" "team" "1" }
)";

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuNet::Environment("def/matchspawn.def", spawnDefs));

class PlayerMatchSpawnTest : public NetGameTest {
protected:
	void SetUp() override {
		NetGameTest::SetUp();
		StartHost();
		ASSERT_NE(NetPlayer(0), nullptr);
		ASSERT_NE(NetPlayer(1), nullptr);
		gameLocal.time = 10000;
	}
	kuPlayer* P(int n) { return NetPlayer(n); }
	void Spawn(kuPlayer* p, const kuVec3& at) { p->SpawnToPoint(at, kuAngles(0.0f, 45.0f, 0.0f)); }
	// A teleporter's destination: a target at the origin facing the yaw.
	static kuEntity* Pad(const char* origin, const char* yaw = "0", const char* push = "300") {
		kuDict args;
		args.Set("classname", "target_null");
		args.Set("origin", origin);
		args.Set("angle", yaw);
		args.Set("push", push);
		kuEntity* ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		return ent;
	}
};

TEST_F(PlayerMatchSpawnTest, EachSpawnAdvancesTheCounterAndThrottlesTheEffect) {
	kuPlayer* p = P(0);
	p->spectating = false;
	const int counter = p->respawnEvent;
	const struct {
		int time;
		int effectTime;  // the last spawn effect's after this spawn
	} spawns[] = {{20000, 20000}, {20500, 20000}, {21001, 21001}, {21500, 21001},
	              {22002, 22002}, {30000, 30000}, {40000, 40000}, {50000, 50000}};
	int n = 0;
	for (const auto& s : spawns) {
		gameLocal.time = s.time;
		Spawn(p, kuVec3(200.0f, 0.0f, 0.0f));
		n++;
		EXPECT_EQ(p->lastSpawnFxTime, s.effectTime) << s.time;
		EXPECT_EQ(p->respawnEvent, (counter + n) % 7) << "0..6, wrapping";
		EXPECT_EQ(p->minRespawnTime, s.time);
		EXPECT_EQ(p->maxRespawnTime, s.time);
		EXPECT_FALSE(p->forceRespawn);
	}
	EXPECT_EQ(p->viewAngles.yaw, 45.0f);
	EXPECT_EQ(p->GetPhysics()->GetOrigin(), kuVec3(200.0f, 0.0f, 0.0f));
}

TEST_F(PlayerMatchSpawnTest, FreeFlightAndFollowingChangeAtMostEvery500Ms) {
	kuPlayer* spec = P(0);
	kuPlayer* other = P(1);
	other->spectating = false;
	Spawn(other, kuVec3(-200.0f, 50.0f, 0.0f));
	spec->Spectate(true, false);
	EXPECT_TRUE(spec->spectating);
	EXPECT_EQ(spec->spectator, spec->entityNumber);

	// following: the followed player's eyes
	gameLocal.time = 20000;
	spec->spectator = other->entityNumber;
	spec->SpectateFreeFly(false);
	const kuVec3 eyes = other->GetPhysics()->GetOrigin() + kuVec3(0, 0, pm_normalviewheight.GetFloat() + 25.0f);
	EXPECT_LT((spec->GetPhysics()->GetOrigin() - eyes).Length(), 0.5f);
	EXPECT_EQ(spec->spectator, spec->entityNumber);
	EXPECT_EQ(spec->lastSpectateChange, 20500);

	// a second change within 500 ms is ignored unless forced
	spec->spectator = other->entityNumber;
	gameLocal.time = 20400;
	spec->SpectateFreeFly(false);
	EXPECT_EQ(spec->spectator, other->entityNumber);
	spec->SpectateFreeFly(true);
	EXPECT_EQ(spec->spectator, spec->entityNumber);
	EXPECT_EQ(spec->lastSpectateChange, 20900);

	// a followed player in a teleporter: free flight from a start point
	gameLocal.time = 30000;
	spec->spectator = other->entityNumber;
	other->teleportEntity.SetEntity(Pad("0 0 0"));
	spec->SpectateFreeFly(false);
	const kuVec3 start = kuVec3(10.0f, 20.0f, 35.0f + pm_normalviewheight.GetFloat() + 25.0f);
	EXPECT_LT((spec->GetPhysics()->GetOrigin() - start).Length(), 0.5f);

	// the next client that plays
	gameLocal.time = 40000;
	spec->spectator = spec->entityNumber;
	spec->SpectateCycle();
	EXPECT_EQ(spec->spectator, other->entityNumber);
	gameLocal.time = 40100;
	spec->spectator = spec->entityNumber;
	spec->SpectateCycle();
	EXPECT_EQ(spec->spectator, spec->entityNumber) << "within 500 ms";
}

TEST_F(PlayerMatchSpawnTest, TheSpectatorsButtonsFlyFreeFollowOrAskToPlay) {
	kuPlayer* spec = P(0);
	kuPlayer* other = P(1);
	other->spectating = false;
	Spawn(other, kuVec3(-200.0f, 50.0f, 0.0f));
	spec->Spectate(true, false);
	struct {
		int buttons;
		int followed;  // who it follows after the tick, -1 itself
		bool wantsToSpectate;
	} const cases[] = {
	    {BUTTON_USE, 1, true},                 // the next client that plays
	    {BUTTON_JUMP, -1, true},               // back to free flight
	    {BUTTON_ATTACK, 1, false},             // asks to play, still following
	    {BUTTON_JUMP | BUTTON_USE, -1, true},  // jump first
	};
	int t = 50000;
	for (const auto& c : cases) {
		spec->spectator = c.buttons == BUTTON_USE ? spec->entityNumber : other->entityNumber;
		spec->wantSpectate = true;
		spec->usercmd.buttons = c.buttons;
		gameLocal.time = t += 1000;
		spec->UpdateSpectating();
		EXPECT_EQ(spec->spectator, c.followed < 0 ? spec->entityNumber : c.followed) << c.buttons;
		EXPECT_EQ(spec->wantSpectate, c.wantsToSpectate) << c.buttons;
	}
	// a followed player that starts spectating: free flight at once
	spec->spectator = other->entityNumber;
	other->spectating = true;
	spec->usercmd.buttons = 0;
	spec->lastSpectateChange = gameLocal.time + 10000;
	spec->UpdateSpectating();
	EXPECT_EQ(spec->spectator, spec->entityNumber);
}

TEST_F(PlayerMatchSpawnTest, KillsOnRequestDelayTheRespawnByWholeSeconds) {
	kuPlayer* p = P(0);
	struct {
		const char* delay;
		int minAfter;
	} const cases[] = {{"2.9", 2000}, {"0", 0}, {nullptr, 0}, {"5", 5000}};
	for (const auto& c : cases) {
		p->spectating = false;
		Spawn(p, kuVec3(400.0f, 0.0f, 0.0f));
		if (c.delay != nullptr) {
			p->spawnArgs.Set("respawn_delay", c.delay);
		} else {
			p->spawnArgs.Delete("respawn_delay");
		}
		p->godmode = true;
		p->health = 100;
		p->Kill(true, false);
		EXPECT_LT(p->health, 100) << (c.delay ? c.delay : "none");
		EXPECT_FALSE(p->godmode);
		EXPECT_EQ(p->minRespawnTime, gameLocal.time + c.minAfter);
		EXPECT_EQ(p->maxRespawnTime, gameLocal.time + c.minAfter + 10000);
		// already dead: left alone
		p->health = 0;
		p->minRespawnTime = 1;
		p->Kill(true, false);
		EXPECT_EQ(p->minRespawnTime, 1);
	}
	// a spectator's kill is a free-flight reset
	p->Spectate(true, false);
	p->lastSpectateChange = 0;
	p->Kill(true, false);
	EXPECT_EQ(p->lastSpectateChange, gameLocal.time + 500);
}

TEST_F(PlayerMatchSpawnTest, TheTourneysKillSendsThePlayerToTheSpectators) {
	kuPlayer* p = P(0);
	p->spectating = false;
	Spawn(p, kuVec3(400.0f, 0.0f, 0.0f));
	p->health = 100;
	p->Kill(false, true);
	EXPECT_TRUE(p->spectating);
	EXPECT_TRUE(p->forceRespawn);
	EXPECT_EQ(p->health, 100) << "no damage";
}

TEST_F(PlayerMatchSpawnTest, ATeleportArrivesAtOnceAndTheExitPushesAndTelefrags) {
	kuPlayer* p = P(0);
	kuPlayer* victim = P(1);
	p->spectating = false;
	victim->spectating = false;
	Spawn(victim, kuVec3(-300.0f, 0.0f, 0.0f));
	Spawn(p, kuVec3(300.0f, 0.0f, 0.0f));
	kuEntity* pad = Pad("0 200 0", "90", "500");
	p->Teleport(kuVec3(0.0f, 0.0f, 0.0f), kuAngles(0.0f, 30.0f, 0.0f), pad);
	EXPECT_EQ(p->GetPhysics()->GetOrigin(), kuVec3(0.0f, 0.0f, 0.25f));
	EXPECT_EQ(p->GetPhysics()->GetLinearVelocity(), vec3_origin);
	EXPECT_FLOAT_EQ(p->viewAngles.yaw, 30.0f);
	EXPECT_TRUE(p->IsTeleporting());

	// telefragged while inside: it lives on until it comes out
	p->health = 100;
	p->TeleportDeath(victim->entityNumber);
	EXPECT_EQ(p->health, 100);
	p->ProcessEvent(kuEventDef::FindEvent("exitTeleporter"));
	EXPECT_FALSE(p->IsTeleporting());
	EXPECT_LT(p->health, 100) << "telefragged on the way out";
	EXPECT_EQ(p->teleportKiller, -1);
	EXPECT_LT((p->GetPhysics()->GetOrigin() - kuVec3(0.0f, 200.0f, 0.25f)).Length(), 0.01f);
	const kuVec3 push = p->GetPhysics()->GetLinearVelocity();
	EXPECT_NEAR(push.y, 500.0f, 0.1f);
	EXPECT_NEAR(push.x, 0.0f, 0.1f);
}

TEST_F(PlayerMatchSpawnTest, LeavingTheSpectatorsJoinsTheSmallerTeamAndKeepsItsOwnOnATie) {
	gameLocal.gameType = kuMultiplayerGame::GAME_TDM;
	struct {
		int ownTeam, otherTeam, joined;
	} const cases[] = {{0, 1, 0}, {1, 0, 1}, {0, 0, 1}, {1, 1, 0}};
	for (const auto& c : cases) {
		kuPlayer* p = P(0);
		P(1)->team = c.otherTeam;
		P(1)->wantSpectate = false;
		P(1)->spectating = false;
		p->team = c.ownTeam;
		p->wantSpectate = false;
		p->spectating = true;
		p->ServerSpectate(false);
		EXPECT_FALSE(p->spectating);
		EXPECT_EQ(p->team, c.joined) << c.ownTeam << " against " << c.otherTeam;
	}
}

// In deathmatch a player who leaves the spectators starts from no frags; a killed player the rules put back
// into play the same way keeps the frags it has.
TEST_F(PlayerMatchSpawnTest, ADeathmatchRespawnKeepsTheFragsAndLeavingTheSpectatorsClearsThem) {
	gameLocal.gameType = kuMultiplayerGame::GAME_DM;
	kuPlayer* p = P(0);
	struct case_t {
		bool spectating;
		int frags;
	} const cases[] = {{false, 3}, {true, 0}};
	for (const case_t& c : cases) {
		gameLocal.mpGame.playerState[0].fragCount = 3;
		p->wantSpectate = false;
		p->spectating = c.spectating;
		p->ServerSpectate(false);
		EXPECT_FALSE(p->spectating);
		EXPECT_EQ(gameLocal.mpGame.playerState[0].fragCount, c.frags) << (c.spectating ? "a spectator" : "a respawn");
	}
}

TEST_F(PlayerMatchSpawnTest, ACarriedFlagIsDroppedOrReturnedOnlyWhileCarried) {
	gameLocal.gameType = kuMultiplayerGame::GAME_CTF;
	for (const char* def : {"team_CTF_redflag", "team_CTF_blueflag"}) {
		kuDict args;
		args.Set("classname", def);
		args.Set("origin", "100 0 0");
		ASSERT_TRUE(gameLocal.SpawnEntityDef(args));
	}
	kuPlayer* p = P(0);
	p->team = 0;
	kuItemTeam* blue = gameLocal.mpGame.GetTeamFlag(1);
	ASSERT_NE(blue, nullptr);
	struct {
		bool carried, dropped;
		bool dropsIt;
	} const cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
	for (bool returning : {false, true}) {
		for (const auto& c : cases) {
			blue->carried = c.carried;
			blue->dropped = c.dropped;
			p->carryingFlag = true;
			if (returning) {
				p->ReturnFlag();
			} else {
				p->DropFlag();
			}
			EXPECT_EQ(p->carryingFlag, !c.dropsIt) << returning << c.carried << c.dropped;
			if (c.dropsIt) {
				EXPECT_FALSE(blue->carried) << returning;
				EXPECT_EQ(blue->dropped, !returning) << "dropped where it fell, or back at its base";
			}
		}
	}
	// outside a flag match nothing is dropped
	gameLocal.gameType = kuMultiplayerGame::GAME_TDM;
	blue->carried = true;
	blue->dropped = false;
	p->DropFlag();
	EXPECT_TRUE(p->carryingFlag);
}

TEST_F(PlayerMatchSpawnTest, ARemotePlayersRespawnMessageIsReliableMessage16) {
	net.lobby.sent.clear();
	P(1)->kuPlayer::ShowRespawnHudMessage();
	ASSERT_EQ(net.lobby.sent.size(), 1u);
	EXPECT_EQ(net.lobby.sent[0].type, GAME_RELIABLE_MESSAGE_RESPAWN_AVAILABLE);
	EXPECT_EQ(net.lobby.sent[0].bytes, std::vector<uint8_t>{0});
	// the local player's is its own HUD's: nothing is sent
	net.lobby.sent.clear();
	P(0)->kuPlayer::ShowRespawnHudMessage();
	EXPECT_TRUE(net.lobby.sent.empty());
}

}  // namespace
