// Game snapshots and client prediction: the objects a host writes, field by
// field; a client replaying a recorded capture (entities appear, update,
// respawn under a new spawn identifier, hide, show again and vanish; player
// slots and their states; stale map entities); an entity the host hides,
// through the session's coding to a peer; predicted entities; objects a
// client must refuse or ignore; the client tick; players bound to lobby users;
// and a host that allocates nothing for a snapshot written again.

#include <gtest/gtest.h>

#include "framework/files/File.h"
#include "game/tests/support/NetGame.h"
#include "game/world/Misc.h"
#include "kulib/Heap.h"

namespace {

using namespace kuNet;

// a static model whose state travels: a client makes its copy from the definition, network sync and all
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuNet::Environment(
    "def/netpanel.def", "entityDef net_panel { \"spawnclass\" \"kuStaticEntity\" \"networkSync\" \"1\" }\n"));

// The expected widths are negative, which kuBitMsg takes as a signed field, so the -1 of an entity
// without a definition survives the trip. Each case is the bits of the count itself plus a sign
// bit: 63 needs 6 and gives -7, 64 needs 7 and gives -8, 0 gives -1.
TEST(EntityDefBitsTest, TheWidthHoldsMinusOneAndEveryIndex) {
	struct case_t {
		int defs;
		int bits;
	};
	const case_t cases[] = {{1, -2}, {2, -3}, {3, -3}, {63, -7}, {64, -8}, {65, -8}, {0, -1}};
	for (const case_t& c : cases) {
		EXPECT_EQ(kuGameLocal::EntityDefNumberBits(c.defs), c.bits) << c.defs;
	}
}

class SnapshotTest : public NetGameTest {};

TEST_F(SnapshotTest, TheHostWritesEveryObjectFieldByField) {
	StartHost();
	ASSERT_NE(NetPlayer(0), nullptr);
	ASSERT_NE(NetPlayer(1), nullptr);
	// The two armor values differ so that the state object read back below shows whose player it
	// was taken from.
	NetPlayer(0)->armor = 7;
	NetPlayer(1)->armor = 9;
	NetPlayer(1)->spectating = true;
	NetPlayer(1)->spectator = 0;  // follows slot 0: its state object carries slot 0's player
	gameLocal.usercmdClientTime[1] = 1234;
	gameLocal.globalShaderParms[2] = 0.5f;
	kuNetBox* box = Spawn("net_box", "value=300");
	kuNetBox* quiet = Spawn("net_quiet", "value=5");
	kuNetBox* local = Spawn("net_local");
	box->predictionKey = 0x30000002;

	kuSnapShot ss;
	gameLocal.ServerWriteSnapshot(ss);
	EXPECT_EQ(ss.GetTime(), gameLocal.fastTimeGroup.time);
	// With two players, the ids are three fixed objects (0 to 2), a state object per player (3 and
	// 4) and a client frame object per player (4107 and 4108).
	for (int id : {0, 1, 2, 3, 4, 4107, 4108}) {
		EXPECT_NE(ss.FindObjectByID(id), nullptr) << id;
	}
	// These would be the state and client frame of slot 2, which has no player.
	for (int id : {5, 4109}) {
		EXPECT_EQ(ss.FindObjectByID(id), nullptr) << id;
	}
	// A net_local entity gets a number in the non-replicated range, so the host must leave it out
	// even though it is spawned like the others.
	EXPECT_EQ(ss.FindObjectByID(SNAPOBJ_ENTITIES + local->entityNumber), nullptr);

	kuBitMsg msg;
	ss.GetObjectMsgByIndex(ss.FindObjectIndexByID(SNAPOBJ_SHADER_PARMS), msg);
	// Twelve 32-bit floats and nothing else. The third read must be the 0.5 put into index 2
	// above, which pins the order as well as the size.
	EXPECT_EQ(msg.GetRemainingReadBits(), 12 * 32);
	EXPECT_EQ(msg.ReadFloat(), 0.0f);
	EXPECT_EQ(msg.ReadFloat(), 0.0f);
	EXPECT_EQ(msg.ReadFloat(), 0.5f);

	// Slot 1 spectates slot 0, so this reads 7, not slot 1's own 9. The client frame is not
	// redirected in this way: slot 1 still sends its own 1234.
	ss.GetObjectMsgByIndex(ss.FindObjectIndexByID(SNAPOBJ_PLAYER_STATE + 1), msg);
	EXPECT_EQ(msg.ReadBits(8), 7);
	ss.GetObjectMsgByIndex(ss.FindObjectIndexByID(SNAPOBJ_LAST_CLIENT_FRAME + 1), msg);
	EXPECT_EQ(msg.ReadLong(), 1234);

	struct header_t {
		kuNetBox* ent;
		int key;
		int state;  // -1: none travels
	};
	const header_t headers[] = {{box, 0x30000002, 300}, {quiet, -1, -1}};
	// The definition index has no fixed width: it follows from the number of entityDefs, so writer
	// and reader agree only while they count the same definitions.
	const int defBits = kuGameLocal::EntityDefNumberBits(declManager->GetNumDecls(DECL_ENTITYDEF));
	EXPECT_EQ(gameLocal.entityDefBits, defBits);
	for (const header_t& h : headers) {
		ss.GetObjectMsgByIndex(ss.FindObjectIndexByID(SNAPOBJ_ENTITIES + h.ent->entityNumber), msg);
		// The reads must follow the order written: spawn identifier, type, definition, prediction
		// key, then the entity's own state. One wrong width shifts every field after it.
		EXPECT_EQ(msg.ReadBits(20), gameLocal.spawnIds[h.ent->entityNumber]);
		EXPECT_EQ(msg.ReadBits(kuClass::GetTypeNumBits()), kuNetBox::Type.typeNum);
		EXPECT_EQ(msg.ReadBits(defBits), h.ent->entityDefNumber);
		EXPECT_EQ(msg.ReadBits(32), h.key);
		if (h.state >= 0) {
			EXPECT_EQ(msg.ReadBits(16), h.state);
		}
		// Fewer than 8 bits left means nothing but padding up to a whole byte. For the quiet box
		// this also shows that its value of 5 was not written.
		EXPECT_LT(msg.GetRemainingReadBits(), 8);
	}
}

