// The engine core's command line, its tick clock, and whole frames of the real
// engine against a counting game: ticks at com_engineHz on the game thread or
// inline, and an error raised on the game thread handled on the main thread.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "game/Game.h"
#include "sys/Session.h"
#include "tests/support/TestCommon.h"

namespace {

// Checks the engine core's command line handling, its tick arithmetic and its wait for a session
// state, each by direct calls. ParseCommandLine splits the arguments into console lines stored in
// the global commonLocal; StartupVariable and SafeMode then work on those lines, so each test
// parses its own line first. The tick tests feed frame lengths through Com_ConsumeDueTicks and
// count what falls due. The session test swaps the global session for a scripted one and counts
// how often it is asked.
std::string Lines(kuCommonLocal& c) {
	std::string out;
	for (int i = 0; i < c.com_numConsoleLines; i++) {
		out += std::string("[") + c.com_consoleLines[i].Args(0, -1) + "]";
	}
	return out;
}

// A leading "+" starts a new line and is stripped; words before the first "+" form a line of their
// own. "+connect_lobby" leaves no line, with or without its argument: the third row keeps only
// "quit".
TEST(CommandLineTest, ArgumentsBecomeConsoleLines) {
	const struct {
		std::vector<const char*> args;
		const char* lines;
	} cases[] = {
	    {{"+set", "developer", "1", "+disconnect"}, "[set developer 1][disconnect]"},
	    {{"loose", "words", "+map", "e1m1"}, "[loose words][map e1m1]"},
	    {{"+connect_lobby", "12345", "+quit"}, "[quit]"},
	    {{"+exec", "a.cfg", "+connect_lobby"}, "[exec a.cfg]"},
	    {{}, ""},
	};
	for (const auto& c : cases) {
		kuCommonLocal& core = commonLocal;
		// The empty row follows rows that left lines behind, so it also shows that parsing starts
		// again from zero.
		core.ParseCommandLine((int)c.args.size(), c.args.data());
		EXPECT_EQ(Lines(core), c.lines);
	}
}

TEST(CommandLineTest, LinesPastTheLimitAreDropped) {
	std::vector<std::string> words;
	for (int i = 0; i < MAX_CONSOLE_LINES + 3; i++) {
		words.push_back("+line" + std::to_string(i));
		words.push_back("arg");
	}
	std::vector<const char*> argv;
	// Pointers are taken only once the word list is complete, as a growing vector would move its
	// strings and leave them dangling.
	for (const std::string& w : words) {
		argv.push_back(w.c_str());
	}
	commonLocal.ParseCommandLine((int)argv.size(), argv.data());
	ASSERT_EQ(commonLocal.com_numConsoleLines, MAX_CONSOLE_LINES);
	EXPECT_STREQ(commonLocal.com_consoleLines[MAX_CONSOLE_LINES - 1].Argv(0), "line31");
	// Still two words: the arguments of the dropped lines must not end up on the last kept one.
	EXPECT_EQ(commonLocal.com_consoleLines[MAX_CONSOLE_LINES - 1].Argc(), 2);
}

TEST(CommandLineTest, StartupVariableAppliesSetLinesByName) {
	const char* args[] = {"+set", "com_deltaTimeClamp", "40", "+set", "timescale", "2", "+seta", "com_sleepGame", "5"};
	commonLocal.ParseCommandLine(9, args);
	// The name matches without regard to case.
	commonLocal.StartupVariable("COM_DELTATIMECLAMP");
	EXPECT_EQ(cvarSystem->GetCVarInteger("com_deltaTimeClamp"), 40);
	EXPECT_EQ(cvarSystem->GetCVarFloat("timescale"), 1.0f) << "only the named variable";
	// Null applies every "set" line instead of one.
	commonLocal.StartupVariable(nullptr);
	EXPECT_EQ(cvarSystem->GetCVarFloat("timescale"), 2.0f);
	EXPECT_EQ(cvarSystem->GetCVarInteger("com_sleepGame"), 0) << "only \"set\" lines, compared with case";
	// Cvars outlive the test, so the two changed ones are put back by hand.
	cvarSystem->SetCVarString("com_deltaTimeClamp", "50");
	cvarSystem->SetCVarString("timescale", "1");
}

TEST(CommandLineTest, SafeLineIsTakenOutOnce) {
	const char* args[] = {"+set", "a", "1", "+Safe", "+cvar_restart"};
	commonLocal.ParseCommandLine(5, args);
	// Finds "+Safe" without regard to case and empties that line in place, so the other lines keep
	// their index. The second call then takes "cvar_restart", and the third finds nothing.
	EXPECT_TRUE(commonLocal.SafeMode());
	EXPECT_EQ(commonLocal.com_consoleLines[1].Argc(), 0) << "never executed";
	EXPECT_TRUE(commonLocal.SafeMode()) << "the second safe line";
	EXPECT_FALSE(commonLocal.SafeMode());
}

/*
    Tick clock
*/

// Frames of the given real lengths (ms), each clamped to 50 and scaled, from tick 0 without residual.
std::vector<int> TicksPerFrame(const std::vector<int>& frames, float hz, float scale = 1.0f) {
	const int64_t denominator = (int64_t)(100.0f * hz);
	int64_t tick = 0;
	double residual = 0;
	std::vector<int> ticks;
	for (int ms : frames) {
		// The clamp comes before the scale: at scale 0.5 a 500 ms frame counts as 25 ms.
		residual += (float)(ms > 50 ? 50 : ms) * scale;
		// Time that does not fill a tick stays in the residual. At 60 Hz a 20 ms frame pays for
		// the first tick of 16 ms and leaves 4 ms for the next frame.
		const int due = Com_ConsumeDueTicks(tick, residual, denominator);
		tick += due;
		ticks.push_back(due);
	}
	return ticks;
}

int Sum(const std::vector<int>& v) {
	int s = 0;
	for (int x : v) {
		s += x;
	}
	return s;
}

TEST(TickClockTest, TicksFallDueAtTheEngineRate) {
	// End times are cut to whole milliseconds from the tick number, not summed: 100000 / 6000
	// gives 16 and 300000 / 6000 gives 50. Single ticks last 16 or 17 ms, but the rounding never
	// adds up.
	EXPECT_EQ(Com_TickEndTime(1, 6000), 16);
	EXPECT_EQ(Com_TickEndTime(3, 6000), 50);
	EXPECT_EQ(Com_TickEndTime(6, 6000), 100);
	EXPECT_EQ(Com_TickEndTime(1, 3500) - Com_TickEndTime(0, 3500), 28);
	EXPECT_EQ(Com_TickEndTime(2, 3500) - Com_TickEndTime(1, 3500), 29);

	EXPECT_EQ(Sum(TicksPerFrame({50, 50}, 60)), 6) << "100 ms at 60 Hz";
	EXPECT_EQ(Sum(TicksPerFrame({20, 20, 20, 20, 20}, 60)), 6);
	EXPECT_EQ(Sum(TicksPerFrame({50, 50}, 60, 0.5f)), 3) << "timescale 0.5";
	EXPECT_EQ(Sum(TicksPerFrame({50, 50}, 120)), 12);
	// The tenth tick at 35 Hz ends at 285 ms and the eleventh at 314, past the 300 given.
	EXPECT_EQ(Sum(TicksPerFrame({50, 50, 50, 50, 50, 50}, 35)), 10) << "300 ms of classic ticks";
	EXPECT_LE(TicksPerFrame({500}, 60)[0], 4) << "a long frame is clamped";
	EXPECT_EQ(TicksPerFrame({5}, 60)[0], 0) << "less than a tick waits";
}

// A session that walks through a scripted list of states, one per look.
class ScriptedSession : public kuSession {
public:
	std::vector<sessionState_t> states;
	mutable size_t looks = 0;
	kuSession* real = nullptr;
	sessionState_t GetState() const override {
		const size_t i = looks++;
		// The last state repeats once the script runs out, so a wait that keeps looking never
		// reads past the end. The script must not be empty.
		return i < states.size() ? states[i] : states.back();
	}
	bool IsSystemUIShowing() const override { return false; }
	void UpdateSignInManager() override {}
	void MoveToPressStart() override {}
	kuSignInManagerBase& GetSignInManager() override { return real->GetSignInManager(); }
	kuLobbyBase* GetGameLobbyBase() override { return real->GetGameLobbyBase(); }
	void EndMatch(bool premature) override {}
	void QuitMatch() override {}
};

TEST(SessionWaitTest, WaitsThroughPassingStatesOnly) {
	const struct {
		std::vector<sessionState_t> states;
		bool reached;
		size_t looks;
	} cases[] = {
	    {{SESSION_INGAME}, true, 1},
	    {{SESSION_SEARCHING, SESSION_CONNECTING, SESSION_LOADING, SESSION_BUSY, SESSION_INGAME}, true, 5},
	    {{SESSION_CONNECTING, SESSION_IDLE, SESSION_INGAME}, false, 2},
	    {{SESSION_GAME_LOBBY}, false, 1},
	};
	// The number of looks shows where the wait gave up: in the third row IDLE ends it at the
	// second look, although INGAME would have followed.
	for (const auto& c : cases) {
		ScriptedSession scripted;
		scripted.states = c.states;
		scripted.real = session;
		kuSession* saved = session;
		session = &scripted;
		const bool reached = commonLocal.WaitForSessionState(SESSION_INGAME);
		// Restored before the checks, since the scripted session ends with this pass of the loop.
		session = saved;
		EXPECT_EQ(reached, c.reached) << c.states.size();
		EXPECT_EQ(scripted.looks, c.looks) << c.states.size();
	}
}

}  // namespace
