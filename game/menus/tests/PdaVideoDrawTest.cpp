// The PDA's video disks drawn through the real renderer on the virtual
// display: the selected video's preview picture fills its frame until the
// video plays, then the video's cinematic (a RoQ of four colours, a quarter
// second each) takes its place and its frames change as it runs; stopping it
// brings the preview back.

#include <string>
#include <vector>

#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclPDA.h"
#include "game/Game_local.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/menus/MenuScreen_PDA_VideoDisks.h"
#include "game/player/Player.h"
#include "kulib/CVar.h"
#include "renderer/Font.h"
#include "renderer/tests/RenderTestFixture.h"
#include "swf/SWF.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/tests/SWFTestHelpers.h"
#include "tests/support/WaitUntil.h"

extern kuCVar swf_timescale;
extern kuCVar g_useOldPDAStrings;

namespace {

class ChannelEmitter : public kuSoundEmitter {
public:
	bool on[32] = {};
	void Free(bool) override {}
	void UpdateEmitter(const kuVec3&, int, const soundShaderParms_t*) override {}
	int StartSound(const kuSoundShader*, const int channel, float, int, bool) override {
		on[channel] = true;
		return 0;
	}
	void ModifySound(const int, const soundShaderParms_t*) override {}
	void StopSound(const int channel) override { on[channel] = false; }
	void FadeSound(const int, float, float) override {}
	bool CurrentlyPlaying(const int channel) const override { return on[channel]; }
	float CurrentAmplitude() override { return 0.0f; }
	int Index() const override { return 1; }
	void Reset() override {}
};

class VideoPlayer : public kuPlayer {
public:
	ChannelEmitter emitter;
	bool StartSoundShader(const kuSoundShader*, int channel, int, bool, int*) override {
		emitter.on[channel] = true;
		return true;
	}
	void StopSound(int channel, bool) override { emitter.on[channel] = false; }
};

class VideoPda : public kuMenuHandler_PDA {
public:
	kuPlayer* local = nullptr;
	kuPlayer* LocalPlayer() const override { return local; }
};

const char* const FILES[] = {"newpdas/pda_test.pda",       "materials/pda_test.mtr", "textures/pda/preview_a.tga",
                             "textures/pda/preview_b.tga", "video/pda/vid_a.roq",    "video/pda/vid_b.roq"};

// The preview colours of the two videos, as tools/make_pda_movie.py writes them.
const rgb_t PREVIEW_A = {40, 200, 90};
const rgb_t PREVIEW_B = {70, 180, 110};

class PdaVideoDrawTest : public RenderTest {
protected:
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		for (const char* name : FILES) {
			const bytes_t bytes = ReadHostFile(std::string("game/menus/tests/data/pda/") + name);
			ASSERT_FALSE(bytes.empty()) << name << " is written by tools/make_pda_movie.py";
			PutGameFile(name, bytes);
		}
		const std::string font = FixedAdvanceFont();
		PutGameFile("newfonts/Arial_Narrow/48.dat", bytes_t(font.begin(), font.end()));
		const bytes_t movie = ReadHostFile("base/swf/pda.swf");
		ASSERT_FALSE(movie.empty()) << "base/swf/pda.swf is made by the build";
		PutGameFile("swf/pda.swf", movie);
		oldPdaStrings = g_useOldPDAStrings.GetBool();
		g_useOldPDAStrings.SetBool(true);
		timescale = swf_timescale.GetFloat();
		swf_timescale.SetFloat(0.0f);
		// the declarations of the files put after the renderer's start
		declManager->RegisterDeclFolder("materials", ".mtr", DECL_MATERIAL);
		declManager->RegisterDeclFolder("newpdas", ".pda", DECL_PDA);