TEST_F(SnapshotTest, AClientMirrorsARecordedCapture) {
	StartHost();
	NetPlayer(1)->armor = 3;
	Spawn("net_quiet");  // the first number after the map's counts as the map's (its bound is one past)
	kuNetBox* a = Spawn("net_box", "value=11");
	kuNetBox* b = Spawn("net_box", "value=22");
	kuNetBox* c = Spawn("net_quiet");
	// Numbers and spawn identifiers are kept as plain integers because gameLocal plays the host
	// first and the client later. After StartClient the host's entity pointers no longer serve for
	// comparison.
	const int na = a->entityNumber;
	const int nb = b->entityNumber;
	const int nc = c->entityNumber;
	std::vector<kuSnapShot> capture(4);
	gameLocal.ServerWriteSnapshot(capture[0]);
	// a changes, b respawns under a new spawn identifier in the same slot, c goes
	a->value = 12;
	NetPlayer(1)->armor = 4;
	// Deleting b before spawning b2 frees its number for reuse. The assertion on the number guards
	// this setup: with a different slot, the respawn case would not be tested at all.
	delete b;
	kuNetBox* b2 = Spawn("net_box", "value=23");
	ASSERT_EQ(b2->entityNumber, nb);
	const int b2SpawnId = gameLocal.spawnIds[nb];
	delete c;
	gameLocal.ServerWriteSnapshot(capture[1]);
	a->value = 13;
	gameLocal.ServerWriteSnapshot(capture[2]);
	a->value = 14;
	gameLocal.ServerWriteSnapshot(capture[3]);
	const int aSpawnId = gameLocal.spawnIds[na];

	StartClient();
	EXPECT_EQ(gameLocal.GetLocalClientNum(), 1);
	gameLocal.ClientReadSnapshot(capture[0]);
	ASSERT_NE(Box(na), nullptr);
	ASSERT_NE(Box(nb), nullptr);
	ASSERT_NE(Box(nc), nullptr);
	EXPECT_EQ(Box(na)->value, 11);
	EXPECT_EQ(Box(nb)->value, 22);
	EXPECT_EQ(gameLocal.spawnIds[na], aSpawnId);
	// the player's slot fills with its entity object, after its state object went by
	ASSERT_NE(NetPlayer(1), nullptr);
	EXPECT_EQ(NetPlayer(1)->armor, 0);
	EXPECT_EQ(NetPlayer(1)->modelFrees, 1);
	// The flags are masked and compared with the full set, so all three must be on. A plain
	// non-zero test would pass with one of them.
	EXPECT_EQ(Box(na)->thinkFlags & (TF_THINK | TF_ANIMATE | TF_PHYSICS), TF_THINK | TF_ANIMATE | TF_PHYSICS);
	EXPECT_TRUE(Box(nc)->snapshotNode.InList());
	EXPECT_EQ(Box(na)->snapshotSize, static_cast<int>(ObjectBytes(capture[0], SNAPOBJ_ENTITIES + na).size()));

	// The serials tell an entity updated in place from one deleted and spawned again under the
	// same number, which its value alone could not show.
	const int aSerial = Box(na)->spawnSerial;
	const int bSerial = Box(nb)->spawnSerial;
	// The second capture simply has no object for c. Passing it through Delivered with the first
	// one as base turns that absence into an empty object, and it is the empty object that deletes
	// c on the client.
	gameLocal.ClientReadSnapshot(Delivered(capture[0], capture[1]));
	ASSERT_NE(Box(na), nullptr);
	EXPECT_EQ(Box(na)->spawnSerial, aSerial) << "updated in place";
	EXPECT_EQ(Box(na)->value, 12);
	ASSERT_NE(Box(nb), nullptr);
	EXPECT_NE(Box(nb)->spawnSerial, bSerial) << "respawned";
	EXPECT_EQ(Box(nb)->value, 23);
	EXPECT_EQ(gameLocal.spawnIds[nb], b2SpawnId);
	EXPECT_EQ(Box(nc), nullptr) << "an empty object deletes";
	// The player existed before this snapshot was read, so its state object now finds someone to
	// apply to: armor goes from 0 to 4 and skips the 3 of the first capture.
	EXPECT_EQ(NetPlayer(1)->armor, 4);
	EXPECT_EQ(NetPlayer(1)->modelFrees, 1) << "the same player stays";

	// stale: hidden, not deleted, then shown again by the next fresh object
	kuSnapShot stale = capture[2];
	// Staleness is set by hand on a copy. The object still holds the value 13, so the 12 expected
	// below proves that a stale object's contents are passed over.
	stale.GetObjectStateByIndex(stale.FindObjectIndexByID(SNAPOBJ_ENTITIES + na)).stale = true;
	gameLocal.ClientReadSnapshot(stale);
	ASSERT_NE(Box(na), nullptr);
	EXPECT_EQ(Box(na)->spawnSerial, aSerial) << "hidden, not deleted";
	EXPECT_TRUE(Box(na)->snapshotStale);
	EXPECT_FALSE(Box(na)->snapshotNode.InList());
	EXPECT_EQ(Box(na)->modelFrees, 1);
	EXPECT_EQ(Box(na)->value, 12) << "a stale object is not read";
	// The last capture is read as written, with a fresh object for a and none for c. That takes a
	// from 12 straight to 14 and leaves c's slot empty.
	gameLocal.ClientReadSnapshot(capture[3]);
	EXPECT_FALSE(Box(na)->snapshotStale);
	EXPECT_EQ(Box(na)->value, 14);
	EXPECT_EQ(Box(nc), nullptr) << "an empty slot stays empty";
}

