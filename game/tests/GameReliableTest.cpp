// Game reliable messages both ways: every type on the client and on the host,
// unknown types, synced variables reset then applied (and only synced ones),
// entity events from the wire (drop-later order on the host, sizes past the
// parameter block dropped, delivery when due and only to their entity),
// replays to late joiners, chat names from the lobby, spectate requests and
// hit reports that only the sender's own weapon can make, with what it deals
// at a scale it and the power-ups reach; and allocation
// failures while the messages are handled.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

#include "game/tests/support/NetGame.h"
#include "kulib/Heap.h"
#include "renderer/materials/Material.h"

// Knows event 7 and records the bytes it got.
class kuEventBox : public kuNetBox {
public:
	CLASS_PROTOTYPE(kuEventBox);
	// One line for each event taken, made of the side that received it, the event time and the
	// parameter bytes, such as "client 50: 1 2 3". An event without parameters leaves just "client
	// 50:".
	std::vector<std::string> got;
	bool ServerReceiveEvent(int event, int time, const kuBitMsg& msg) override {
		return Got("server", event, time, msg);
	}
	bool ClientReceiveEvent(int event, int time, const kuBitMsg& msg) override {
		return Got("client", event, time, msg);
	}

private:
	// Both receive overrides end here. Any event other than 7 returns false and records nothing,
	// so a test that expects a line in `got` has to send event 7.
	bool Got(const char* side, int event, int time, const kuBitMsg& msg) {
		if (event != 7) {
			return false;
		}
		std::string text = std::string(side) + " " + std::to_string(time) + ":";
		// Reading moves the message's read position and `msg` is const, so the bytes are read from
		// a copy.
		kuBitMsg read = msg;
		// A remainder of fewer than 8 bits ends the loop instead of being read as a byte.
		while (read.GetRemainingReadBits() >= 8) {
			text += " " + std::to_string(read.ReadByte());
		}
		got.push_back(text);
		return true;
	}
};
CLASS_DECLARATION(kuNetBox, kuEventBox)
END_CLASS

namespace {

using namespace kuNet;

// The spawnclass ties "event_box" to the class above; the static_casts to kuEventBox after
// Spawn("event_box") rely on it.
const char* const eventDefs = R"(
entityDef event_box { "spawnclass" "kuEventBox" }
)";

// Registered during static initialisation, so the definitions are handed over before any test
// runs. GoogleTest owns the object from then on.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuNet::Environment("def/netevents.def", eventDefs));

class ReliableTest : public NetGameTest {
protected:
	// Delivers a message as if the host had sent it, with -1 in place of a client number. The
	// message is const here, so a copy is read.
	void Client(int type, const Message& m) {
		Message copy = m;
		gameLocal.ProcessReliableMessage(-1, type, copy.Read());
	}
	// Delivers a message as if client `clientNum` had sent it. It reads the caller's own message,
	// which is why the tests build a new one for each delivery.
	void Host(int clientNum, int type, Message& m) { gameLocal.ProcessReliableMessage(clientNum, type, m.Read()); }
	// The tests also call this and ignore the result just before an action, so that the next call
	// shows only what that action caused.
	std::string Calls() { return Shown(); }
	// Builds an event as it travels: 32 bits of handle, 8 of event number, 32 of time and 8 of
	// parameter size, 10 bytes in all, then the parameters. `size` is written as given and not
	// taken from `params`, so a test can announce 4 bytes and send 2.
	static Message Event(int handle, int id, int time, int size, const std::vector<int>& params) {
		Message m;
		m.msg.WriteBits(handle, 32);
		m.msg.WriteByte(id);
		m.msg.WriteBits(time, 32);
		m.msg.WriteByte(size);
		for (size_t i = 0; i < params.size(); i++) {
			// The alignment belongs to the parameter bytes, so an event without any ends right
			// after its size.
			if (i == 0) {
				m.msg.WriteByteAlign();
			}
			m.msg.WriteByte(params[i]);
		}
		return m;
	}
};

