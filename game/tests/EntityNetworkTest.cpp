// The entity's snapshot fields (binding, colour) read back here and by the
// independent reader (tools/gamenet.py), and its events: who a host's event
// reaches, the sounds a host broadcasts and a client plays, late and bad
// start-sound events, and damage effects from the host
// that name joints or declarations we do not have.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/physics/tests/PythonTool.h"
#include "game/tests/support/NetGame.h"
#include "game/tests/support/RecordingManagers.h"
#include "sound/SoundShader.h"

namespace {

using namespace kuNet;

// Tests look these declarations up by name: net_beep through FindSound and the snd_beep key,
// net_anim as a classname, damage_net for its index. Rename one here and the strings further down
// must follow.
const char* const defs = R"(
sound net_beep { }
entityDef net_anim { "spawnclass" "kuAnimatedEntity" }
entityDef damage_net { "smoke_wound_metal" "blood_net" }
)";

// Registered while statics are initialised, so it is in place before the tests run and needs no
// main of its own. The pointer only gives the call something to initialise; googletest owns and
// deletes the environment.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuNet::Environment("def/netentity.def", defs));

using kuPythonTool::Shell;

// Records the sounds the network code starts and stops.
class kuSoundBox : public kuNetBox {
public:
	CLASS_PROTOTYPE(kuSoundBox);
	std::vector<std::string> sounds;
	bool passOn = false;  // also play them as the entity does: a host's broadcasts go out
	// Logs before deciding whether to pass on, so the log is the same either way: channel 2 with
	// broadcast set gives "start net_beep@2 to all", a null shader "start none@2". With passOn off
	// it reports success but leaves length unwritten.
	bool StartSoundShader(const kuSoundShader* shader, int channel, int flags, bool broadcast, int* length) override {
		sounds.push_back(std::string("start ") + (shader != nullptr ? shader->GetName() : "none") + "@" +
		                 std::to_string(channel) + (broadcast ? " to all" : ""));
		return passOn ? kuNetBox::StartSoundShader(shader, channel, flags, broadcast, length) : true;
	}
	void StopSound(int channel, bool broadcast) override {
		sounds.push_back("stop @" + std::to_string(channel) + (broadcast ? " to all" : ""));
		if (passOn) {
			kuNetBox::StopSound(channel, broadcast);
		}
	}
};

}  // namespace

// Stands between the two unnamed namespaces, at global scope, where kuSoundBox can still be named
// directly. The tests spawn by the resulting Type and check it on the client with IsType.
CLASS_DECLARATION(kuNetBox, kuSoundBox)
END_CLASS

namespace {

class EntityNetworkTest : public NetGameTest {
protected:
	// The 24 bits the entity writes for its binding.
	static int BindBits(const kuEntity* ent) {
		Message m;
		ent->WriteBindToSnapshot(m.msg);
		EXPECT_EQ(m.msg.GetSize(), 3);
		return const_cast<kuBitMsg&>(m.Read()).ReadBits(24);
	}
	static std::string BindHex(int bits) {
		// Lowest byte first, the order in which the message holds the field: 4095 is 0x000fff and
		// becomes "ff0f00".
		return Hex({static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16)});
	}
	// Feeds the reader a raw field, so a test can also send bindings that no writer here produced,
	// such as one to an empty slot.
	static void ReadBind(kuEntity* ent, int bits) {
		Message m;
		m.msg.WriteBits(bits, 24);
		ent->ReadBindFromSnapshot(m.Read());
	}
	// An event message as it arrives at a client: the entity's own data after the header.
	static bool Receive(kuEntity* ent, int event, int time, const std::vector<std::pair<int, int>>& fields) {
		Message m;
		for (const auto& f : fields) {
			m.msg.WriteBits(f.first, f.second);
		}
		return ent->ClientReceiveEvent(event, time, m.Read());
	}
};

