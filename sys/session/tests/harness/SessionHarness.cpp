// The engine's own session on a real UDP port, driven by console lines on
// standard input and printing each state it enters. Engine hooks are
// stand-ins: nothing is loaded, a match's load is reported and finished.
//   SessionHarness [+set name value]...
// Lines:
//   init                        start the session (signs in the first device's user)
//   party <slots> <map>         host a networked party
//   match                       the party host's game lobby with the party's parameters
//   start                       the game host starts the match
//   loaded                      this machine finished loading
//   cmd <console text>          a console command, "connect 127.0.0.1:27015" for one
//   await <state> <ms>          run frames until the public state is reached, at most that long
//   awaitusers <type> <n> <ms>  run frames until the lobby of that type has n users
//   wait <ms>                   run frames for that long
//   play <ms> [state <n>] [usercmds <n>]  frames as a match runs them: the host sends a snapshot of
//                               its test objects every 100 ms, a peer in game its user commands each
//                               frame; until the public state or that many user-command blocks arrived
//   moves <n>                   from now on the host's box moves: "box at k" in its k-th snapshot, up
//                               to "box at n", where it stays
//   print                       port, local-host flag, state and each lobby's users
//   quit
// Output lines: "OPEN n" (init holds the port), "PORT n local host", "STATE name", "USERS t a,b", "TIMEOUT line",
// "DONE", "FULLSNAPS n" (full snapshots so far, as the state changes), "SNAPSHOT text" (the first snapshot the engine
// core gets), "USERCMDS peer size bytes" (the first block the host gets), "RECEIVED snapshots n usercmds n" and "LAST
// text" (the newest snapshot's box, after each play).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "framework/console/CVarSystem.h"
#include "kulib/CmdSystem.h"
#include "sys/Sys.h"
#include "sys/session/SessionPosix.h"
#include "sys/session/SnapShot.h"
#include "sys/session/tests/harness/ConsoleLines.h"
#include "tests/support/TestCommon.h"