TEST_F(ReliableTest, AClientHandlesEveryTypeItIsSent) {
	StartHost();
	kuSnapShot ss;
	// The snapshot from the host is what gives the client its local player, which the tourney line
	// and respawn checks below dereference.
	gameLocal.ServerWriteSnapshot(ss);
	StartClient();
	gameLocal.ClientReadSnapshot(ss);
	ASSERT_NE(gameLocal.GetLocalPlayer(), nullptr);
	// The count is also the first index past the sound table. The case below sends it as a 32-bit
	// value, low byte first: a count of 300 would go out as 44, 1, 0, 0.
	const int numSounds = declManager->GetNumDecls(DECL_SOUND);

	struct case_t {
		int type;
		std::vector<int> bytes;  // written 8 bits each
		// What the game showed or played, each entry closed by a bar; an empty string means the
		// message was taken without any visible or audible effect.
		const char* calls;
	};
	const case_t cases[] = {
	    {GAME_RELIABLE_MESSAGE_SOUND_EVENT, {13}, "play sound/vo/ctf/flag_dropped_theirs.wav|"},
	    {GAME_RELIABLE_MESSAGE_SOUND_EVENT, {14}, ""},  // past the table of global sounds
	    {GAME_RELIABLE_MESSAGE_SOUND_INDEX, {numSounds & 0xff, numSounds >> 8, 0, 0}, ""},
	    {GAME_RELIABLE_MESSAGE_SOUND_INDEX, {0xff, 0xff, 0xff, 0xff}, ""},
	    {GAME_RELIABLE_MESSAGE_DB, {3, 255, 1}, "chat #str_04289|"},  // nobody's death, as a client hears it
	    {GAME_RELIABLE_MESSAGE_LOBBY_COUNTDOWN, {5, 0, 0, 0}, ""},
	};
	for (const case_t& c : cases) {
		Message m;
		for (int b : c.bytes) {
			m.msg.WriteByte(b);
		}
		Calls();
		Client(c.type, m);
		EXPECT_EQ(Calls(), c.calls) << c.type;
	}

	Message line;
	line.msg.WriteByte(6);
	Client(GAME_RELIABLE_MESSAGE_TOURNEYLINE, line);
	EXPECT_EQ(gameLocal.GetLocalPlayer()->tourneyLine, 6);
	Message respawn;
	respawn.msg.WriteByte(0);
	Client(GAME_RELIABLE_MESSAGE_RESPAWN_AVAILABLE, respawn);
	EXPECT_EQ(static_cast<kuNetPlayer*>(gameLocal.GetLocalPlayer())->respawnMessages, 1);

	// Numbers a client has no handler for. Here the message raises an error, while the host
	// answers an unknown type from a client with a warning and carries on.
	for (int type : {1, 7, 10, 13, 19, 20, 221}) {
		Message m;
		try {
			Client(type, m);
			// Reached only when the message raised no error.
			ADD_FAILURE() << type;
		} catch (const kuException& e) {
			EXPECT_NE(
			    std::string(e.GetError()).find("Unknown reliable message (" + std::to_string(type) + ") from host"),
			    std::string::npos)
			    << e.GetError();
		}
	}
}

TEST_F(ReliableTest, ChatStringsAreCutAndTheirPercentsDotted) {
	StartClient();
	// Of the 200 letters 127 survive in the expected line, and the percent sign of "100% sure"
	// arrives as a dot.
	const std::string longName(200, 'n');
	Message m;
	m.msg.WriteString(longName.c_str(), -1, true);
	m.msg.WriteString("100% sure", -1, false);
	Client(GAME_RELIABLE_MESSAGE_CHAT, m);
	EXPECT_EQ(Calls(), "chat " + std::string(127, 'n') + "^0: 100. sure\n|");
}

TEST_F(ReliableTest, SyncedVariablesResetThenOnlySyncedOnesApply) {
	cvarSystem->SetCVarFloat("pm_stepsize", 30.0f);  // not in the dictionary: back to its default
	StartClient();
	// Starting the client must leave the 30 in place; otherwise the 16 found at the end would not
	// show that the message did the reset.
	ASSERT_EQ(cvarSystem->GetCVarFloat("pm_stepsize"), 30.0f);
	// The value is noted rather than assumed, because the check is that the message leaves it as
	// it was.
	const int developer = cvarSystem->GetCVarInteger("developer");
	kuDict dict;
	dict.Set("pm_walkspeed", "150");
	dict.Set("developer", "1");  // a host names only synced variables
	dict.Set("no_such_variable", "1");
	Message m;
	// With no base dictionary to compare against, the message carries all the keys.
	m.msg.WriteDeltaDict(dict, nullptr);
	Client(GAME_RELIABLE_MESSAGE_SYNCEDCVARS, m);
	EXPECT_EQ(cvarSystem->GetCVarFloat("pm_walkspeed"), 150.0f);
	EXPECT_EQ(cvarSystem->GetCVarFloat("pm_stepsize"), 16.0f);
	EXPECT_EQ(cvarSystem->GetCVarInteger("developer"), developer);
	EXPECT_NE(kuBoxGame::roles.prints.find("Got networkSync cvars:\n"), std::string::npos);
	// Variables outlive a test, so the synced ones go back to their defaults for whichever test
	// runs next.
	cvarSystem->ResetFlaggedVariables(CVAR_NETSYNCED);
}

