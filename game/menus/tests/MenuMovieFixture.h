#ifndef GAME_MENUS_TESTS_MENUMOVIEFIXTURE_H
#define GAME_MENUS_TESTS_MENUMOVIEFIXTURE_H

// A handler on the fixture movie of tools/make_menu_fixtures.py, over a game
// folder of the test's own with the declarations and images the movie needs
// and the engine font its texts name: every character measures 10 units.

#include <string>

#include "framework/decls/tests/DeclTestFixture.h"
#include "game/menus/tests/MenuTestSupport.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "swf/tests/SWFTestHelpers.h"

namespace menutest {

class MenuMovieTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Start();
		globalImages->Init();
		seen.clear();
		live = 0;
		Put("newfonts/fixed/48.dat", FixedAdvanceFont());
		Restart();
		ASSERT_TRUE(handler.GetGUI()->IsLoaded());
		for (int i = 0; i < NUM_MENU_SOUNDS; i++) {
			handler.SetSound(static_cast<menuSounds_t>(i), ("sound" + std::to_string(i)).c_str());
		}
		testCommon.Clear();
	}
	void TearDown() override {
		handler.Cleanup();
		EXPECT_EQ(live, 0) << "widgets leaked or freed twice";
		R_ResetFonts();
		globalImages->Shutdown();
		DeclTest::TearDown();
	}
	// The handler on a fresh copy of the movie, active and taking input; its widgets go.
	void Restart() {
		PutGameFile("swf/" + name + ".swf", ReadHostFile("game/menus/tests/data/menu.swf"));
		handler.Initialize(name.c_str(), &sounds);
		handler.ActivateMenu(true);
		handler.GetGUI()->inhibitControl = true;
	}
	kuSWFScriptObject& Root() { return handler.GetGUI()->GetRootObject(); }
	kuSWFSpriteInstance* Sprite(const char* a, const char* b = nullptr, const char* c = nullptr,
	                            const char* d = nullptr) {
		return Root().GetNestedSprite(a, b, c, d);
	}
	kuSWFTextInstance* Text(const char* a, const char* b = nullptr, const char* c = nullptr, const char* d = nullptr) {
		return Root().GetNestedText(a, b, c, d);
	}
	std::string TextOf(const char* a, const char* b = nullptr, const char* c = nullptr, const char* d = nullptr) {
		kuSWFTextInstance* t = Text(a, b, c, d);
		return t != nullptr ? t->GetText().c_str() : "<none>";
	}

	std::string name = "menu_fixture";
	Handler handler;
	RecordingSoundWorld sounds;
};

}  // namespace menutest

#endif
