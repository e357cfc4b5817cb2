// The command system's folder-and-extension and declaration completions, and
// the ready-made completions of the engine's file kinds, over files in a
// temporary base and save folder and declarations of every registered type.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/files/tests/GameFolders.h"
#include "tests/support/TestCommon.h"

namespace {

std::vector<std::string> offers;

void Collect(const char* s) {
	offers.push_back(s);
}

std::vector<std::string> Complete(argCompletion_t completion, const char* line) {
	offers.clear();
	kuCmdArgs args;
	args.TokenizeString(line, false);
	completion(args, Collect);
	return offers;
}

class CompletionTest : public kuGameFolderTest {
protected:
	void SetUp() override {
		MakeFolders("kucompletion_test");
		for (const char* name :
		     {"B/base/maps/b.map", "B/base/maps/readme.txt", "B/base/maps/game/a.map", "B/base/maps/sub/c.json",
		      "B/base/maps/sub/d.glb", "B/base/demos/one.demo", "B/base/demos/two.txt", "B/base/textures/wall.tga",
		      "B/base/textures/pic.png", "B/base/textures/old.bmp", "B/base/models/m.lwo", "B/base/models/m.md5mesh",
		      "B/base/sound/s.wav", "B/base/video/intro.cin", "B/base/autoexec.cfg", "B/base/cfgs/more.cfg",
		      "S/base/SaveGames/quick.save", "S/base/demos/saved.demo"}) {
			Put(name, "x");
		}
		UseFolders();
		fileSystem->Restart();
		// a different line each time: the cache is for repeated completions of one line
		cmdSystem->Init();
	}
	void TearDown() override {
		RestorePaths();
		fileSystem->Restart();
		RemoveFolders();
	}
};

TEST_F(CompletionTest, FileKindsOfferTheirFoldersThenTheirFiles) {
	const struct {
		argCompletion_t completion;
		const char* line;
		std::vector<std::string> expected;
	} cases[] = {
	    // relative to "maps/": sub-folders first, then each extension's files
	    {kuCmdSystem::ArgCompletion_MapName, "map ", {"map game/", "map sub/", "map b.map"}},
	    {kuCmdSystem::ArgCompletion_MapName, "map game/", {"map game/a.map"}},
	    {kuCmdSystem::ArgCompletion_MapName, "map sub/x", {"map sub/c.json", "map sub/d.glb"}},
	    // both game folders' demos
	    {kuCmdSystem::ArgCompletion_DemoName, "playDemo o", {"playDemo one.demo", "playDemo saved.demo"}},
	    {kuCmdSystem::ArgCompletion_SaveGame, "loadGame ", {"loadGame quick.save"}},
	    // full relative paths for images, models, sounds and videos
	    {kuCmdSystem::ArgCompletion_ImageName,
	     "testImage textures/w",
	     {"testImage textures/wall.tga", "testImage textures/pic.png"}},
	    {kuCmdSystem::ArgCompletion_ModelName, "x models/", {"x models/m.lwo", "x models/m.md5mesh"}},
	    {kuCmdSystem::ArgCompletion_ModelName, "x ", {"x models/m.lwo", "x models/m.md5mesh"}},
	    {kuCmdSystem::ArgCompletion_SoundName, "testSound sound/", {"testSound sound/s.wav"}},
	    {kuCmdSystem::ArgCompletion_VideoName, "testVideo video/", {"testVideo video/intro.cin"}},
	    {kuCmdSystem::ArgCompletion_ConfigName, "exec cfgs/", {"exec cfgs/more.cfg"}},
	    {kuCmdSystem::ArgCompletion_FileName,
	     "dir demos/",
	     {"dir demos/one.demo", "dir demos/saved.demo", "dir demos/two.txt"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.line);
		EXPECT_EQ(Complete(c.completion, c.line), c.expected);
	}
}

TEST_F(CompletionTest, TheTopFolderOffersEveryFolderAndItsOwnFiles) {
	const std::vector<std::string> configs = Complete(kuCmdSystem::ArgCompletion_ConfigName, "exec ");
	for (const char* offer : {"exec maps/", "exec textures/", "exec cfgs/", "exec autoexec.cfg", "exec default.cfg"}) {
		EXPECT_NE(std::find(configs.begin(), configs.end(), offer), configs.end()) << offer;
	}
	EXPECT_EQ(std::find(configs.begin(), configs.end(), "exec cfgs/more.cfg"), configs.end()) << "one folder deep";
	// the commands that use them
	offers.clear();
	cmdSystem->ArgCompletion("exec cfgs/", Collect);
	EXPECT_EQ(offers, std::vector<std::string>{"exec cfgs/more.cfg"});
}

// The offers of one line are kept: a file that appears later shows once the line changes.
TEST_F(CompletionTest, OffersAreKeptForTheSameLine) {
	EXPECT_EQ(Complete(kuCmdSystem::ArgCompletion_SoundName, "testSound sound/"),
	          std::vector<std::string>{"testSound sound/s.wav"});
	Put("B/base/sound/t.wav", "x");
	EXPECT_EQ(Complete(kuCmdSystem::ArgCompletion_SoundName, "testSound sound/"),
	          std::vector<std::string>{"testSound sound/s.wav"});
	EXPECT_EQ(Complete(kuCmdSystem::ArgCompletion_SoundName, "testSound sound/t"),
	          (std::vector<std::string>{"testSound sound/s.wav", "testSound sound/t.wav"}));
	// the key ignores case, as the console's matching does
	EXPECT_EQ(Complete(kuCmdSystem::ArgCompletion_SoundName, "TESTSOUND SOUND/T").size(), 2u);
}

// Every registered type offers the names of its declarations; a type nothing registered offers nothing.
TEST_F(CompletionTest, DeclarationNamesOfEveryType) {
	Put("B/base/materials/all.mtr",
	    "table t_one { { 0, 1 } }\n"
	    "material m_one { }\n"
	    "skin s_one { }\n"
	    "entityDef e_one { }\n"
	    "fx f_one { }\n"
	    "particle p_one { }\n"
	    "articulatedFigure a_one { }\n"
	    "pda d_one { }\n"
	    "video v_one { }\n"
	    "audio au_one { }\n"
	    "email em_one { }\n"
	    "mapDef md_one { }\n");
	fileSystem->Restart();
	declManager->Init();
	const struct {
		int type;
		const char* name;
	} cases[] = {{DECL_TABLE, "t_one"}, {DECL_MATERIAL, "m_one"}, {DECL_SKIN, "s_one"},   {DECL_ENTITYDEF, "e_one"},
	             {DECL_FX, "f_one"},    {DECL_PARTICLE, "p_one"}, {DECL_AF, "a_one"},     {DECL_PDA, "d_one"},
	             {DECL_VIDEO, "v_one"}, {DECL_AUDIO, "au_one"},   {DECL_EMAIL, "em_one"}, {DECL_MAPDEF, "md_one"}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		offers.clear();
		kuCmdArgs args;
		args.TokenizeString("print", false);
		cmdSystem->ArgCompletion_DeclName(args, Collect, c.type);
		EXPECT_NE(std::find(offers.begin(), offers.end(), std::string("print ") + c.name), offers.end());
		if (c.type != DECL_TABLE) {
			EXPECT_EQ(std::find(offers.begin(), offers.end(), "print t_one"), offers.end()) << "only its own type";
		}
	}
	// the ready-made form, as r_materialOverride uses it
	const std::vector<std::string> materials =
	    Complete(kuCmdSystem::ArgCompletion_Decl<DECL_MATERIAL>, "r_materialOverride ");
	EXPECT_NE(std::find(materials.begin(), materials.end(), "r_materialOverride m_one"), materials.end());
	// the game registers model definitions: until then there is nothing to offer, and no error
	EXPECT_TRUE(Complete(kuCmdSystem::ArgCompletion_Decl<DECL_MODELDEF>, "x ").empty());
	declManager->Shutdown();
}

}  // namespace