TEST_F(ReliableTest, TheHostSendsChangedSyncedVariablesOnce) {
	StartHost();
	Tick();
	// The first tick may send messages of its own; they are thrown away so that the counts below
	// start from zero.
	net.lobby.sent.clear();
	cvarSystem->SetCVarFloat("pm_walkspeed", 150.0f);
	Tick();
	// The second tick finds nothing changed since the first, so the count stays at one message.
	Tick();
	ASSERT_EQ(net.lobby.sent.size(), 1u);
	EXPECT_EQ(net.lobby.sent[0].to, "all");
	EXPECT_EQ(net.lobby.sent[0].type, GAME_RELIABLE_MESSAGE_SYNCEDCVARS);
	kuBitMsg msg;
	msg.InitRead(net.lobby.sent[0].bytes.data(), static_cast<int>(net.lobby.sent[0].bytes.size()));
	kuDict dict;
	msg.ReadDeltaDict(dict, nullptr);
	EXPECT_STREQ(dict.GetString("pm_walkspeed"), "150");
	// back to its default: absent from the next dictionary
	cvarSystem->SetCVarFloat("pm_walkspeed", 140.0f);
	Tick();
	ASSERT_EQ(net.lobby.sent.size(), 2u);
	msg.InitRead(net.lobby.sent[1].bytes.data(), static_cast<int>(net.lobby.sent[1].bytes.size()));
	// `dict` still holds pm_walkspeed from the first message, so the check below also needs this
	// read to drop keys the new message lacks.
	msg.ReadDeltaDict(dict, nullptr);
	EXPECT_EQ(dict.FindKey("pm_walkspeed"), nullptr);
}

TEST_F(ReliableTest, EntityEventsFromTheWire) {
	// The refusals are looked for among the developer warnings, so the variable is on for this
	// test and turned off again at its end.
	cvarSystem->SetCVarBool("developer", true);
	StartClient();
	kuEventBox* box = static_cast<kuEventBox*>(Spawn("event_box"));
	const int handle = gameLocal.GetSpawnId(box);
	// a slot of the pool once held other bytes: a refused event must not bring them back
	entityNetEvent_s* old = gameLocal.netEventQueue.Alloc();
	// The queue's pool can hand this same slot to the next event. The 0xee bytes would then appear
	// in `got` as 238 if stale parameters were ever delivered.
	memset(old->params, 0xee, sizeof(old->params));
	gameLocal.netEventQueue.Free(old);

	struct case_t {
		const char* what;
		// The size the message claims, which the last two cases set higher than the number of
		// bytes that follow: 200 against 1, and 4 against 2.
		int size;
		std::vector<int> params;
		const char* got;     // null: dropped
		const char* warned;  // developer warning, or null
	};
	const case_t cases[] = {
	    {"no parameters", 0, {}, "client 50:", nullptr},
	    {"three bytes", 3, {1, 2, 3}, "client 50: 1 2 3", nullptr},
	    {"past the block", 200, {9}, nullptr, "invalid param size"},
	    {"fewer bytes than its size", 4, {1, 2}, nullptr, "invalid param size"},
	};
	for (const case_t& c : cases) {
		box->got.clear();
		// The check below looks at the first developer warning, so those of earlier cases must be
		// gone.
		kuBoxGame::roles.Clear();
		Client(GAME_RELIABLE_MESSAGE_EVENT, Event(handle, 7, 50, c.size, c.params));
		// Sets the clock to the event's own time, 50, which makes the event due when the queue is
		// processed on the next line.
		gameLocal.SetServerGameTimeMs(50);
		gameLocal.ClientProcessEntityNetworkEventQueue();
		if (c.got != nullptr) {
			EXPECT_EQ(box->got, std::vector<std::string>{c.got}) << c.what;
		} else {
			EXPECT_TRUE(box->got.empty()) << c.what;
		}
		const bool warned = !kuBoxGame::roles.dwarnings.empty() && c.warned != nullptr &&
		                    kuBoxGame::roles.dwarnings[0].find(c.warned) != std::string::npos;
		EXPECT_EQ(warned, c.warned != nullptr) << c.what;
		// Holds for both outcomes: a delivered event has left the queue, and a refused one never
		// stays in it.
		EXPECT_EQ(gameLocal.netEventQueue.Start(), nullptr) << c.what;
	}
	// a cut header queues nothing
	Message cut;
	// Only the first 4 of the header's 10 bytes are there.
	cut.msg.WriteBits(handle, 32);
	Client(GAME_RELIABLE_MESSAGE_EVENT, cut);
	EXPECT_EQ(gameLocal.netEventQueue.Start(), nullptr);
	cvarSystem->SetCVarBool("developer", false);
}