		player.entityNumber = 0;
		gameLocal.entities[0] = &player;
		gameLocal.spawnIds[0] = 1;
		player.name = "player1";
		player.refSound.referenceSound = &player.emitter;
		delete player.pdaMenu;
		player.pdaMenu = &pda;
		for (const char* name : {"pda_own", "pda_one"}) {
			player.inventory.pdas.Append(static_cast<const kuDeclPDA*>(declManager->FindType(DECL_PDA, name, false)));
		}
		for (const char* name : {"vid_a", "vid_b"}) {
			player.inventory.videos.Append(
			    static_cast<const kuDeclVideo*>(declManager->FindType(DECL_VIDEO, name, false)));
		}
		ASSERT_NE(player.inventory.videos[0], nullptr);
		pda.local = &player;
		pda.Initialize("pda", nullptr);
		ASSERT_TRUE(pda.GetGUI()->IsLoaded());
		player.TogglePDA();
		kuSWFSpriteInstance* root = pda.GetGUI()->GetMainSpriteInstance();
		for (int i = 0; i < 30 && pda.NextScreen() == -1; i++) {
			root->Run();
			root->RunActions();
		}
		pda.Update();
		kuWidgetAction tab;
		tab.Set(WIDGET_ACTION_SELECT_TAB, kuMenuHandler_PDA::PDA_AREA_VIDEO_DISKS);
		pda.HandleAction(tab, kuWidgetEvent(), nullptr);
		pda.Update();
		ASSERT_EQ(pda.ActiveScreen(), kuMenuHandler_PDA::PDA_AREA_VIDEO_DISKS);
		// the screen's roll-on, to its resting frame
		for (int i = 0; i < 4; i++) {
			root->Run();
			root->RunActions();
		}
		screen = dynamic_cast<kuMenuScreen_PDA_VideoDisks*>(pda.GetMenuScreen(kuMenuHandler_PDA::PDA_AREA_VIDEO_DISKS));
		ASSERT_NE(screen, nullptr);
	}
	void TearDown() override {
		if (IsSkipped()) {
			return;
		}
		player.pdaMenu = nullptr;
		player.refSound.referenceSound = nullptr;
		pda.Cleanup();
		gameLocal.entities[0] = nullptr;
		gameLocal.spawnIds[0] = -1;
		swf_timescale.SetFloat(timescale);
		g_useOldPDAStrings.SetBool(oldPdaStrings);
		R_ResetFonts();
		RenderTest::TearDown();
	}
	void Frame() {
		screen->Update();
		pda.Update();
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
	}
	// The middle of the video's frame: stage (928, 226) of the 1280 x 720 stage, whose middle 960 units the
	// 320 x 240 window shows.
	static rgb_t VideoPixel() { return ReadPixel((928 - 160) / 3, HEIGHT - 1 - 226 / 3); }
	void Press(int button) {
		screen->VideoList().GetChildByIndex(button).ReceiveEvent(
		    kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, kuSWFParmList()));
	}
	static bool Same(const rgb_t& a, const rgb_t& b) { return Near(a, b.r, b.g, b.b, 12); }

	float timescale = 1.0f;
	bool oldPdaStrings = false;
	VideoPda pda;
	VideoPlayer player;
	kuMenuScreen_PDA_VideoDisks* screen = nullptr;
};

TEST_F(PdaVideoDrawTest, ThePlayingCinematicTakesThePreviewsPlaceWithChangingFramesUntilItStops) {
	Frame();
	rgb_t got = VideoPixel();
	EXPECT_TRUE(Same(got, PREVIEW_A)) << got.r << " " << got.g << " " << got.b;

	Press(0);
	ASSERT_NE(player.GetVideoMaterial(), nullptr);
	Frame();
	const rgb_t first = VideoPixel();
	EXPECT_FALSE(Same(first, PREVIEW_A)) << "the cinematic, not the preview: " << first.r << " " << first.g << " "
	                                     << first.b;
	// its next colour comes a quarter second in; the frames are drawn until it shows, within a generous bound
	rgb_t later = first;
	EXPECT_TRUE(WaitUntil(
	    [&] {
		    Frame();
		    later = VideoPixel();
		    return !Same(later, first);
	    },
	    20000))
	    << "the cinematic's frames do not change: " << first.r << " " << first.g << " " << first.b;
	EXPECT_FALSE(Same(later, PREVIEW_A));

	// the same button stops it: the preview is back
	Press(0);
	EXPECT_EQ(player.GetVideoMaterial(), nullptr);
	Frame();
	got = VideoPixel();
	EXPECT_TRUE(Same(got, PREVIEW_A)) << got.r << " " << got.g << " " << got.b;
	// and the next video's preview follows the focus
	kuWidgetAction down;
	down.Set(WIDGET_ACTION_SCROLL_VERTICAL, 1);
	screen->VideoList().HandleAction(down, kuWidgetEvent(WIDGET_EVENT_SCROLL_DOWN, 0, nullptr, kuSWFParmList()),
	                                 &screen->VideoList());
	Frame();
	got = VideoPixel();
	EXPECT_TRUE(Same(got, PREVIEW_B)) << got.r << " " << got.g << " " << got.b;
}

}  // namespace
