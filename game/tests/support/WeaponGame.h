#ifndef GAME_TESTS_SUPPORT_WEAPONGAME_H
#define GAME_TESTS_SUPPORT_WEAPONGAME_H

// The shipped weapons in a test's game folder: their models, animations and scripts written by the generators,
// their definitions and ammunition taken from the shipped game definitions, beside the test's own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/files/FileSystem.h"
#include "game/tests/support/BoxGame.h"
#include "renderer/models/ModelManager.h"
#include "tests/support/TestCommon.h"
#include "ui/UserInterface.h"

namespace kuWeaponGame {

// The render model and GUI managers the engine started with, for the tests that put a stand-in over them.
inline kuRenderModelManager* realModels = nullptr;
inline kuUserInterfaceManager* realGuis = nullptr;

inline std::string ReadHost(const std::string& path) {
	const std::vector<uint8_t> bytes = kuReadHostFile(path);
	return std::string(bytes.begin(), bytes.end());
}

// The blocks "entityDef <prefix>..." of a definition file's text, whole.
inline std::string DefsOf(const std::string& text, const std::string& prefix) {
	std::string out;
	for (size_t at = text.find("entityDef " + prefix); at != std::string::npos;
	     at = text.find("entityDef " + prefix, at + 1)) {
		const size_t end = text.find("\n}", at);
		out += text.substr(at, end + 2 - at) + "\n";
	}
	return out;
}

// Writes defFile with the shipped weapons and ammunition and the test's defs, and a main script that includes
// the weapon scripts and the test's script.
class Environment : public kuBoxGame::Environment {
public:
	Environment(const char* defFile, const char* defs, const char* script = "")
	    : defFile(defFile), defs(defs), script(script) {}

	void SetUp() override {
		realModels = renderModelManager;
		realGuis = uiManager;
		std::string base = fileSystem->RelativePathToOSPath("x", "fs_basepath").c_str();
		base.resize(base.size() - 1);
		ASSERT_EQ(system(("/usr/bin/python3 tools/make_weapon_data.py '" + base + "'").c_str()), 0);
		ASSERT_EQ(system(("/usr/bin/python3 tools/make_anim_data.py '" + base + "'").c_str()), 0);
		const std::string gameDefs = ReadHost("base/def/game.def");
		ASSERT_FALSE(gameDefs.empty());
		kuBoxGame::WriteFile(defFile, DefsOf(gameDefs, "weapon_") + DefsOf(gameDefs, "ammo_") + defs);
		kuBoxGame::Environment::SetUp();
		kuBoxGame::WriteFile("script/vork_defs.script", ReadHost("base/script/vork_defs.script"));
		// the default font without glyphs, which a weapon's GUI registers when it loads: nothing here draws
		std::string font = "kuf*";
		for (int v : {48, 40, -10, 0}) {
			font += static_cast<char>((v >> 8) & 255);
			font += static_cast<char>(v & 255);
		}
		kuBoxGame::WriteFile("newfonts/Arial_Narrow/48.dat", font);
		kuBoxGame::WriteFile(
		    "script/vork_main.script",
		    std::string("float GAME_FPS;\n#include \"script/weapons.script\"\n") + script + "void vork_main() {\n}\n");
	}

private:
	std::string defFile;
	std::string defs;
	std::string script;
};

}  // namespace kuWeaponGame

#endif