TEST_F(SnapshotTest, AnEntityTheHostHidesIsHiddenOnTheClientAndShownAgain) {
	StartHost();
	kuDict args;
	args.Set("classname", "net_panel");
	args.Set("hide", "0");  // activation toggles it
	kuEntity* panel = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &panel));
	const int n = panel->entityNumber;
	// hidden, shown, hidden: each state as the host writes it
	std::vector<kuSnapShot> capture(3);
	for (kuSnapShot& ss : capture) {
		// The panel starts visible and each activation toggles it, so the three captures hold
		// hidden, shown, hidden. The null activator is cast because the event's arguments are
		// passed without type conversion.
		panel->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
		gameLocal.ServerWriteSnapshot(ss);
	}
	ASSERT_TRUE(panel->IsHidden());

	// through the session's coding to peer 0: the host sends every object to every peer, none goes stale
	StartClient();
	// Here base is what the sender believes the peer holds, and received is what the peer has
	// built up from the deltas. Both start empty and must advance together.
	kuSnapShot base;
	kuSnapShot received;
	for (int i = 0; i < 3; i++) {
		const bool hidden = i != 1;
		kuSnapShot& next = capture[i];
		kuFile_Memory delta("delta");
		ASSERT_TRUE(next.WriteDelta(base, 1, &delta, 1 << 16));
		kuFile_Memory in("delta", static_cast<const char*>(delta.GetDataPtr()), delta.Length());
		ASSERT_TRUE(received.ReadDelta(&in, 0)) << hidden;
		// The base moves on only after the delta has been read. A delta made against a state the
		// receiver does not hold would be decoded wrongly.
		base = next;
		const int index = received.FindObjectIndexByID(SNAPOBJ_ENTITIES + n);
		ASSERT_GE(index, 0);
		EXPECT_FALSE(received.ObjectIsStaleByIndex(index));
		gameLocal.ClientReadSnapshot(received);
		kuEntity* mine = gameLocal.entities[n];
		ASSERT_NE(mine, nullptr);
		ASSERT_TRUE(mine->IsType(kuStaticEntity::Type));
		// There are two ways to be out of sight: hidden by the entity's own state, or stale. The
		// checks below show that this is the first kind, since the entity stays fresh and in the
		// snapshot list while hidden.
		EXPECT_EQ(mine->IsHidden(), hidden) << "by its snapshot state";
		EXPECT_FALSE(mine->snapshotStale);
		EXPECT_TRUE(mine->snapshotNode.InList());
	}
}