TEST_F(EntityNetworkTest, BindingsTravelIn24BitsAndComeBackAsSent) {
	StartHost();
	kuNetBox* master = Spawn("net_box");
	kuNetBox* other = Spawn("net_box");
	kuNetBox* rider = Spawn("net_box");
	const int m = master->entityNumber;
	struct Case {
		const char* name;
		int kind;  // -1 unbound, 0 origin, 1 joint, 2 body
		int number;
		bool orientated;
		int bits;
	};
	// Bits 0-11 hold the master's entity number (4095 for none), bit 12 the orientated flag, bits
	// 13-14 the kind and bits 15-23 the joint or body number. Shifts bind tighter than |, so joint
	// 37 is m + 8192 + 1212416. Body 600 does not fit in nine bits and travels as 600 & 511 = 88.
	const Case cases[] = {
	    {"unbound", -1, 0, false, 4095},
	    {"origin", 0, 0, false, m},
	    {"origin orientated", 0, 0, true, m | 1 << 12},
	    {"joint 37", 1, 37, false, m | 1 << 13 | 37 << 15},
	    {"body 3 orientated", 2, 3, true, m | 1 << 12 | 2 << 13 | 3 << 15},
	    {"joint 511", 1, 511, false, m | 1 << 13 | 511 << 15},
	    {"body 600 keeps its low 9 bits", 2, 600, false, m | 2 << 13 | (600 & 511) << 15},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// Clears what the previous case left, and is the whole setup for the unbound case, whose
		// kind of -1 matches no branch below.
		rider->Unbind();
		if (c.kind == 0) {
			rider->Bind(master, c.orientated);
		} else if (c.kind == 1) {
			rider->BindToJoint(master, c.number, c.orientated);
		} else if (c.kind == 2) {
			rider->BindToBody(master, c.number, c.orientated);
		}
		const int bits = BindBits(rider);
		EXPECT_EQ(bits, c.bits);

		// another entity takes the same binding from the field
		ReadBind(other, bits);
		// Unlike rider, other is never unbound between cases, so each field must also replace the
		// binding that the one before it left.
		EXPECT_EQ(other->GetBindMaster(), c.kind < 0 ? nullptr : master);
		EXPECT_EQ(BindBits(other), c.bits);

		const std::string decoded = Shell("/usr/bin/python3 tools/gamenet.py bind " + BindHex(bits));
		// Indexed by kind + 1, so that -1 lands on "none".
		const char* kinds[] = {"none", "origin", "joint", "body"};
		// The reader prints its keys in alphabetical order, and the comparison is on the exact
		// text, including the newline. The number is 0 for unbound and origin bindings, which
		// carry none.
		EXPECT_EQ(decoded, std::string("{\"kind\": \"") + kinds[c.kind + 1] +
		                       "\", \"master\": " + std::to_string(c.kind < 0 ? 4095 : m) +
		                       ", \"number\": " + std::to_string(c.kind > 0 ? (c.number & 511) : 0) +
		                       ", \"orientated\": " + (c.orientated ? "true" : "false") + "}\n");
	}
}

TEST_F(EntityNetworkTest, ABindingToItselfToItsOwnRiderOrToAnEntityTheClientLacksIsIgnored) {
	StartHost();
	kuNetBox* a = Spawn("net_box");
	kuNetBox* b = Spawn("net_box");
	kuNetBox* c = Spawn("net_box");
	// Builds the chain c on b on a. A bare entity number read as a field has kind 0 and no
	// orientated bit, so the reads below ask for plain origin bindings.
	b->Bind(a, false);
	c->Bind(b, false);

	// a on itself
	ReadBind(a, a->entityNumber);
	EXPECT_FALSE(a->IsBound());
	// a on c, which rides b on a: a loop
	ReadBind(a, c->entityNumber);
	EXPECT_FALSE(a->IsBound());
	EXPECT_EQ(c->GetBindMaster(), b);
	EXPECT_EQ(b->GetBindMaster(), a);
	// a slot the client has no entity in
	ReadBind(a, 900);
	EXPECT_FALSE(a->IsBound());
	// the teams still walk to their end
	int members = 0;
	// The limit of 10 ends the walk if a bad binding ever closes the team into a ring; the count
	// then fails instead of the test hanging.
	for (kuEntity* ent = a->GetTeamMaster(); ent != nullptr && members < 10; ent = ent->GetNextTeamEntity()) {
		members++;
	}
	EXPECT_EQ(members, 3);
	// and the unbinding field frees a rider
	ReadBind(c, 4095);
	EXPECT_FALSE(c->IsBound());
}

