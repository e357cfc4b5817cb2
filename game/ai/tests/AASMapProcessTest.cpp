// As a new player would: the shipped navigation test map loaded from the
// command line binds both shipped navigation types, and "aasStats" prints the
// set that aas_test names.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"

namespace {

kuVirtualDisplay display;

class AASMapProcessTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { display.Start(); }
	static void TearDownTestSuite() { display.Stop(); }
	std::string dir;

	void SetUp() override {
		char templ[] = "/tmp/vork3-aas-XXXXXX";
		ASSERT_NE(mkdtemp(templ), nullptr);
		dir = templ;
		mkdir((dir + "/data").c_str(), 0700);
	}
	void TearDown() override { (void)system(("rm -rf '" + dir + "'").c_str()); }
};

// The lines of the stats of one set, in the order the set prints them.
std::string Stats(const std::string& file, const std::string& areaTravelTimes) {
	return "[" + file +
	       "]\n     4 KB file size\n     6 areas\n     9 max tree depth\n     7 reachable areas\n"
	       "     8 reachabilities\n     0 KB max routing cache\n     0 area cache (0 KB)\n"
	       "     0 portal cache (0 KB)\n     0 total cache (0 KB)\n" +
	       areaTravelTimes + "     7 area cache entries (0 KB)\n     6 portal cache entries (0 KB)\n";
}

TEST_F(AASMapProcessTest, TheNavigationMapLoadsBothSetsAndTheirStatsPrint) {
	const kuProgramRun run = kuRunProgram(dir, KU_ENGINE_EXE,
	                                      kuEngineArgs({"+map", "game/navtest", "+wait", "5", "+aasStats", "+aas_test",
	                                                    "1", "+aasStats", "+aas_test", "2", "+aasStats", "+quit"}));
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string& out = run.out;
	const size_t first = out.find("[Load AAS]\nloading maps/game/navtest.aas48\n");
	ASSERT_NE(first, std::string::npos) << out;
	EXPECT_NE(out.find("[Load AAS]\nloading maps/game/navtest.aas96\n", first), std::string::npos) << out;
	EXPECT_EQ(out.find("Couldn't load AAS file"), std::string::npos) << out;

	const size_t stats48 = out.find(Stats("maps/game/navtest.aas48", "    14 area travel times (0 KB)\n"));
	ASSERT_NE(stats48, std::string::npos) << out;
	const size_t stats96 = out.find(Stats("maps/game/navtest.aas96", "    14 area travel times (0 KB)\n"), stats48);
	ASSERT_NE(stats96, std::string::npos) << out;
	EXPECT_NE(out.find("No aas #2 loaded\n", stats96), std::string::npos) << out;

	// neither the navigation files nor the map's loading screen warn
	for (size_t at = out.find("WARNING"); at != std::string::npos; at = out.find("WARNING", at + 1)) {
		const size_t begin = out.rfind('\n', at) + 1;
		const std::string line = out.substr(begin, out.find('\n', at) - begin);
		EXPECT_EQ(line.find("AAS"), std::string::npos) << line;
		EXPECT_EQ(line.find("navtest"), std::string::npos) << line;
	}
}

}  // namespace