TEST_F(SnapshotTest, PlayerObjectsNeedAConnectedLobbyUser) {
	StartHost();
	NetPlayer(0)->armor = 50;
	kuSnapShot ss;
	gameLocal.ServerWriteSnapshot(ss);
	// The variant is a copy with slot 0's state object removed. The client frame object stays in
	// it, which is why the third case still expects the client time to change.
	kuSnapShot noState = ss;
	noState.FreeObjectState(noState.FindObjectIndexByID(SNAPOBJ_PLAYER_STATE + 0));

	struct case_t {
		const char* what;
		bool connected;
		bool withState;
		int armor;
	};
	const case_t cases[] = {
	    {"connected", true, true, 50},
	    {"not connected", false, true, 0},
	    {"no player-state object", true, false, 0},
	};
	for (const case_t& c : cases) {
		StartClient();
		net.lobby.users[0].connected = c.connected;
		// The -5 is a marker. The host wrote 0 for this slot, so 0 afterwards means the client
		// frame object was applied and -5 means it was ignored.
		gameLocal.usercmdClientTime[0] = -5;
		// the first snapshot brings the player, the second its state
		gameLocal.ClientReadSnapshot(c.withState ? ss : noState);
		gameLocal.ClientReadSnapshot(c.withState ? ss : noState);
		// The player appears in all three cases: its entity object does not depend on the lobby
		// user, while its state and client frame objects do.
		ASSERT_NE(NetPlayer(0), nullptr) << c.what;
		EXPECT_EQ(NetPlayer(0)->armor, c.armor) << c.what;
		EXPECT_EQ(gameLocal.usercmdClientTime[0], c.connected ? 0 : -5) << c.what;
		// The lobby belongs to the fixture and is shared by the rounds, so the change is undone
		// before the next case starts.
		net.lobby.users[0].connected = true;
	}
}

TEST_F(SnapshotTest, APlayerWithoutStateOfItsOwnSendsNoPlayerStateObject) {
	StartHost();
	NetPlayer(1)->stateless = true;
	kuSnapShot ss;
	gameLocal.ServerWriteSnapshot(ss);
	EXPECT_NE(ss.FindObjectByID(SNAPOBJ_PLAYER_STATE + 0), nullptr);
	EXPECT_EQ(ss.FindObjectByID(SNAPOBJ_PLAYER_STATE + 1), nullptr);
	EXPECT_NE(ss.FindObjectByID(SNAPOBJ_LAST_CLIENT_FRAME + 1), nullptr) << "its client frame still travels";
	// the delta to a peer writes without refusing an empty object
	testCommon.Clear();
	kuSnapShot none;
	kuFile_Memory delta("delta");
	EXPECT_TRUE(ss.WriteDelta(none, 0, &delta, 8192));
	// Indexing the first warning is fine here: gtest evaluates the streamed message only when the
	// check fails, and then the list is not empty.
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
}

TEST_F(SnapshotTest, AStaleMapEntityOnlyWarnsUnlessDynamic) {
	cvarSystem->SetCVarBool("developer", true);
	StartHost();
	kuEntity* t1 = gameLocal.FindEntity("t1");
	ASSERT_NE(t1, nullptr);
	const int n = t1->entityNumber;
	kuSnapShot ss;
	gameLocal.ServerWriteSnapshot(ss);
	ss.GetObjectStateByIndex(ss.FindObjectIndexByID(SNAPOBJ_ENTITIES + n)).stale = true;

	for (bool dynamic : {false, true}) {
		StartClient();
		// The client has t1 before it reads any snapshot, because it loads the map itself. That is
		// why a stale object must not remove it.
		kuEntity* mine = gameLocal.entities[n];
		ASSERT_NE(mine, nullptr);
		// The key is set on the client's copy before the snapshot is read. Without net_dynamic the
		// entity is left fresh and a warning is recorded; with it the entity goes stale quietly.
		mine->spawnArgs.SetBool("net_dynamic", dynamic);
		// The recorded warnings are static and outlive a round, so the first round's warning would
		// otherwise be counted in the second.
		kuBoxGame::roles.Clear();
		gameLocal.ClientReadSnapshot(ss);
		EXPECT_EQ(gameLocal.entities[n], mine) << "kept in place";
		EXPECT_EQ(mine->snapshotStale, dynamic);
		const bool warned =
		    !kuBoxGame::roles.dwarnings.empty() && kuBoxGame::roles.dwarnings[0].find("is stale") != std::string::npos;
		EXPECT_EQ(warned, !dynamic);
	}
	cvarSystem->SetCVarBool("developer", false);
}