TEST_F(ReliableTest, TheHostKeepsTheEarlierOfOutOfOrderEventsAndDeliversWhenDue) {
	StartHost();
	kuEventBox* box = static_cast<kuEventBox*>(Spawn("event_box"));
	kuEventBox* other = static_cast<kuEventBox*>(Spawn("event_box"));
	const int handle = gameLocal.GetSpawnId(box);
	Message later = Event(handle, 7, 500, 1, {5});
	Message earlier = Event(handle, 7, 400, 1, {4});
	// The order of arrival is the point: the event for 500 is already queued when the one for 400
	// comes in, and the loop below finds only the latter.
	Host(1, GAME_RELIABLE_MESSAGE_EVENT, later);
	Host(1, GAME_RELIABLE_MESSAGE_EVENT, earlier);
	int queued = 0;
	for (const entityNetEvent_s* e = gameLocal.netEventQueue.Start(); e != nullptr; e = e->nextEvent) {
		queued++;
		EXPECT_EQ(e->eventTime, 400);
	}
	EXPECT_EQ(queued, 1);
	// Before each tick the clock is still short of 400 and nothing may have been delivered; the
	// loop ends with the first tick that reaches or passes 400.
	while (gameLocal.time < 400) {
		EXPECT_TRUE(box->got.empty());
		Tick();
	}
	EXPECT_EQ(box->got, std::vector<std::string>{"server 400: 4"});
	// The second box would record event 7 as well, so its empty list shows that the handle alone
	// picks the receiver.
	EXPECT_TRUE(other->got.empty());
}

TEST_F(ReliableTest, LateJoinersGetTheSyncedVariablesAndSavedEventsInOrder) {
	StartHost();
	kuEventBox* box = static_cast<kuEventBox*>(Spawn("event_box"));
	// The two writes below replace the 1 and 2. The 3 and 4 lie past what was written and must not
	// show up in the replay, whose size is 2.
	byte bytes[4] = {1, 2, 3, 4};
	kuBitMsg params;
	params.InitWrite(bytes, sizeof(bytes));
	params.WriteByte(8);
	params.WriteByte(9);
	gameLocal.SaveEntityNetworkEvent(box, 7, &params);
	gameLocal.SaveEntityNetworkEvent(box, 3, nullptr);
	// With the flags cleared and the sent list emptied, a synced variables message in the next
	// tick comes from the join and not from an earlier change.
	cvarSystem->ClearModifiedFlags(CVAR_NETSYNCED);
	net.lobby.sent.clear();
	Shown();
	// A leftover score in the slot the joiner will get; it has to be back at 0 after the tick.
	gameLocal.mpGame.playerState[2].wins = 4;
	net.lobby.AddUser(5, "late", 4);
	Tick();
	// what the late joiner alone is sent; the rules' countdown goes to everybody
	std::vector<sent_t> toLate;
	for (const sent_t& s : net.lobby.sent) {
		if (s.to == "user 5") {
			toLate.push_back(s);
		} else {
			EXPECT_EQ(s.to, "all");
		}
	}
	// The order is the variables, the two saved events as they were saved, then the start state.
	// The check stops the test because the lines below index all four.
	ASSERT_EQ(toLate.size(), 4u);
	EXPECT_EQ(toLate[0].type, GAME_RELIABLE_MESSAGE_SYNCEDCVARS);
	EXPECT_EQ(toLate[3].type, GAME_RELIABLE_MESSAGE_STARTSTATE);
	// the replays, byte for byte: handle, event, time, size, then the aligned parameter bytes
	const int handle = gameLocal.GetSpawnId(box);
	// The handle goes out low byte first. After it come event 7, four zero bytes for time 0, the
	// size 2 and the parameters 8 and 9.
	const std::vector<uint8_t> first = {static_cast<uint8_t>(handle),
	                                    static_cast<uint8_t>(handle >> 8),
	                                    static_cast<uint8_t>(handle >> 16),
	                                    static_cast<uint8_t>(handle >> 24),
	                                    7,
	                                    0,
	                                    0,
	                                    0,
	                                    0,
	                                    2,
	                                    8,
	                                    9};
	EXPECT_EQ(toLate[1].type, GAME_RELIABLE_MESSAGE_EVENT);
	EXPECT_EQ(toLate[1].bytes, first);
	// The bare header: 4 bytes of handle, 1 of event, 4 of time and 1 of size. The event number is
	// therefore at index 4.
	EXPECT_EQ(toLate[2].bytes.size(), 10u) << "no parameter bytes";
	EXPECT_EQ(toLate[2].bytes[4], 3);
	EXPECT_EQ(gameLocal.mpGame.playerState[2].wins, 0) << "the rules were told of the joiner in slot 2";

	// the client applies the replay as it arrives
	StartClient();
	// A handle holds the spawn count above GENTITYNUM_BITS and the entity number below. Both
	// halves are set before the spawn so that the client's box gets the very handle the replay
	// names.
	gameLocal.spawnCount = handle >> GENTITYNUM_BITS;
	// the host's players made their weapons, a client's do not: the box takes the host's number, as a
	// snapshot would place it
	gameLocal.firstFreeIndex[0] = handle & (MAX_GENTITIES - 1);
	kuEventBox* mine = static_cast<kuEventBox*>(Spawn("event_box"));
	ASSERT_EQ(gameLocal.GetSpawnId(mine), handle);
	Message replay;
	for (uint8_t b : first) {
		replay.msg.WriteByte(b);
	}
	Client(GAME_RELIABLE_MESSAGE_EVENT, replay);
	// The replayed event carries time 0, so it is due at once and needs no clock change.
	gameLocal.ClientProcessEntityNetworkEventQueue();
	EXPECT_EQ(mine->got, std::vector<std::string>{"client 0: 8 9"});
}

