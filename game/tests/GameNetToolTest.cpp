// The game's network bytes against an independent reader and writer
// (tools/gamenet.py): what the host writes decodes field by field, and
// messages the tool writes by hand are applied by a client as the game's own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "game/tests/support/NetGame.h"

namespace {

using namespace kuNet;

// The initialiser registers the environment before main runs, so its set-up is in place ahead of
// the first test. googletest takes ownership of the object, so nothing here may delete it.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuNet::Environment);

// Two hex digits make one byte, and reading stops at the newline that ends the tool's output:
// "0aff\n" gives 10 and 255. A lone last digit is dropped.
std::vector<uint8_t> Unhex(const std::string& text) {
	std::vector<uint8_t> out;
	// Adding to i, rather than subtracting from the unsigned size, keeps empty text from wrapping
	// round to a huge bound.
	for (size_t i = 0; i + 1 < text.size() && text[i] != '\n'; i += 2) {
		out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
	}
	return out;
}

// The tool's output for its arguments (each passed in single quotes).
std::string Tool(const std::vector<std::string>& args) {
	const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
	// The script path is relative, so the tests must run from the directory that holds tools.
	std::string command = python + " tools/gamenet.py";
	for (const std::string& a : args) {
		// Single quotes carry the JSON's double quotes, braces and spaces through the shell
		// unchanged. An argument must therefore hold no single quote itself.
		command += " '" + a + "'";
	}
	std::string out;
	FILE* p = popen(command.c_str(), "r");
	EXPECT_NE(p, nullptr);
	char chunk[4096];
	// The pipe is read to its end before pclose, so the tool can finish writing however long its
	// output is.
	for (size_t n; (n = fread(chunk, 1, sizeof(chunk), p)) > 0;) {
		out.append(chunk, n);
	}
	// A non-zero exit status fails the test but does not stop it, and the caller still gets
	// whatever was printed.
	EXPECT_EQ(pclose(p), 0) << command << "\n" << out;
	return out;
}

// Fields are matched as plain substrings, so their order is free but the spacing after each colon
// must be the tool's own. A field may also be cut short to check only the start of a list.
void ExpectFields(const std::string& json, const std::vector<std::string>& fields) {
	for (const std::string& f : fields) {
		EXPECT_NE(json.find(f), std::string::npos) << f << " in " << json;
	}
}

class NetToolTest : public NetGameTest {};

TEST_F(NetToolTest, TheToolDecodesWhatTheHostWrites) {
	room.AddRoom(kuVec3(512, -512, -512), kuVec3(1024, 512, 512));
	room.AddDoor(0, 1, 0, 512, kuVec3(0, -64, -64), kuVec3(0, 64, 64));
	StartHost();
	// This state and the values set below must all be in place before the snapshot is written, as
	// each is looked for in the decoded output.
	room.SetPortalState(1, 5);
	NetPlayer(1)->armor = 77;
	gameLocal.usercmdClientTime[1] = -20;
	gameLocal.globalShaderParms[0] = 0.25f;
	kuNetBox* box = Spawn("net_box", "value=4660");
	box->predictionKey = 0x20000003;
	kuSnapShot ss;
	gameLocal.ServerWriteSnapshot(ss);

	// Both widths depend on the running game's types and declarations, so the tool has to be told
	// them.
	const std::string typeBits = std::to_string(kuClass::GetTypeNumBits());
	const std::string defBits = std::to_string(gameLocal.entityDefBits);
	const std::string entity =
	    Tool({"entity", Hex(ObjectBytes(ss, SNAPOBJ_ENTITIES + box->entityNumber)), typeBits, defBits});
	ExpectFields(entity, {"\"spawn_id\": " + std::to_string(gameLocal.spawnIds[box->entityNumber]),
	                      "\"type_num\": " + std::to_string(kuNetBox::Type.typeNum),
	                      "\"def_number\": " + std::to_string(box->entityDefNumber),
	                      "\"prediction_key\": " + std::to_string(0x20000003), "\"complete\": true"});
	// what is left after the header is the box's 16 bits of state and the last byte's padding
	const int headerBits = 20 + kuClass::GetTypeNumBits() - gameLocal.entityDefBits + 32;
	// The size is in whole bytes, so this count includes padding. The header sum subtracts
	// entityDefBits, which suits a width held as a negative number: with 8 type bits and -11, the
	// header is 20 + 8 + 11 + 32 = 71 bits. Adding 16 bits of state makes 87, stored as 88, so
	// state_bits would be 17 and the padding 1.
	const int total = static_cast<int>(ObjectBytes(ss, SNAPOBJ_ENTITIES + box->entityNumber).size()) * 8;
	ExpectFields(entity, {"\"state_bits\": " + std::to_string(total - headerBits)});
	EXPECT_LT(total - headerBits - 16, 8);

	ExpectFields(Tool({"portals", Hex(ObjectBytes(ss, SNAPOBJ_PORTALS))}), {"\"count\": 1", "\"states\": [5]"});
	// The list is left open on purpose, so only the first two parms are compared.
	ExpectFields(Tool({"shaderparms", Hex(ObjectBytes(ss, SNAPOBJ_SHADER_PARMS))}), {"\"parms\": [0.25, 0.0"});
	ExpectFields(Tool({"player", Hex(ObjectBytes(ss, SNAPOBJ_PLAYER_STATE + 1)), "armor:8"}),
	             {"\"armor\": 77", "\"complete\": true"});
	ExpectFields(Tool({"lastframe", Hex(ObjectBytes(ss, SNAPOBJ_LAST_CLIENT_FRAME + 1))}), {"\"client_time\": -20"});
}

TEST_F(NetToolTest, TheToolDecodesTheMessagesTheGameSends) {
	StartHost();
	cvarSystem->SetCVarFloat("pm_walkspeed", 155.0f);
	// Dropping what the start sent makes the variable change the first message recorded, which the
	// check on decoded[0] relies on.
	net.lobby.sent.clear();
	Tick();  // the changed synced variable
	gameLocal.MapRestart();
	// a restart forgets the saved events: this one is saved after it
	kuNetBox* box = Spawn("net_box");
	byte bytes[8];
	kuBitMsg params;
	params.InitWrite(bytes, sizeof(bytes));
	// Eight bits and then four make 12, which round up to the two bytes expected as the event's
	// size below.
	params.WriteByte(200);
	params.WriteBits(3, 4);
	gameLocal.SaveEntityNetworkEvent(box, 9, &params);
	net.lobby.AddUser(6, "late", 2);
	Tick();  // the late joiner's variables and replayed event
	// Variables outlive a single test, so the changed walk speed is put back for those that
	// follow.
	cvarSystem->ResetFlaggedVariables(CVAR_NETSYNCED);

	std::vector<std::string> decoded;
	for (const sent_t& s : net.lobby.sent) {
		decoded.push_back(Tool({"reliable", std::to_string(s.type), Hex(s.bytes)}));
	}
	// This has to be an ASSERT, because decoded[0] is read straight after it.
	ASSERT_GE(decoded.size(), 4u);
	ExpectFields(decoded[0], {"\"name\": \"SYNC_CVARS\"", "\"pm_walkspeed\": \"155\"", "\"complete\": true"});
	bool restarted = false;
	bool replayed = false;
	for (const std::string& d : decoded) {
		// the match rules send their own messages (the countdown) between these
		restarted = restarted || d.find("\"name\": \"RESTART\"") != std::string::npos;
		if (d.find("ENTITY_EVENT") != std::string::npos) {
			replayed = true;
			ExpectFields(d, {"\"entity\": " + std::to_string(box->entityNumber), "\"event\": 9", "\"size\": 2",
			                 "\"params\": [200, 3]", "\"complete\": true"});
		}
	}
	EXPECT_TRUE(restarted);
	EXPECT_TRUE(replayed);
}

TEST_F(NetToolTest, AClientAppliesHandMadeMessages) {
	StartHost();
	kuSnapShot ss;
	gameLocal.ServerWriteSnapshot(ss);
	StartClient();
	// The snapshot written in the host role is applied in the client role, all within one process.
	gameLocal.ClientReadSnapshot(ss);
	kuNetBox* target = Spawn("net_box");
	struct case_t {
		int type;
		std::string fields;
		std::string call;  // what the rules showed and played, empty for none
	};
	// The event message names its target by spawn id, not by bare entity number, so the handle can
	// only be built once the box exists.
	const std::string handle = std::to_string(gameLocal.GetSpawnId(target));
	// The percent sign in the chat text is expected to come out as a dot. Cases with an empty call
	// show and play nothing; their effect is checked in the game state after the loop.
	const case_t cases[] = {
	    {2, R"({"sender": "host", "text": "50% off"})", "chat host^0: 50. off\n|"},
	    {4, R"({"event": 3})", "play sound/vo/feedback/three.wav|"},
	    {6, R"({"event": 12, "parm1": 255, "parm2": 1})", "chat #str_11101|"},
	    {9, R"({"line": 4})", ""},
	    {11, R"({"state": 3, "start_time": 100, "frag_limit": -5, "players": [{"client": 0, "powerups": 2}]})", ""},
	    {12, R"({"time": 9000})", ""},
	    {14, R"({"handle": )" + handle + R"(, "event": 7, "time": 0, "params": [1, 2]})", ""},
	    {17, R"({"time": 5})", ""},
	    {18, R"({"player": 1, "achievement": 12})", ""},
	};
	for (const case_t& c : cases) {
		const std::vector<uint8_t> bytes = Unhex(Tool({"encode", std::to_string(c.type), c.fields}));
		// the tool reads back what it wrote
		ExpectFields(Tool({"reliable", std::to_string(c.type), Hex(bytes)}), {"\"complete\": true"});
		// This call throws away anything recorded earlier, so the comparison below sees only what
		// this message caused.
		Shown();
		kuBitMsg msg;
		msg.InitRead(bytes.data(), static_cast<int>(bytes.size()));
		gameLocal.ProcessReliableMessage(-1, c.type, msg);
		EXPECT_EQ(Shown(), c.call) << c.type;
	}
	EXPECT_EQ(gameLocal.GetLocalPlayer()->tourneyLine, 4);
	EXPECT_EQ(gameLocal.mpGame.gameState, kuMultiplayerGame::GAMEON);
	EXPECT_EQ(gameLocal.mpGame.startFragLimit, -5);
	EXPECT_EQ(gameLocal.mpGame.warmupEndTime, 9000);
	EXPECT_EQ(gameLocal.mpGame.matchStartedTime, 5);
	EXPECT_EQ(NetPlayer(0)->powerUpMask, 2);
	EXPECT_EQ(NetPlayer(1)->achievementManager.counts[12], 1);
	// No tick has run since the event message arrived, so it is still queued. The ASSERT guards
	// the dereferences that follow; the parameters 1 and 2 take one byte each, giving a size of 2.
	ASSERT_NE(gameLocal.netEventQueue.Start(), nullptr);
	EXPECT_EQ(gameLocal.netEventQueue.Start()->paramSize, 2);
	EXPECT_EQ(gameLocal.netEventQueue.Start()->params[1], 2);
}

}  // namespace