TEST_F(SnapshotTest, APredictedEntityKeepsItsPlaceOverTheHostsCopy) {
	StartHost();
	kuNetBox* rocket = Spawn("net_box", "value=1");
	rocket->predictionKey = 0x10000005;
	const int n = rocket->entityNumber;
	kuSnapShot ss;
	gameLocal.ServerWriteSnapshot(ss);

	StartClient();
	// The decimal number is 0x10000005, the key given to the host's rocket: 268435456 is 1 << 28,
	// plus 5. Matching keys are what tie the two entities together.
	kuNetBox* predicted = Spawn("net_local", "predictionKey=268435461");
	predicted->BecomeActive(TF_THINK);
	ASSERT_GE(predicted->entityNumber, ENTITYNUM_FIRST_NON_REPLICATED);
	EXPECT_EQ(gameLocal.FindPredictedEntity(0x10000005, kuNetBox::Type), predicted);
	EXPECT_EQ(gameLocal.FindPredictedEntity(0x10000006, kuNetBox::Type), nullptr);
	gameLocal.ClientReadSnapshot(ss);
	EXPECT_EQ(gameLocal.entities[n], nullptr) << "the host's copy waits while the predicted one lives";

	kuBoxGame::roles.Clear();
	// A lookup with the right key but another type still returns the predicted entity. The
	// mismatch is reported as a warning, not treated as a miss.
	EXPECT_EQ(gameLocal.FindPredictedEntity(0x10000005, kuWeapon::Type), predicted);
	ASSERT_EQ(kuBoxGame::roles.warnings.size(), 1u);
	EXPECT_NE(kuBoxGame::roles.warnings[0].find("Mismatched presentable type. Predicted: kuNetBox Actual: kuWeapon"),
	          std::string::npos);

	// Once the predicted entity is gone, the same snapshot read again creates the host's copy, so
	// the earlier refusal left nothing behind that blocks it.
	delete predicted;
	gameLocal.ClientReadSnapshot(ss);
	ASSERT_NE(Box(n), nullptr);
	EXPECT_EQ(Box(n)->predictionKey, -1) << "the key is the host's entity's own, not read into the client's";
}

// A key is a count in the low bits with the peer number shifted up by 28, so equal counts from
// different peers stay distinct. Host and client take both parts from different places, and a
// given count other than -1 replaces the counter.
TEST_F(SnapshotTest, PredictionKeysJoinTheCountAndThePeer) {
	StartHost();
	kuPlayer* p1 = NetPlayer(1);
	p1->usercmd.fireCount = 9;
	p1->projectileLaunches = 4;
	net.lobby.users[1].peer = 3;
	net.lobby.peerIndexOnHost = 5;
	struct case_t {
		bool server;
		int given;
		int key;
	};
	// Worked through: the host gets 0x30000009 from fireCount 9 and the user's peer 3, the client
	// 0x50000004 from projectileLaunches 4 and its index 5 on the host.
	const case_t cases[] = {
	    {true, -1, 9 | (3 << 28)},
	    {true, 77, 77 | (3 << 28)},
	    {false, -1, 4 | (5 << 28)},
	    {false, 12, 12 | (5 << 28)},
	};
	for (const case_t& c : cases) {
		kuBoxGame::roles.server = c.server;
		EXPECT_EQ(gameLocal.GeneratePredictionKey(nullptr, p1, c.given), c.key) << c.server << " " << c.given;
	}
}

