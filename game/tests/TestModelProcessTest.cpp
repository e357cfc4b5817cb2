// As a new user would: on the shipped box map with cheats allowed, the test-model commands at the console
// spawn the body in front of the player, choose, step and blend its animations, set its shader parameters and
// skin and keep it, each printing its own text; a saved game loads back without the test model.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "game/tests/support/MapProcess.h"

namespace {

class TestModelProcessTest : public kuMapProcessTest {};

// The lines between the console's echo lines "tm: from" and "tm: to" (an echo ends its words with a blank).
std::string Between(const std::string& out, const std::string& from, const std::string& to) {
	size_t begin = out.find("tm: " + from + " \n");
	const size_t end = out.find("tm: " + to + " \n");
	if (begin == std::string::npos || end == std::string::npos || end < begin) {
		return "<no echo lines " + from + " and " + to + ">";
	}
	begin = out.find('\n', begin) + 1;
	return out.substr(begin, end - begin);
}

TEST_F(TestModelProcessTest, TheCommandsPrintTheirTextsAndASaveComesBackWithoutTheModel) {
	ASSERT_NO_FATAL_FAILURE(WriteAutoexec("set ui_showGun 0\n"));
	std::ofstream(SaveBase() + "/tmsteps.cfg")
	    << "echo tm: none\ntestAnim walk2\nkeepTestModel\n"
	    << "echo tm: spawn\ntestModel anim_body\nwait 5\n"
	    << "echo tm: anims\ntestAnim walk2\nnextAnim\nprevAnim\ntestAnim dance\n"
	    << "echo tm: frames\nnextFrame\nset g_testModelAnimate 3\nwait 2\nnextFrame\nprevFrame\nprevFrame\n"
	    << "echo tm: blend\nset g_testModelAnimate 2\nset g_testModelBlend 5\nwait 5\ntestBlend idle walk2 5\n"
	    << "testBlend idle\n"
	    << "echo tm: parms\ntestShaderParm 12 1\ntestShaderParm 3 TIME\ntestShaderParm 3\ntestSkin skins/anim/blue\n"
	    << "testSkin\nset g_testModelRotate 10\nwait 10\ntestParticleStopTime\n"
	    << "echo tm: keep\nkeepTestModel\ntestAnim walk2\ntestModel anim_body\nwait 5\n"
	    << "echo tm: save\nsaveGame testmodel\nwait 10\nloadGame testmodel\nwait 30\n"
	    << "echo tm: loaded\ntestAnim walk2\necho tm: end\nquit\n";
	const kuProgramRun run = RunMapSteps("game/testbox", "tmsteps.cfg");
	const std::string& out = run.out;

	EXPECT_EQ(Between(out, "none", "spawn"), "No testModel active.\nNo active testModel.\n") << out;
	EXPECT_TRUE(std::regex_search(Between(out, "spawn", "anims"),
	                              std::regex("Added testmodel at origin = '[-0-9. ]+',  angles = '[-0-9. ]+'\n")))
	    << out;
	EXPECT_EQ(Between(out, "anims", "frames"),
	          "anim 'walk2', 0.375 seconds, 10 frames\nanim 'walk3', 0.375 seconds, 10 frames\n"
	          "anim 'walk2', 0.375 seconds, 10 frames\nAnimation 'dance' not found.\n")
	    << out;
	// frames step only frame by frame, and wrap
	const std::string frames = Between(out, "frames", "blend");
	EXPECT_TRUE(std::regex_search(frames, std::regex("[^\n]*Anim: [^\n]*walk2\n[^\n]*Frame: [^\n]*2/10\n\n"
	                                                 "[^\n]*Anim: [^\n]*walk2\n[^\n]*Frame: [^\n]*1/10\n\n"
	                                                 "[^\n]*Anim: [^\n]*walk2\n[^\n]*Frame: [^\n]*10/10\n\n$")))
	    << frames;
	EXPECT_EQ(Between(out, "blend", "parms"), "usage: testblend <anim1> <anim2> <frames>\n") << out;
	EXPECT_EQ(Between(out, "parms", "keep"),
	          "parmNum 12 out of range\nUSAGE: testShaderParm <parmNum> <float | \"time\">\n"
	          "removing testSkin.\n")
	    << out;
	const std::string keep = Between(out, "keep", "save");
	EXPECT_TRUE(std::regex_search(keep, std::regex("^modelDef (0x)?[0-9a-f]+ kept\nNo testModel active.\n"
	                                               "Added testmodel at origin")))
	    << keep;
	EXPECT_EQ(keep.find("Removing testmodel"), std::string::npos) << keep;
	// the model of the save is gone once it is loaded
	const std::string loaded = Between(out, "loaded", "end");
	EXPECT_EQ(loaded, "No testModel active.\n") << out;
}

}  // namespace
