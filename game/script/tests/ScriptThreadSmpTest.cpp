// Script threads ticking on a game thread of their own while "listThreads" is typed at the console on the main
// thread, handed over as the engine's frame does with com_smp 1: the console's commands run between the game
// thread's passes, never during one. Under ThreadSanitizer this is the check that the listing and the ticks
// never touch the thread list, the interpreters or the prints at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "game/Entity.h"
#include "game/script/Script_Thread.h"
#include "game/tests/support/BoxGame.h"
#include "kulib/Thread.h"

namespace {

using namespace kuBoxGame;

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

const kuEventDef EV_SmpWait("smpWait", "f");
const kuEventDef EV_SmpWaitFrame("smpWaitFrame");

// The waits a script asks for, through the running thread.
class kuSmpProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuSmpProbe);
	void Event_Wait(float seconds) { kuThread::CurrentThread()->WaitSec(seconds); }
	void Event_WaitFrame() { kuThread::CurrentThread()->WaitFrame(); }
};

CLASS_DECLARATION(kuEntity, kuSmpProbe)
EVENT(EV_SmpWait, kuSmpProbe::Event_Wait)
EVENT(EV_SmpWaitFrame, kuSmpProbe::Event_WaitFrame)
END_CLASS

// One game tick a pass; an error of the pass is kept for the main thread, as the engine's game thread does.
class kuTickThread : public kuSysThread {
public:
	kuUserCmdMgr* cmds = nullptr;
	gameReturn_t* ret = nullptr;
	std::string error;

protected:
	int Run() override {
		try {
			gameLocal.RunFrame(*cmds, *ret);
		} catch (const kuException& e) {
			error = e.GetError();
		}
		return 0;
	}
};

// A thread that waits a frame at a time for ever, one that starts eight short sleepers 50 ms apart, each
// sleeping 200 ms in two waits: threads are made, listed and removed over the first 600 ms.
const char* const script =
    "scriptEvent void smpWait(float s);\nscriptEvent void smpWaitFrame();\n"
    "void framer() {\n\twhile (1) {\n\t\t$probe.smpWaitFrame();\n\t}\n}\n"
    "void sleeper() {\n\t$probe.smpWait(0.1);\n\t$probe.smpWait(0.1);\n}\n"
    "void spawner() {\n\tfloat i;\n\tfor (i = 0; i < 8; i++) {\n\t\tthread sleeper();\n\t\t$probe.smpWait(0.05);\n"
    "\t}\n}\n";

class ScriptThreadSmpTest : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		LoadBox(false);
		kuThread::Restart();
		gameLocal.frameCommandThread = nullptr;
		kuDict args;
		args.Set("name", "probe");
		kuEntity* probe = gameLocal.SpawnEntityType(kuSmpProbe::Type, &args, false, true);
		ASSERT_NE(probe, nullptr);
		ASSERT_TRUE(gameLocal.program.CompileText("maps/smp.script", script, true)) << roles.prints;
		gameLocal.program.SetEntity("probe", probe);
	}
	void TearDown() override {
		kuThread::Restart();
		GameTest::TearDown();
	}

	// The threads started, then frames of the console's "listThreads" followed by one tick, the tick on the
	// main thread or on the game thread; each frame's listing.
	std::vector<std::string> Listings(int frames, bool gameThread) {
		for (const char* name : {"framer", "spawner"}) {
			const function_t* func = gameLocal.program.FindFunction(name);
			EXPECT_NE(func, nullptr) << name;
			if (func != nullptr) {
				(new kuThread(func))->Start();
			}
		}
		kuTickThread ticks;
		ticks.cmds = &cmds;
		ticks.ret = &ret;
		if (gameThread) {
			EXPECT_TRUE(ticks.StartWorkerThread("Game/Draw", CORE_ANY));
		}
		std::vector<std::string> listings;
		for (int f = 0; f < frames; f++) {
			roles.Clear();
			cmdSystem->BufferCommandText(EXEC_APPEND, "listThreads");
			cmdSystem->BufferCommandText(EXEC_APPEND, "\n");
			cmdSystem->ExecuteCommandBuffer();
			listings.push_back(roles.prints);
			if (gameThread) {
				ticks.SignalWork();
				ticks.WaitForThread();
				EXPECT_EQ(ticks.error, "") << "frame " << f;
			} else {
				Tick();
			}
		}
		if (gameThread) {
			ticks.StopThread(true);
		}
		return listings;
	}
};

// How many threads a listing counts.
int Active(const std::string& listing) {
	const size_t at = listing.rfind(" active threads");
	if (at == std::string::npos) {
		return -1;
	}
	const size_t start = listing.rfind('\n', at);
	return atoi(listing.c_str() + (start == std::string::npos ? 0 : start + 1));
}

TEST_F(ScriptThreadSmpTest, TheConsoleListsThreadsBetweenTheGameThreadsTicks) {
	// the same frames with the ticks on the main thread first; a second after them, ticks fall as they did from 0
	const std::vector<std::string> alone = Listings(60, false);
	kuThread::Restart();
	const std::vector<std::string> listings = Listings(60, true);
	ASSERT_EQ(listings.size(), alone.size());
	for (size_t f = 0; f < listings.size(); f++) {
		EXPECT_EQ(listings[f], alone[f]) << "frame " << f;
	}

	// framer, spawner and the first sleeper at the start; four sleepers at once at the busiest; only the framer
	// once the last sleeper is done
	EXPECT_EQ(listings[0],
	          "  1: framer               : maps/smp.script(5)\n  2: spawner              : maps/smp.script(16)\n"
	          "  3: sleeper              : maps/smp.script(9)\n3 active threads\n\n");
	int most = 0;
	for (const std::string& listing : listings) {
		EXPECT_NE(listing.find("  1: framer "), std::string::npos) << listing;
		most = std::max(most, Active(listing));
	}
	EXPECT_EQ(most, 6);
	EXPECT_EQ(listings.back(), "  1: framer               : maps/smp.script(5)\n1 active threads\n\n");
}

}  // namespace