TEST_F(SnapshotTest, BadObjectsAreRefusedOrIgnored) {
	StartHost();
	kuSnapShot good;
	gameLocal.ServerWriteSnapshot(good);
	// The width and the count are taken while the host runs, after it has written a snapshot. The
	// count is also the first invalid index, and the signed width has room for it, so it arrives
	// unchanged.
	const int defBits = gameLocal.entityDefBits;
	const int numDefs = declManager->GetNumDecls(DECL_ENTITYDEF);
	// The first unused type number must fit the field. Otherwise it would be cut to a smaller
	// number and could name a real type, and the unknown type case would test nothing.
	ASSERT_LT(kuClass::GetNumTypes(), 1 << kuClass::GetTypeNumBits());

	struct case_t {
		const char* what;
		int id;
		int typeNum;
		int defNumber;
		bool cut;
		const char* error;  // null: ignored
	};
	const case_t cases[] = {
	    {"unknown type", SNAPOBJ_ENTITIES + 100, kuClass::GetNumTypes(), -1, false, "Unknown type number"},
	    {"not an entity class", SNAPOBJ_ENTITIES + 100, kuPhysics_Static::Type.typeNum, -1, false,
	     "Unknown type number"},
	    {"definition past ours", SNAPOBJ_ENTITIES + 100, kuNetBox::Type.typeNum, numDefs, false,
	     "entityDefs instead of"},
	    {"header cut", SNAPOBJ_ENTITIES + 100, kuNetBox::Type.typeNum, -1, true, "ends inside its header"},
	    {"the none entity", SNAPOBJ_ENTITIES + ENTITYNUM_NONE, kuNetBox::Type.typeNum, -1, false, nullptr},
	    {"the world", SNAPOBJ_ENTITIES + ENTITYNUM_WORLD, kuNetBox::Type.typeNum, -1, false, nullptr},
	    {"a client-local number", SNAPOBJ_ENTITIES + 3900, kuNetBox::Type.typeNum, -1, false, nullptr},
	    {"past every object", SNAPOBJ_LAST_CLIENT_FRAME + 8, kuNetBox::Type.typeNum, -1, false, nullptr},
	};
	StartClient();
	kuEntity* world = gameLocal.entities[ENTITYNUM_WORLD];
	for (const case_t& c : cases) {
		Message m;
		m.msg.WriteBits(77, 20);
		m.msg.WriteBits(c.typeNum, kuClass::GetTypeNumBits());
		// The cut case stops after the spawn identifier and the type, leaving out the definition
		// and the key.
		if (!c.cut) {
			m.msg.WriteBits(c.defNumber, defBits);
			m.msg.WriteBits(-1, 32);
		}
		kuSnapShot ss;
		ss.S_AddObject(c.id, ~0u, reinterpret_cast<const char*>(m.buffer), m.msg.GetSize(), "");
		if (c.error != nullptr) {
			try {
				gameLocal.ClientReadSnapshot(ss);
				// Reached only if the read did not throw. Without it a bad object that is silently
				// accepted would pass the test.
				ADD_FAILURE() << c.what;
			} catch (const kuException& e) {
				EXPECT_NE(std::string(e.GetError()).find(c.error), std::string::npos) << c.what << ": " << e.GetError();
			}
		} else {
			gameLocal.ClientReadSnapshot(ss);
			// For ignored objects both slots are checked after each case: the world must be the
			// same entity as before, and nothing may appear at the client-local number.
			EXPECT_EQ(gameLocal.entities[ENTITYNUM_WORLD], world) << c.what;
			EXPECT_EQ(gameLocal.entities[3900], nullptr) << c.what;
		}
	}
}

TEST_F(SnapshotTest, EmptiedObjectsOtherThanEntitiesAreSkipped) {
	StartHost();
	kuSnapShot ss;
	gameLocal.ServerWriteSnapshot(ss);
	StartClient();
	gameLocal.ClientReadSnapshot(ss);
	// Set after the full snapshot was read, so finding 3.0 again shows that the empty object did
	// not write over it. For an entity an empty object means deletion; for these ids it must mean
	// nothing.
	gameLocal.globalShaderParms[0] = 3.0f;
	kuSnapShot emptied;
	// The casts give the braced list one element type, which its deduction requires. Adding 1 to
	// an enumerator already yields an int.
	for (int id : {static_cast<int>(SNAPOBJ_GAME_STATE), static_cast<int>(SNAPOBJ_SHADER_PARMS),
	               static_cast<int>(SNAPOBJ_PORTALS), static_cast<int>(SNAPOBJ_PLAYER_STATE), SNAPOBJ_PLAYER_STATE + 1,
	               static_cast<int>(SNAPOBJ_LAST_CLIENT_FRAME)}) {
		emptied.S_AddObject(id, ~0u, nullptr, 0, "");
	}
	gameLocal.ClientReadSnapshot(emptied);
	EXPECT_EQ(gameLocal.globalShaderParms[0], 3.0f);
	EXPECT_NE(NetPlayer(1), nullptr);
	EXPECT_EQ(gameLocal.clientLobbyUsers[1], lobbyUserID_t(2, 2));
}

TEST_F(SnapshotTest, PortalStatesStopAtTheWorldsPortalsAndTheBitsSent) {
	// Two added rooms and two doors, at x 512 and 1024, give the world exactly two portals,
	// numbered from 1.
	room.AddRoom(kuVec3(512, -512, -512), kuVec3(1024, 512, 512));
	room.AddRoom(kuVec3(1024, -512, -512), kuVec3(1536, 512, 512));
	room.AddDoor(0, 1, 0, 512, kuVec3(0, -64, -64), kuVec3(0, 64, 64));
	room.AddDoor(1, 2, 0, 1024, kuVec3(0, -64, -64), kuVec3(0, 64, 64));
	StartClient();
	struct case_t {
		const char* what;
		int count;
		std::vector<int> states;  // sent after the count
		std::vector<int> expected;
	};
	// The cases run in order on one client, and portal states carry over. The last two apply
	// nothing, so they expect the 1 and 2 left by the second. The 7s are states that must not show
	// up.
	const case_t cases[] = {
	    {"both", 2, {3, 5}, {3, 5}},
	    {"count past the world", 1000, {1, 2, 7, 7}, {1, 2}},
	    {"no bits for the states", 2, {}, {1, 2}},
	    {"negative count", -4, {7, 7}, {1, 2}},
	};
	for (const case_t& c : cases) {
		Message m;
		m.msg.WriteLong(c.count);
		for (int s : c.states) {
			m.msg.WriteBits(s, NUM_RENDER_PORTAL_BITS);
		}
		kuSnapShot ss;
		ss.S_AddObject(SNAPOBJ_PORTALS, ~0u, reinterpret_cast<const char*>(m.buffer), m.msg.GetSize(), "");
		gameLocal.ClientReadSnapshot(ss);
		EXPECT_EQ(room.GetPortalState(1), c.expected[0]) << c.what;
		EXPECT_EQ(room.GetPortalState(2), c.expected[1]) << c.what;
	}
}

