#ifndef FRAMEWORK_TESTS_SCREENCLASSICGAME_H
#define FRAMEWORK_TESTS_SCREENCLASSICGAME_H

// A classic game for the tests that only shows a palette and a screen the test
// fills in; Frame reports the screen valid while drawNext is set.

#include <cstdint>

#include "framework/ClassicGame.h"

class kuScreenClassicGame : public kuClassicGame {
public:
	bool drawNext = true;
	uint32_t palette[256] = {};
	uint8_t screen[CLASSIC_SCREEN_WIDTH * CLASSIC_SCREEN_HEIGHT] = {};

	void Startup(int, bool) override {}
	bool Frame(int, kuUserCmdMgr*) override { return drawNext; }
	void Shutdown() override {}
	bool IsExpansionDirty() const override { return false; }
	void ClearExpansionDirty() override {}
	void SelectGame(int) override {}
	const uint32_t* GetPalette() const override { return palette; }
	const uint8_t* GetScreen() const override { return screen; }
	void PostKeyEvent(int, bool) override {}
};

#endif