TEST_F(ReliableTest, TheHostHandlesEveryTypeFromAClient) {
	StartHost();
	struct case_t {
		int client;
		int type;
		std::vector<int> bytes;
		const char* calls;
		int drops;  // the weapons player 1 has dropped since
	};
	// The voice chat bytes are a 32-bit index, low byte first, and a team flag: 4, 0, 0, 0 picks
	// txt_voc_4 and snd_voc_4, and the 1 makes it a team line. Clients -1 and 8 name no player, so
	// their request drops nothing.
	const case_t cases[] = {
	    {1, GAME_RELIABLE_MESSAGE_DROPWEAPON, {}, "", 1},
	    {1, GAME_RELIABLE_MESSAGE_VCHAT, {4, 0, 0, 0, 1}, "chat (team) remote^0: t4\n|play vo_4|", 0},
	    {-1, GAME_RELIABLE_MESSAGE_DROPWEAPON, {}, "", 0},
	    {8, GAME_RELIABLE_MESSAGE_DROPWEAPON, {}, "", 0},
	};
	for (int i = 0; i < 5; i++) {
		NetPlayer(1)->spawnArgs.Set(va("snd_voc_%d", i), va("vo_%d", i));
		NetPlayer(1)->spawnArgs.Set(va("txt_voc_%d", i), va("t%d", i));
	}
	for (const case_t& c : cases) {
		Message m;
		for (int b : c.bytes) {
			m.msg.WriteByte(b);
		}
		Calls();
		NetPlayer(1)->weaponDrops = 0;
		Host(c.client, c.type, m);
		EXPECT_EQ(Calls(), c.calls) << c.type;
		EXPECT_EQ(NetPlayer(1)->weaponDrops, c.drops) << c.type;
	}
	for (int type : {0, 1, 4, 8, 11, 20}) {
		kuBoxGame::roles.Clear();
		Message m;
		Host(1, type, m);
		// Stops the test unless there is exactly one warning, since the next check reads the first
		// entry.
		ASSERT_EQ(kuBoxGame::roles.warnings.size(), 1u) << type;
		EXPECT_NE(
		    kuBoxGame::roles.warnings[0].find("Unknown reliable message (" + std::to_string(type) + ") from client 1"),
		    std::string::npos);
	}
}

TEST_F(ReliableTest, TheHostNamesAChatAfterItsSendersLobbyUser) {
	StartHost();
	Calls();
	for (int type : {GAME_RELIABLE_MESSAGE_CHAT, GAME_RELIABLE_MESSAGE_TCHAT}) {
		Message m;
		m.msg.WriteString("hostname", -1, true);  // pretends to be the host
		m.msg.WriteString("hello", -1, false);
		Host(1, type, m);
		EXPECT_EQ(Calls(),
		          std::string("chat ") + (type == GAME_RELIABLE_MESSAGE_TCHAT ? "(team) " : "") + "remote^0: hello\n|");
	}
}