namespace {

// What a match hands the engine core.
class MatchCommon : public kuTestCommon {
public:
	int snapshots = 0;
	int usercmds = 0;
	std::string last = "(none)";
	void NetReceiveSnapshot(kuSnapShot& ss) override {
		const objectState_t* box = ss.FindObjectByID(1);
		last = box != nullptr ? std::string((const char*)box->buffer.data, (size_t)box->buffer.size) : "(none)";
		if (snapshots++ == 0) {
			printf("SNAPSHOT %s\n", last.c_str());
		}
	}
	void NetReceiveUsercmds(int peer, kuBitMsg& msg) override {
		if (usercmds++ == 0) {
			std::string bytes;
			for (int i = 0; i < msg.GetSize(); i++) {
				bytes += std::to_string(msg.GetReadData()[i]) + (i + 1 < msg.GetSize() ? "," : "");
			}
			printf("USERCMDS %d %d %s\n", peer, msg.GetSize(), bytes.c_str());
		}
	}
};

MatchCommon core;
std::string lastState;
// With moves above 0 the box's text follows the snapshots sent, up to that many.
int moves = 0;
int snapshotsSent = 0;

kuSessionLocalPosix& Session() {
	return *dynamic_cast<kuSessionLocalPosix*>(session);
}

void Frame() {
	Session().UpdateSignInManager();
	Session().Pump();
	const std::string state = Session().GetStateString();
	if (state != lastState) {
		lastState = state;
		printf("STATE %s\n", state.c_str());
		printf("FULLSNAPS %d\n", Session().numFullSnapsReceived);
		fflush(stdout);
	}
}

bool RunUntil(int ms, const std::function<bool()>& done) {
	const int end = Sys_Milliseconds() + ms;
	while (Sys_Milliseconds() < end) {
		Frame();
		if (done && done()) {
			return true;
		}
		Sys_Sleep(5);
	}
	return false;
}

void Print() {
	kuSessionLocalPosix& s = Session();
	printf("PORT %d%s\n", s.GetPort().GetPort(), s.CanJoinLocalHost() ? " local host" : "");
	printf("STATE %s\n", s.GetStateString());
	for (int type = 0; type < 3; type++) {
		kuLobby* lobby = s.GetLobbyFromType(type);
		std::string names;
		for (int i = 0; i < lobby->GetNumLobbyUsers(); i++) {
			names += std::string(i > 0 ? "," : "") + lobby->GetLobbyUser(i)->gamertag;
		}
		printf("USERS %d %s\n", type, names.c_str());
	}
	fflush(stdout);
}

bool Execute(const std::string& line) {
	std::istringstream in(line);
	std::string command;
	in >> command;
	kuSessionLocalPosix& s = Session();
	if (command == "init") {
		s.Initialize();
		// the port is held from here on: a second harness waiting to join may start
		printf("OPEN %d\n", s.GetPort().GetPort());
		fflush(stdout);
	} else if (command == "party") {
		int slots = 8;
		std::string map = "arena";
		in >> slots >> map;
		kuMatchParameters parms;
		parms.numSlots = (uint8_t)slots;
		parms.mapName = map.c_str();
		parms.matchFlags = MATCH_NETWORKED;
		s.CreatePartyLobby(parms);
	} else if (command == "match") {
		s.CreateMatch(s.GetPartyLobby().GetMatchParms());
	} else if (command == "start") {
		s.StartMatch();
	} else if (command == "loaded") {
		s.LoadingFinished();
	} else if (command == "cmd") {
		std::string rest;
		std::getline(in, rest);
		cmdSystem->ExecuteCommandText(rest.c_str());
		cmdSystem->ExecuteCommandBuffer();
	} else if (command == "await") {
		int state = 0;
		int ms = 0;
		in >> state >> ms;
		if (!RunUntil(ms, [&] { return (int)s.GetState() == state; })) {
			printf("TIMEOUT %s\n", line.c_str());
		}
	} else if (command == "awaitusers") {
		int type = 0;
		int n = 0;
		int ms = 0;
		in >> type >> n >> ms;
		if (!RunUntil(ms, [&] { return s.GetLobbyFromType(type % 3)->GetNumLobbyUsers() == n; })) {
			printf("TIMEOUT %s\n", line.c_str());
		}
	} else if (command == "wait") {
		int ms = 0;
		in >> ms;
		RunUntil(ms, nullptr);
	} else if (command == "play") {
		int ms = 0;
		in >> ms;
		int untilState = -1;
		int untilCmds = -1;
		std::string what;
		int n = 0;
		while (in >> what >> n) {
			(what == "state" ? untilState : untilCmds) = n;
		}
		int nextSnapshot = 0;
		const uint8_t cmds[] = {4, 10, 20, 30, 40};
		const bool reached = RunUntil(ms, [&] {
			if (s.GetActingGameStateLobby().IsHost() && Sys_Milliseconds() >= nextSnapshot) {
				kuSnapShot ss;
				snapshotsSent++;
				const std::string box =
				    moves > 0 ? "box at " + std::to_string(std::min(snapshotsSent, moves)) : "box at 1 2 3";
				ss.S_AddObject(1, ~0u, box.c_str(), (int)box.size(), "test");
				ss.S_AddObject(2, ~0u, "light", 5, "test");
				s.SendSnapshot(ss);
				nextSnapshot = Sys_Milliseconds() + 100;
			}
			kuBitMsg msg;
			msg.InitRead(cmds, sizeof(cmds));
			s.SendUsercmds(msg);
			s.ProcessSnapAckQueue();
			return (untilState >= 0 && (int)s.GetState() == untilState) ||
			       (untilCmds >= 0 && core.usercmds >= untilCmds);
		});
		if (!reached && (untilState >= 0 || untilCmds >= 0)) {
			printf("TIMEOUT %s\n", line.c_str());
		}
		printf("RECEIVED snapshots %d usercmds %d\n", core.snapshots, core.usercmds);
		printf("LAST %s\n", core.last.c_str());
	} else if (command == "moves") {
		in >> moves;
	} else if (command == "print") {
		Print();
	} else if (command == "quit") {
		return false;
	} else if (!command.empty()) {
		printf("UNKNOWN %s\n", command.c_str());
	}
	fflush(stdout);
	return true;
}

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	kuLib::common = &core;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "+set") == 0 && i + 2 < argc) {
			cvarSystem->SetCVarString(argv[i + 1], argv[i + 2]);
			i += 2;
		}
	}
	kuRunConsoleLines(Execute, Frame);
	Session().Shutdown();
	printf("DONE\n");
	fflush(stdout);
	kuLib::common = &testCommon;
	kuTestStopServices();
	return 0;
}