TEST_F(EntityNetworkTest, ColourTravelsAsFourBytesRedFirst) {
	StartHost();
	kuNetBox* box = Spawn("net_box");
	box->SetColor(kuVec4(1.0f, 0.5f, 0.0f, 1.0f));
	Message m;
	box->WriteColorToSnapshot(m.msg);
	ASSERT_EQ(m.msg.GetSize(), 4);
	// 0.5 * 255 is 127.5 and is cut to 127 (7f), not rounded up. That is why the green read back
	// below is 127/255 and not 0.5.
	EXPECT_EQ(Hex({m.buffer[0], m.buffer[1], m.buffer[2], m.buffer[3]}), "ff7f00ff");

	kuNetBox* other = Spawn("net_box");
	other->ReadColorFromSnapshot(m.Read());
	kuVec4 color;
	other->GetColor(color);
	EXPECT_FLOAT_EQ(color.x, 1.0f);
	EXPECT_FLOAT_EQ(color.y, 127.0f / 255.0f);
	EXPECT_FLOAT_EQ(color.z, 0.0f);
	EXPECT_FLOAT_EQ(color.w, 1.0f);
}

// A GUI keeping its integer state and the named events it gets.
class StateGui : public kuRecording::Gui {
public:
	int networkState = 0;
	std::vector<std::string> events;
	// Keeps just networkState; a write to another name is dropped, and GetStateInt answers 0 for
	// it whatever default is passed.
	void SetStateInt(const char* name, const int value) override {
		if (std::string(name) == "networkState") {
			networkState = value;
		}
	}
	int GetStateInt(const char* name, const char*) const override {
		return std::string(name) == "networkState" ? networkState : 0;
	}
	void HandleNamedEvent(const char* name) override { events.push_back(name); }
};

TEST_F(EntityNetworkTest, TheGuiStateTravelsInEightBitsAndAChangeReachesTheGuiOnce) {
	StartHost();
	kuNetBox* box = Spawn("net_box");
	StateGui hostGui;
	hostGui.networkState = 300;  // only the low 8 bits travel
	box->renderEntity.guis[0] = &hostGui;
	Message m;
	box->WriteGUIToSnapshot(m.msg);
	ASSERT_EQ(m.msg.GetSize(), 1);
	EXPECT_EQ(m.buffer[0], 300 & 0xff);
	// Gives the case without a GUI, and also detaches hostGui, a local that must not stay
	// referenced by the entity after the test ends.
	box->renderEntity.guis[0] = nullptr;
	Message none;
	box->WriteGUIToSnapshot(none.msg);
	// Even without a GUI the byte is written, as 0, so a reader can take the field without knowing
	// whether the host had one.
	EXPECT_EQ(none.buffer[0], 0) << "no GUI";

	kuNetBox* other = Spawn("net_box");
	StateGui clientGui;
	other->renderEntity.guis[0] = &clientGui;
	other->ReadGUIFromSnapshot(m.Read());
	// The same state a second time: the GUI already holds 300 & 255 = 44, so no second event may
	// follow. The later read of 0 is a change and brings the count to two.
	other->ReadGUIFromSnapshot(m.Read());
	EXPECT_EQ(clientGui.networkState, 44);
	EXPECT_EQ(clientGui.events, std::vector<std::string>{"networkState"});
	other->ReadGUIFromSnapshot(none.Read());
	EXPECT_EQ(clientGui.networkState, 0);
	EXPECT_EQ(clientGui.events.size(), 2u);
	other->renderEntity.guis[0] = nullptr;
}

