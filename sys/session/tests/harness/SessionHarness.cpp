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
//   print                       port, local-host flag, state and each lobby's users
//   quit
// Output lines: "PORT n local host", "STATE name", "USERS t a,b", "TIMEOUT line", "DONE".

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "framework/console/CVarSystem.h"
#include "kulib/CmdSystem.h"
#include "sys/Sys.h"
#include "sys/session/SessionPosix.h"
#include "tests/support/TestCommon.h"

namespace {

kuTestCommon core;
std::string lastState;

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
	std::string pending;
	bool running = true;
	while (running) {
		pollfd fd = {STDIN_FILENO, POLLIN, 0};
		if (poll(&fd, 1, 5) > 0) {
			char chunk[512];
			const ssize_t n = read(STDIN_FILENO, chunk, sizeof(chunk));
			if (n <= 0) {
				break;
			}
			pending.append(chunk, (size_t)n);
			size_t end;
			while (running && (end = pending.find('\n')) != std::string::npos) {
				const std::string line = pending.substr(0, end);
				pending.erase(0, end + 1);
				running = Execute(line);
			}
		}
		Frame();
	}
	Session().Shutdown();
	printf("DONE\n");
	fflush(stdout);
	kuLib::common = &testCommon;
	kuTestStopServices();
	return 0;
}