TEST_F(ReliableTest, SpectateRequests) {
	StartHost();
	struct case_t {
		const char* what;
		// With 0 the server allows no spectators: a request to spectate is then refused, and a
		// player already spectating is sent back into play with a respawn.
		int spectators;
		kuMultiplayerGame::gameState_t state;
		bool wantBefore;
		int bit;
		bool wantAfter;
		bool respawn;
	};
	const case_t cases[] = {
	    {"join the spectators", 1, kuMultiplayerGame::GAMEON, false, 1, true, false},
	    {"back into play", 1, kuMultiplayerGame::GAMEON, true, 0, false, true},
	    {"sudden death: spectate", 1, kuMultiplayerGame::SUDDENDEATH, false, 1, true, false},
	    {"sudden death: no way back", 1, kuMultiplayerGame::SUDDENDEATH, true, 0, true, false},
	    {"not allowed, was spectating", 0, kuMultiplayerGame::GAMEON, true, 1, false, true},
	    {"not allowed", 0, kuMultiplayerGame::GAMEON, false, 1, false, false},
	};
	// All cases share one host and one player, so each sets the rule, the game state and both
	// player flags anew.
	for (const case_t& c : cases) {
		gameLocal.serverInfo.SetInt("si_spectators", c.spectators);
		gameLocal.mpGame.gameState = c.state;
		kuPlayer* p = NetPlayer(1);
		p->wantSpectate = c.wantBefore;
		p->forceRespawn = false;
		Message m;
		m.msg.WriteBits(c.bit, 1);
		Host(1, GAME_RELIABLE_MESSAGE_SPECTATE, m);
		EXPECT_EQ(p->wantSpectate, c.wantAfter) << c.what;
		EXPECT_EQ(p->forceRespawn, c.respawn) << c.what;
	}
	// a slot without a player has nobody to spectate
	Message m;
	m.msg.WriteBits(1, 1);
	// Nothing is checked afterwards; the test passes if the host gets through the message with
	// slot 5 empty.
	Host(5, GAME_RELIABLE_MESSAGE_SPECTATE, m);
}

class HitReportTest : public ReliableTest {
protected:
	kuNetBox* victim = nullptr;
	kuNetBox* wall = nullptr;
	kuWeapon* weapon = nullptr;
	int damageDef = 0;
	// Held by the fixture but linked into the game's clip world. The tests reset them at their
	// end, because members are destroyed only after TearDown has run.
	std::unique_ptr<kuClipModel> victimClip, wallClip;

	// A solid box of the entity in the game's clip world, where the hit report's trace looks.
	static std::unique_ptr<kuClipModel> Solid(kuEntity* ent, const kuVec3& origin, float size) {
		// `size` is half the edge: 16 around x = 100 fills 84 to 116. The link names the entity,
		// so that a trace that meets the box can tell whose it is.
		auto cm = std::make_unique<kuClipModel>(
		    kuTraceModel(kuBounds(kuVec3(-size, -size, -size), kuVec3(size, size, size))));
		cm->SetContents(CONTENTS_SOLID);
		cm->Link(gameLocal.clip, ent, 0, origin, mat3_identity);
		return cm;
	}

	// Starts the host and puts player 1's weapon at the origin with the victim 100 units along x.
	// A failed ASSERT in here returns from this helper only.
	void Arm() {
		StartHost();
		kuDict args;
		args.Set("classname", "net_weapon");
		args.Set("origin", "0 0 0");
		kuEntity* ent = nullptr;
		ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		weapon = static_cast<kuWeapon*>(ent);
		// what the weapon deals: its projectile's damage and its melee
		weapon->projectileDict.Set("def_damage", "damage_bullet");
		weapon->meleeDefName = "net_quiet";
		// The player refers to the weapon by spawn identifier and not by pointer, which lets a
		// test delete the weapon later and send a report from a player left without one.
		NetPlayer(1)->weaponHandle = gameLocal.GetSpawnId(weapon);
		victim = Spawn("net_box", "size=8 takedamage=1");
		victim->GetPhysics()->SetOrigin(kuVec3(100, 0, 0));
		victim->re.origin = kuVec3(100, 0, 0);
		victimClip = Solid(victim, kuVec3(100, 0, 0), 16);
		damageDef = declManager->FindType(DECL_ENTITYDEF, "damage_bullet")->Index();
	}
	// Writes a report in wire order: attacker and victim as 16 bits, a vector as three floats,
	// then definition, scale and joint at 32 bits each, 28 bytes in all. The vector is (1, 0, 0),
	// along x from the weapon towards the victim.
	Message Report(int attacker, int victimNum, int def, int location, float scale = 1.0f) {
		Message m;
		m.msg.WriteShort(attacker);
		m.msg.WriteShort(victimNum);
		m.msg.WriteFloat(1.0f);
		m.msg.WriteFloat(0.0f);
		m.msg.WriteFloat(0.0f);
		m.msg.WriteLong(def);
		m.msg.WriteFloat(scale);
		m.msg.WriteLong(location);
		return m;
	}
};