TEST_F(EntityNetworkTest, SnapshotArrivalsCountUpToTwo) {
	StartHost();
	kuNetBox* box = Spawn("net_box");
	EXPECT_EQ(box->newSnapshotState, 0);
	// The third arrival stays at 2: the counter saturates.
	const int expected[] = {1, 2, 2};
	for (int state : expected) {
		box->FlagNewSnapshot();
		EXPECT_EQ(box->newSnapshotState, state);
	}
	Message m;
	m.msg.WriteBits(7, 16);
	box->ReadFromSnapshot_Ex(m.Read());
	EXPECT_EQ(box->snapshotReadCount, 1);
	EXPECT_EQ(box->value, 7);
}

TEST_F(EntityNetworkTest, AHostsEventReachesEveryPeerButTheExcludedUsers) {
	StartHost();
	// Handle 3 sits on peer 2 on purpose. A mask that cleared the bit of the handle instead of the
	// peer would be 0xf7, not the expected 0xfb.
	net.lobby.AddUser(3, "third", 2);
	kuNetBox* box = Spawn("net_box");
	struct Case {
		lobbyUserID_t excluded;
		int mask;
	};
	const Case cases[] = {
	    {lobbyUserID_t(), 0xff},
	    {lobbyUserID_t(2, 2), 0xfe},  // peer 0
	    {lobbyUserID_t(3, 2), 0xfb},  // peer 2
	    {lobbyUserID_t(1, 2), 0xff},  // the host's own user has no peer
	};
	for (const Case& c : cases) {
		net.lobby.sent.clear();
		box->ServerSendEvent(kuEntity::EVENT_STOPSOUNDSHADER, nullptr, false, c.excluded);
		ASSERT_EQ(net.lobby.sent.size(), 1u);
		EXPECT_EQ(net.lobby.sent[0].mask, c.mask) << c.excluded.localUserHandle;
	}
}

TEST_F(EntityNetworkTest, AClientsEventGoesToTheHostAtTheServerTimeItKnows) {
	StartClient();
	kuNetBox* box = Spawn("net_box");
	gameLocal.newFrame = true;
	// A value unlike the game's own clock, so the 7777 decoded below shows which time the event
	// was stamped with.
	gameLocal.serverGameTime[1] = 7777;
	net.lobby.sent.clear();
	Message data;
	data.msg.WriteByte(3);
	box->ClientSendEvent(kuEntity::EVENT_STOPSOUNDSHADER, &data.msg);
	box->ServerSendEvent(kuEntity::EVENT_STOPSOUNDSHADER, &data.msg, false, -1);  // not the host: nothing
	ASSERT_EQ(net.lobby.sent.size(), 1u);
	EXPECT_EQ(net.lobby.sent[0].to, "host");
	EXPECT_EQ(net.lobby.sent[0].type, GAME_RELIABLE_MESSAGE_EVENT);
	const std::string decoded =
	    Shell("/usr/bin/python3 tools/gamenet.py entityevent " + Hex(net.lobby.sent[0].bytes) + " stopsound");
	// Size counts the payload alone, here the single channel byte, without the entity, event and
	// time in front of it.
	EXPECT_EQ(decoded, "{\"channel\": 3, \"entity\": " + std::to_string(box->entityNumber) +
	                       ", \"event\": 1, \"size\": 1, \"time\": 7777}\n");
	// a frame run again for prediction sends nothing
	gameLocal.newFrame = false;
	box->ClientSendEvent(kuEntity::EVENT_STOPSOUNDSHADER, &data.msg);
	EXPECT_EQ(net.lobby.sent.size(), 1u);
}

