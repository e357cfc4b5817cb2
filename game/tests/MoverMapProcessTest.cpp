// As a new player would: the shipped mover test map loaded from the command
// line runs its script, which sends every mover event, and the movers report
// the ends of their moves and turns under g_debugMover without a script
// error or a warning of their own.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"

namespace {

kuVirtualDisplay display;

class MoverMapProcessTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { display.Start(); }
	static void TearDownTestSuite() { display.Stop(); }
	std::string dir;

	void SetUp() override {
		char templ[] = "/tmp/vork3-movers-XXXXXX";
		ASSERT_NE(mkdtemp(templ), nullptr);
		dir = templ;
		mkdir((dir + "/data").c_str(), 0700);
	}
	void TearDown() override { (void)system(("rm -rf '" + dir + "'").c_str()); }
};

TEST_F(MoverMapProcessTest, TheMapScriptMovesEveryMoverAndTheirMovesEnd) {
	const kuProgramRun run =
	    kuRunProgram(dir, KU_ENGINE_EXE,
	                 kuEngineArgs({"+set", "g_debugMover", "1", "+map", "game/movertest", "+wait", "400", "+quit"}));
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string& out = run.out;
	for (const char* done : {"'lift' move done", "'pusher' move done", "'ramp_up' move done", "'ramp_down' move done",
	                         "'turner' rotation done", "'crusher' move done"}) {
		EXPECT_NE(out.find(done), std::string::npos) << done << "\n" << out;
	}
	EXPECT_EQ(out.find("'spinner' rotation done"), std::string::npos) << "a spin has no end";
	EXPECT_EQ(out.find("Error"), std::string::npos) << out;
	for (size_t at = out.find("WARNING"); at != std::string::npos; at = out.find("WARNING", at + 1)) {
		const size_t begin = out.rfind('\n', at) + 1;
		const std::string line = out.substr(begin, out.find('\n', at) - begin);
		EXPECT_EQ(line.find("movertest"), std::string::npos) << line;
		EXPECT_EQ(line.find("mover"), std::string::npos) << line;
	}
}

}  // namespace