TEST_F(SnapshotTest, WritingAgainAllocatesNothingPerObject) {
	StartHost();
	for (int i = 0; i < 50; i++) {
		Spawn("net_box", "value=" + std::to_string(i));
	}
	kuSnapShot ss;
	gameLocal.ServerWriteSnapshot(ss);
	// the second write fills the same records and buffers: the first allocation, were there one, fails
	Mem_TestFailAllocation(1);
	gameLocal.ServerWriteSnapshot(ss);
	// The outcome is read and the failure disarmed before any check runs, so that no later
	// allocation can be the one that fails.
	const bool failed = Mem_TestAllocationFailed();
	Mem_TestFailAllocation(0);
	EXPECT_FALSE(failed);
	// Three fixed objects, a state and a client frame for each of the two players, and one object
	// per spawned entity, none of which is client-local here.
	EXPECT_EQ(ss.NumObjects(), 3 + 2 * 2 + gameLocal.spawnedEntities.Num());
}

TEST_F(SnapshotTest, AClientSurvivesAllocationFailuresWhileApplyingACapture) {
	StartHost();
	for (int i = 0; i < 4; i++) {
		Spawn("net_box", "value=" + std::to_string(40 + i));
	}
	kuSnapShot capture;
	gameLocal.ServerWriteSnapshot(capture);
	StartClient();
	const int runs = kuTestSweepAllocationFailures([&] {
		// Each run must start from the same point, but a failed run can leave some entities
		// behind. Players and boxes are deleted; map entities stay, since the client made them
		// when it loaded the map.
		for (int n = 0; n < ENTITYNUM_FIRST_NON_REPLICATED; n++) {
			if (gameLocal.entities[n] != nullptr &&
			    (n < MAX_CLIENTS || gameLocal.entities[n]->IsType(kuNetBox::Type))) {
				delete gameLocal.entities[n];
			}
		}
		gameLocal.ClientReadSnapshot(capture);
		int values = 0;
		for (int n = MAX_CLIENTS; n < ENTITYNUM_FIRST_NON_REPLICATED; n++) {
			if (gameLocal.entities[n] != nullptr && gameLocal.entities[n]->IsType(kuNetBox::Type)) {
				values += Box(n)->value;
			}
		}
		// The sum, 166, covers all four boxes at once: one that is missing or whose value was not
		// read changes it.
		return values == 40 + 41 + 42 + 43 && NetPlayer(0) != nullptr && NetPlayer(1) != nullptr;
	});
	// More than one run means at least one attempt was repeated, so the sweep did meet a failure.
	EXPECT_GT(runs, 1);
}

class ClientTickTest : public NetGameTest {};

TEST_F(ClientTickTest, TicksReachTheirTimeOnceAndMarkLag) {
	StartHost();
	kuSnapShot ss;
	gameLocal.ServerWriteSnapshot(ss);
	StartClient();
	gameLocal.ClientReadSnapshot(ss);
	kuNetBox* other = Spawn("net_local");
	other->BecomeActive(TF_THINK);
	ASSERT_NE(gameLocal.GetLocalPlayer(), nullptr);

	// The first tick takes the frame number from 0 to 1 and the time to 16.
	gameLocal.ClientRunFrame(cmds, false, ret);
	EXPECT_EQ(gameLocal.time, 16);
	EXPECT_EQ(gameLocal.realClientTime, 16);
	EXPECT_TRUE(gameLocal.newFrame);
	EXPECT_EQ(other->clientThinks, 1);
	EXPECT_NE(other->thinkFlags & TF_ANIMATE, 0);

	// a tick replayed after a rewind of the frame number is not new
	gameLocal.frameNumber = 0;
	// From frame 0 the tick arrives at 16 again. The furthest time reached is already 16, so it
	// stays put and the frame does not count as new.
	gameLocal.ClientRunFrame(cmds, false, ret);
	EXPECT_EQ(gameLocal.realClientTime, 16);
	EXPECT_FALSE(gameLocal.newFrame);
	EXPECT_EQ(gameLocal.fastTimeGroup.realClientTime, 16);

	struct case_t {
		int sinceLastPacket;
		bool lagged;
	};
	// The limit is inclusive: 4999 ms without a packet is not yet lag, 5000 is.
	const case_t cases[] = {{0, false}, {4999, false}, {5000, true}, {20000, true}};
	for (const case_t& c : cases) {
		net.lobby.timeSinceLastPacket = c.sinceLastPacket;
		gameLocal.ClientRunFrame(cmds, false, ret);
		EXPECT_EQ(gameLocal.GetLocalPlayer()->isLagged, c.lagged) << c.sinceLastPacket;
	}
}