TEST_F(EntityNetworkTest, EventMessagesReadBackByTheIndependentReader) {
	StartHost();
	Tick(3);
	kuSoundBox* box = static_cast<kuSoundBox*>(gameLocal.SpawnEntityType(kuSoundBox::Type, nullptr));
	ASSERT_NE(box, nullptr);
	const kuSoundShader* beep = declManager->FindSound("net_beep", false);
	ASSERT_NE(beep, nullptr);
	net.lobby.sent.clear();
	Message data;
	// A 32-bit sound index and an 8-bit channel make the payload of 5 bytes expected below.
	data.msg.WriteBits(beep->Index(), 32);
	data.msg.WriteByte(2);
	box->ServerSendEvent(kuEntity::EVENT_STARTSOUNDSHADER, &data.msg, true, -1);
	ASSERT_EQ(net.lobby.sent.size(), 1u);
	const std::string decoded =
	    Shell("/usr/bin/python3 tools/gamenet.py entityevent " + Hex(net.lobby.sent[0].bytes) + " startsound");
	EXPECT_EQ(decoded, "{\"channel\": 2, \"entity\": " + std::to_string(box->entityNumber) +
	                       ", \"event\": 0, \"size\": 5, \"sound\": " + std::to_string(beep->Index()) +
	                       ", \"time\": " + std::to_string(gameLocal.time) + "}\n");
}