TEST_F(HitReportTest, OnlyTheSendersOwnWeaponDamagesWhatItCanSee) {
	Arm();
	const int v = victim->entityNumber;
	// The count is the first index past the definitions.
	const int numDefs = declManager->GetNumDecls(DECL_ENTITYDEF);
	// A valid definition that the weapon does not deal, unlike the projectile's and the melee's.
	const int boxDef = declManager->FindType(DECL_ENTITYDEF, "net_box")->Index();
	const int meleeDef = declManager->FindType(DECL_ENTITYDEF, "net_quiet")->Index();
	struct case_t {
		const char* what;
		int client;
		int attacker;
		int victim;
		int def;
		int location;
		float scale;
		bool damaged;
	};
	// Comparisons with a NaN are false, so a lone "greater than the limit" test would let it
	// through; the case wants it refused.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const case_t cases[] = {
	    {"a fair hit", 1, 1, v, damageDef, 1, 1.0f, true},
	    {"a weaker one", 1, 1, v, damageDef, 1, 0.5f, true},
	    {"a definition the weapon does not deal", 1, 1, v, boxDef, 1, 1.0f, false},
	    {"a scale past the weapon's", 1, 1, v, damageDef, 1, 1.5f, false},
	    {"a negative scale", 1, 1, v, damageDef, 1, -1.0f, false},
	    {"the melee", 1, 1, v, meleeDef, 1, 1.0f, true},
	    {"the melee past its scale", 1, 1, v, meleeDef, 1, 2.0f, false},
	    {"someone else's attack", 1, 0, v, damageDef, 1, 1.5f, false},
	    {"victim below the table", 1, 1, -1, damageDef, 1, 1.5f, false},
	    {"victim past the table", 1, 1, 5000, damageDef, 1, 1.5f, false},
	    {"an empty slot", 1, 1, 3000, damageDef, 1, 1.5f, false},
	    {"joint past the count", 1, 1, v, damageDef, 2, 1.5f, false},
	    {"no joint", 1, 1, v, damageDef, -1, 1.5f, false},
	    {"definition past ours", 1, 1, v, numDefs, 1, 1.5f, false},
	    {"negative definition", 1, 1, v, -3, 1, 1.5f, false},
	    {"scale not a number", 1, 1, v, damageDef, 1, nan, false},
	};
	for (const case_t& c : cases) {
		victim->damage.clear();
		Message m = Report(c.attacker, c.victim, c.def, c.location, c.scale);
		Host(c.client, GAME_RELIABLE_MESSAGE_CLIENT_HITSCAN_HIT, m);
		EXPECT_EQ(victim->damage.size(), c.damaged ? 1u : 0u) << c.what;
	}
	victim->damage.clear();
	Message fair = Report(1, v, damageDef, 1);
	Host(1, GAME_RELIABLE_MESSAGE_CLIENT_HITSCAN_HIT, fair);
	// The text gives the definition, the attacker 1, the joint 1 and the scale with six decimals.
	EXPECT_EQ(victim->damage, std::vector<std::string>{"damage_bullet by 1 at 1 x1.000000"});
	victim->damage.clear();

	// berserk doubles a projectile's reach and gives the melee thirty times
	NetPlayer(1)->powerUpMask = 1;
	// One pair for each kind of damage, at the limit and just past it: 2.0 passes and 2.5 does not
	// for the projectile, 30 passes and 31 does not for the melee.
	const struct {
		int def;
		float scale;
		bool damaged;
	} berserk[] = {
	    {damageDef, 2.0f, true}, {damageDef, 2.5f, false}, {meleeDef, 30.0f, true}, {meleeDef, 31.0f, false}};
	for (const auto& b : berserk) {
		victim->damage.clear();
		Message m = Report(1, v, b.def, 1, b.scale);
		Host(1, GAME_RELIABLE_MESSAGE_CLIENT_HITSCAN_HIT, m);
		EXPECT_EQ(victim->damage.size(), b.damaged ? 1u : 0u) << b.def << " x" << b.scale;
	}
	NetPlayer(1)->powerUpMask = 0;
	victim->damage.clear();

	// what does not take damage, a cut report, a weapon gone, or a wall in the way: nothing
	victim->flags.takeDamage = false;
	Message again = Report(1, v, damageDef, 1);
	Host(1, GAME_RELIABLE_MESSAGE_CLIENT_HITSCAN_HIT, again);
	// Switched back on, so that the reports that follow are refused for their own reasons and not
	// for this one.
	victim->flags.takeDamage = true;
	Message cut;
	// Ends after attacker and victim, 4 of the 28 bytes.
	cut.msg.WriteShort(1);
	cut.msg.WriteShort(v);
	Host(1, GAME_RELIABLE_MESSAGE_CLIENT_HITSCAN_HIT, cut);
	wall = Spawn("net_quiet", "size=4");
	wall->re.origin = kuVec3(50, 0, 0);
	// Fills x from 46 to 54, between the weapon at 0 and the near face of the victim at 84.
	wallClip = Solid(wall, kuVec3(50, 0, 0), 4);
	Message blocked = Report(1, v, damageDef, 1);
	Host(1, GAME_RELIABLE_MESSAGE_CLIENT_HITSCAN_HIT, blocked);
	// The clip model goes before the entity it is linked for, and both go before the last report,
	// which then has a clear path and is refused for the missing weapon alone.
	wallClip.reset();
	delete wall;
	delete weapon;
	Message unarmed = Report(1, v, damageDef, 1);
	Host(1, GAME_RELIABLE_MESSAGE_CLIENT_HITSCAN_HIT, unarmed);
	// One check for the four reports above, as the list has not been cleared since before the
	// first of them.
	EXPECT_TRUE(victim->damage.empty());
	victimClip.reset();
}