TEST_F(ClientTickTest, WithoutALocalPlayerOnlyEventsRun) {
	// No snapshot is read, so the local player's slot stays empty. The frame number still
	// advances, but the entity does not think and the 99 in the result survives.
	StartClient();
	kuNetBox* other = Spawn("net_local");
	other->BecomeActive(TF_THINK);
	ret.vibrationLow = 99;
	gameLocal.ClientRunFrame(cmds, false, ret);
	EXPECT_EQ(other->clientThinks, 0);
	EXPECT_EQ(ret.vibrationLow, 99) << "the result is left as it was";
	EXPECT_EQ(gameLocal.frameNumber, 1);
}

class PlayerSyncTest : public NetGameTest {};

TEST_F(PlayerSyncTest, LobbyUsersTakeFreeSlotsInOrder) {
	StartHost();
	EXPECT_EQ(gameLocal.clientLobbyUsers[0], lobbyUserID_t(1, 2));
	EXPECT_EQ(gameLocal.clientLobbyUsers[1], lobbyUserID_t(2, 2));
	for (localUserHandle_t h = 3; h <= 9; h++) {
		net.lobby.AddUser(h, "u" + std::to_string(h), static_cast<int>(h));
	}
	net.lobby.users[2].loaded = false;  // handle 3 has not loaded: waits
	net.lobby.AddUser(0, "no handle", 1);
	// Old scores are planted in the free slots so that the 0 expected after the tick must come
	// from a reset.
	for (int c = 2; c < MAX_CLIENTS; c++) {
		gameLocal.mpGame.playerState[c].fragCount = 9;
	}
	net.lobby.sent.clear();
	Tick();
	// slots 2..7 take handles 4..9; handle 3 waits for its load
	for (int c = 2; c < MAX_CLIENTS; c++) {
		ASSERT_NE(NetPlayer(c), nullptr) << c;
		// Six users with handles 4 to 9 fill the six free slots, hence the offset of 2: slot 2 has
		// handle 4, slot 7 has handle 9.
		EXPECT_EQ(gameLocal.clientLobbyUsers[c].localUserHandle, static_cast<localUserHandle_t>(c + 2)) << c;
	}
	for (int c = 2; c < MAX_CLIENTS; c++) {
		EXPECT_EQ(gameLocal.mpGame.playerState[c].fragCount, 0) << c << ": the rules start its scores afresh";
	}
	EXPECT_NE(kuBoxGame::roles.prints.find("client 2 connected.\n"), std::string::npos);
	// each remote joiner gets the synced variables, then the match's start state
	ASSERT_GE(net.lobby.sent.size(), 2u);
	EXPECT_EQ(net.lobby.sent[0].to, "user 4");
	EXPECT_EQ(net.lobby.sent[0].type, GAME_RELIABLE_MESSAGE_SYNCEDCVARS);
	EXPECT_EQ(net.lobby.sent[1].to, "user 4");
	EXPECT_EQ(net.lobby.sent[1].type, GAME_RELIABLE_MESSAGE_STARTSTATE);

	// user 5 leaves: its slot frees and the waiting user takes it once loaded
	net.lobby.users.erase(net.lobby.users.begin() + 4);
	net.lobby.users[2].loaded = true;
	Tick();
	bool told = false;
	for (const sent_t& s : net.lobby.sent) {
		told = told ||
		       (s.to == "all" && s.type == GAME_RELIABLE_MESSAGE_DB && s.bytes == std::vector<uint8_t>{17, 3, 255});
	}
	EXPECT_TRUE(told) << "the rules tell everyone who left";
	// A single tick both frees slot 3 and gives it to handle 3, so departures have to be handled
	// before free slots are handed out.
	EXPECT_EQ(gameLocal.clientLobbyUsers[3].localUserHandle, 3u);
	ASSERT_NE(NetPlayer(3), nullptr);
	EXPECT_FALSE(net.lobby.snapshotsEnabled.empty());
}

// On a client, players come from the host's entity objects. A new lobby user alone must create no
// entity and leave the slot's user at its default.
TEST_F(PlayerSyncTest, AClientBindsNobody) {
	StartClient();
	net.lobby.AddUser(7, "late", 2);
	Tick();
	EXPECT_EQ(gameLocal.entities[2], nullptr);
	EXPECT_EQ(gameLocal.clientLobbyUsers[2], lobbyUserID_t());
}

}  // namespace