TEST_F(EntityNetworkTest, AHostsBroadcastSoundsReachEveryClientUnsavedAndPlayThere) {
	StartHost();
	Tick(3);
	kuSoundBox* box = static_cast<kuSoundBox*>(gameLocal.SpawnEntityType(kuSoundBox::Type, nullptr));
	ASSERT_NE(box, nullptr);
	// Without this the box would only log the calls, and nothing would reach the lobby.
	box->passOn = true;
	kuSnapShot ss;
	// Taken while still the host: the client half of the test reads it to get the same entity
	// under the same number.
	gameLocal.ServerWriteSnapshot(ss);
	const kuSoundShader* beep = declManager->FindSound("net_beep", false);
	ASSERT_NE(beep, nullptr);
	const std::string entity = std::to_string(box->entityNumber);
	const std::string time = std::to_string(gameLocal.time);
	struct case_t {
		const char* what;
		bool newFrame;
		std::function<void()> call;
		const char* decoded;  // by the independent reader; null: nothing goes out
		const char* kind;
	};
	const case_t cases[] = {
	    {"start", true, [&] { box->StartSoundShader(beep, 2, 0, true, nullptr); }, "startsound", "startsound"},
	    {"start by key", true,
	     [&] {
		     box->spawnArgs.Set("snd_beep", "net_beep");
		     box->StartSound("snd_beep", 5, 0, true, nullptr);
	     },
	     "startsound", "startsound"},
	    {"stop", true, [&] { box->StopSound(3, true); }, "stopsound", "stopsound"},
	    {"start not broadcast", true, [&] { box->StartSoundShader(beep, 2, 0, false, nullptr); }, nullptr, ""},
	    {"stop not broadcast", true, [&] { box->StopSound(3, false); }, nullptr, ""},
	    {"start in a frame run again", false, [&] { box->StartSoundShader(beep, 2, 0, true, nullptr); }, nullptr, ""},
	    {"stop in a frame run again", false, [&] { box->StopSound(3, true); }, nullptr, ""},
	};
	// One entry for each case that sends, in the order of those cases, since the loop picks by the
	// number of broadcasts so far. A new sending case needs its entry at the matching place.
	const std::vector<std::string> decoded = {
	    "{\"channel\": 2, \"entity\": " + entity +
	        ", \"event\": 0, \"size\": 5, \"sound\": " + std::to_string(beep->Index()) + ", \"time\": " + time + "}\n",
	    "{\"channel\": 5, \"entity\": " + entity +
	        ", \"event\": 0, \"size\": 5, \"sound\": " + std::to_string(beep->Index()) + ", \"time\": " + time + "}\n",
	    "{\"channel\": 3, \"entity\": " + entity + ", \"event\": 1, \"size\": 1, \"time\": " + time + "}\n",
	};
	std::vector<sent_t> broadcasts;
	for (const case_t& c : cases) {
		net.lobby.sent.clear();
		gameLocal.newFrame = c.newFrame;
		c.call();
		if (c.decoded == nullptr) {
			EXPECT_TRUE(net.lobby.sent.empty()) << c.what;
			continue;
		}
		ASSERT_EQ(net.lobby.sent.size(), 1u) << c.what;
		const sent_t& sent = net.lobby.sent[0];
		EXPECT_EQ(sent.type, GAME_RELIABLE_MESSAGE_EVENT) << c.what;
		EXPECT_EQ(sent.mask, 0xff) << c.what;
		EXPECT_EQ(Shell("/usr/bin/python3 tools/gamenet.py entityevent " + Hex(sent.bytes) + " " + c.kind),
		          decoded[broadcasts.size()])
		    << c.what;
		// Stored as a copy, because sent refers into the lobby's list, which the next case clears.
		broadcasts.push_back(sent);
	}
	gameLocal.newFrame = true;
	EXPECT_EQ(gameLocal.savedNetEvents.Start(), nullptr) << "a late joiner hears none of them";

	// a client with the host's entity plays what reaches it
	const int hostTime = gameLocal.time;
	const int number = box->entityNumber;
	StartClient();
	gameLocal.ClientReadSnapshot(ss);
	kuSoundBox* mine = static_cast<kuSoundBox*>(gameLocal.entities[number]);
	ASSERT_NE(mine, nullptr);
	ASSERT_TRUE(mine->IsType(kuSoundBox::Type));
	gameLocal.newFrame = true;
	for (const sent_t& sent : broadcasts) {
		Message m;
		m.msg.WriteData(sent.bytes.data(), static_cast<int>(sent.bytes.size()));
		gameLocal.ProcessReliableMessage(-1, sent.type, m.Read());
	}
	// The events carry the host's time, so the client's view of the server clock is brought there
	// before the queue is run.
	gameLocal.SetServerGameTimeMs(hostTime);
	gameLocal.ClientProcessEntityNetworkEventQueue();
	// No entry ends in " to all": the client plays the sounds locally and does not broadcast them
	// again.
	EXPECT_EQ(mine->sounds, (std::vector<std::string>{"start net_beep@2", "start net_beep@5", "stop @3"}));
}

TEST_F(EntityNetworkTest, StartSoundEventsOlderThanASecondAreDroppedAndBadIndexesIgnored) {
	StartClient();
	kuSoundBox* box = static_cast<kuSoundBox*>(gameLocal.SpawnEntityType(kuSoundBox::Type, nullptr));
	ASSERT_NE(box, nullptr);
	// Age is measured against this clock: 5000 - 4000 = 1000 ms is still played, 1001 ms is not.
	gameLocal.realClientTime = 5000;
	gameLocal.newFrame = true;
	const int beep = declManager->FindSound("net_beep", false)->Index();
	// One past the last valid index, the smallest one that must be refused.
	const int numSounds = declManager->GetNumDecls(DECL_SOUND);
	struct Case {
		int time;
		int index;
		const char* heard;
	};
	const Case cases[] = {
	    {4000, beep, "start net_beep@1"},  // 1000 ms old
	    {3999, beep, ""},                  // 1001 ms old
	    {5000, numSounds, ""},
	    {5000, -1, ""},
	};
	for (const Case& c : cases) {
		box->sounds.clear();
		// A dropped or bad event still counts as handled; only the log shows that nothing was
		// played.
		EXPECT_TRUE(Receive(box, kuEntity::EVENT_STARTSOUNDSHADER, c.time, {{c.index, 32}, {1, 8}}));
		EXPECT_EQ(box->sounds.empty() ? "" : box->sounds[0], c.heard) << c.time << " " << c.index;
	}
	box->sounds.clear();
	EXPECT_TRUE(Receive(box, kuEntity::EVENT_STOPSOUNDSHADER, 5000, {{4, 8}}));
	// An unknown event number is refused and must log nothing, so the single entry checked next is
	// the stop before it.
	EXPECT_FALSE(Receive(box, kuEntity::EVENT_MAXEVENTS, 5000, {}));
	ASSERT_EQ(box->sounds.size(), 1u);
	EXPECT_EQ(box->sounds[0], "stop @4");
	// an event cut short plays nothing
	box->sounds.clear();
	// Only the index is sent; the channel byte is missing.
	EXPECT_TRUE(Receive(box, kuEntity::EVENT_STARTSOUNDSHADER, 5000, {{beep, 32}}));
	EXPECT_TRUE(box->sounds.empty());
}

