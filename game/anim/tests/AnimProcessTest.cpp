// The engine program as a new user runs it: a map whose entities name the shipped model definitions, one of
// them broken, then the animation commands at the console.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "game/tests/support/MapProcess.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestPaths.h"

namespace {

class AnimProcessTest : public kuMapProcessTest {
protected:
	void SetUp() override {
		kuMapProcessTest::SetUp();
		for (const char* sub : {"/data/vork3", "/data/vork3/base", "/data/vork3/base/maps",
		                        "/data/vork3/base/maps/game", "/data/vork3/base/def"}) {
			mkdir((dir + sub).c_str(), 0700);
		}
		// the broken definitions do not ship: the save path, read first, holds the tests' copy
		ASSERT_EQ(system(("cp fuzz/corpus/ModelDef/anim_broken.def '" + dir + "/data/vork3/base/def/'").c_str()), 0);
		// one empty area; a prop of the body and one of a definition that cannot be read
		const std::string maps = dir + "/data/vork3/base/maps/game/";
		std::ofstream(maps + "animbox.map")
		    << "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 0\"\n}\n"
		       "{\n\"classname\" \"target_null\"\n\"name\" \"body\"\n\"model\" \"anim_body\"\n}\n"
		       "{\n\"classname\" \"target_null\"\n\"name\" \"broken\"\n\"model\" \"anim_bad_token\"\n}\n";
		std::ofstream(maps + "animbox.proc") << "mapProcFile003\nmodel { \"_area0\" 0 }\n";
	}
};

TEST_F(AnimProcessTest, AMapWithABrokenDefinitionWarnsWithItsPlaceAndTheAnimationCommandsAnswer) {
	const kuProgramRun run = kuRunProgram(dir, kuTestEngineExe(),
	                                      kuEngineArgs({"+map", "game/animbox", "+wait", "5", "+listAnims",
	                                                    "+reloadanims", "+echo", "still running", "+quit"}));
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_NE(run.out.find("file def/anim_broken.def, line 5: unknown token 'bogus'"), std::string::npos) << run.out;
	const size_t loaded = run.out.find(" msec to load game/animbox\n");
	ASSERT_NE(loaded, std::string::npos) << run.out;

	// the body's five files stay loaded after the map's flush, each held by its animations
	const std::string listing = run.out.substr(loaded);
	for (const char* line :
	     {" bytes :  1 refs : models/anim/idle.md5anim\n", " bytes :  2 refs : models/anim/walk.md5anim\n",
	      " bytes :  2 refs : models/anim/walk_b.md5anim\n", " bytes :  1 refs : models/anim/walk_c.md5anim\n",
	      " bytes :  1 refs : models/anim/attack.md5anim\n"}) {
		EXPECT_NE(listing.find(line), std::string::npos) << line << listing;
	}
	// beside them the fifteen of the shipped weapons the player precaches (the guns' and the flashlight's own), with
	// six joint names of their own
	EXPECT_TRUE(std::regex_search(
	    listing, std::regex("\n\n[0-9]+ memory used in 20 anims\n[0-9]+ memory used in 11 joint names\n")))
	    << listing;
	// a reload in single player reads the current caches again and the run goes on
	EXPECT_EQ(listing.find("Writing generated/anim/"), std::string::npos) << listing;
	EXPECT_NE(listing.find("still running"), std::string::npos);
}

}  // namespace