TEST_F(HitReportTest, AHitReportSurvivesAllocationFailures) {
	Arm();
	const int v = victim->entityNumber;
	const int runs = kuTestSweepAllocationFailures([&] {
		// The sweep can call this body repeatedly, so each run drops the damage left by an earlier
		// one. The result says whether the report did its whole work in this run.
		victim->damage.clear();
		Message m = Report(1, v, damageDef, 1);
		Host(1, GAME_RELIABLE_MESSAGE_CLIENT_HITSCAN_HIT, m);
		return victim->damage.size() == 1u;
	});
	EXPECT_GE(runs, 1);
	victimClip.reset();
}

TEST_F(ReliableTest, MessagesSurviveAllocationFailures) {
	StartHost();
	kuEventBox* box = static_cast<kuEventBox*>(Spawn("event_box"));
	const int handle = gameLocal.GetSpawnId(box);
	const int hostRuns = kuTestSweepAllocationFailures([&] {
		// Empties the queue first; an event left by an earlier run would otherwise pass for this
		// run's.
		gameLocal.netEventQueue.Shutdown();
		Message m = Event(handle, 7, 10, 2, {1, 2});
		Host(1, GAME_RELIABLE_MESSAGE_EVENT, m);
		Message chat;
		chat.msg.WriteString("x", -1, true);
		chat.msg.WriteString("hi", -1, false);
		Host(1, GAME_RELIABLE_MESSAGE_CHAT, chat);
		// Success needs the event queued with its second parameter byte in place. The null test
		// comes first because a failed allocation can leave the queue empty.
		return gameLocal.netEventQueue.Start() != nullptr && gameLocal.netEventQueue.Start()->params[1] == 2;
	});
	EXPECT_GT(hostRuns, 1);
	gameLocal.netEventQueue.Shutdown();

	StartClient();
	const int clientRuns = kuTestSweepAllocationFailures([&] {
		kuDict dict;
		dict.Set("pm_walkspeed", "150");
		Message m;
		m.msg.WriteDeltaDict(dict, nullptr);
		Client(GAME_RELIABLE_MESSAGE_SYNCEDCVARS, m);
		return cvarSystem->GetCVarFloat("pm_walkspeed") == 150.0f;
	});
	EXPECT_GE(clientRuns, 1);
	cvarSystem->ResetFlaggedVariables(CVAR_NETSYNCED);
}

}  // namespace