TEST_F(EntityNetworkTest, ADamageEffectNamingAJointOrDeclarationWeLackIsIgnored) {
	StartClient();
	kuDict args;
	args.Set("classname", "net_anim");
	kuEntity* ent = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
	kuAnimatedEntity* anim = static_cast<kuAnimatedEntity*>(ent);
	kuJointMat joints[2] = {};
	for (kuJointMat& j : joints) {
		// Elements 0, 5 and 10 are the diagonal of the 3x4 matrix, which makes each joint an
		// identity.
		j.mat[0] = j.mat[5] = j.mat[10] = 1.0f;
	}
	anim->GetRenderEntity()->jointCount = 2;
	anim->GetRenderEntity()->jointMats = joints;
	const int def = declManager->FindType(DECL_ENTITYDEF, "damage_net", false)->Index();
	const int numDefs = declManager->GetNumDecls(DECL_ENTITYDEF);
	const int numMaterials = declManager->GetNumDecls(DECL_MATERIAL);
	struct Case {
		int joint;
		int def;
		int material;
	};
	// Each row spoils one field and leaves the other two valid. With two joints, 2 is the first
	// index out of range, and 0x7fff is the largest a signed 16-bit field can carry.
	const Case cases[] = {
	    {2, def, 0}, {-1, def, 0}, {0x7fff, def, 0}, {0, numDefs, 0}, {0, -5, 0}, {0, def, numMaterials}, {0, def, -1},
	};
	for (const Case& c : cases) {
		const kuVec3 dir(0, 0, 1);
		const int packed = kuBitMsg::DirToBits(dir, 24);
		const bool handled = Receive(
		    anim, kuAnimatedEntity::EVENT_ADD_DAMAGE_EFFECT, 0,
		    {{c.joint, -16}, {0, 32}, {0, 32}, {0, 32}, {packed, 24}, {packed, 24}, {c.def, 32}, {c.material, 32}});
		EXPECT_TRUE(handled);
		EXPECT_EQ(anim->NumDamageEffects(), 0) << c.joint << " " << c.def << " " << c.material;
	}
	// in range, the wound bleeds
	const int packed = kuBitMsg::DirToBits(kuVec3(0, 0, 1), 24);
	// Joint 1 is the last valid one. This shows that the cases above failed on their bad field and
	// not on the shape of the message.
	EXPECT_TRUE(Receive(anim, kuAnimatedEntity::EVENT_ADD_DAMAGE_EFFECT, 0,
	                    {{1, -16}, {0, 32}, {0, 32}, {0, 32}, {packed, 24}, {packed, 24}, {def, 32}, {0, 32}}));
	EXPECT_EQ(anim->NumDamageEffects(), 1);
	// The joints array is a local, so the entity must let go of it before the test returns.
	anim->GetRenderEntity()->jointCount = 0;
	anim->GetRenderEntity()->jointMats = nullptr;
}

}  // namespace
