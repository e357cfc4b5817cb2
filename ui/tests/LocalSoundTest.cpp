// The script command "localSound" is heard through the game sound world the engine core hands
// out, recorded through OpenAL Soft's wave-file output.

#include <gtest/gtest.h>

#include <string>

#include "ui/tests/GuiSoundSupport.h"
#include "ui/tests/GuiTestSupport.h"

namespace {

using guisound::Level;

class LocalSoundTest : public GuiTest {};

TEST_F(LocalSoundTest, LocalSoundIsHeardThroughTheGameWorld) {
	Put("sound/t/tone.wav", guisound::Tone(22050));
	Put("sound/t.sndshd", "sound gui_tone { sound/t/tone.wav }\n");
	kuUserInterfaceLocal* gui = Load(
	    "windowDef Desktop { rect 0, 0, 640, 480 windowDef w { rect 0, 0, 1, 1"
	    " onNamedEvent go { localSound \"gui_tone\" ; } onNamedEvent quiet { localSound \"\" ; } } }",
	    "guis/sound.gui");
	ASSERT_NE(gui, nullptr);

	guisound::WaveRecording rec;
	ASSERT_TRUE(rec.Start("kugui_sound"));
	guisound::kuWorldCommon& worldCommon = rec.worldCommon;

	// a quiet step, then the sound; each begins where the recording stands once the event is mixed
	double begins[2] = {};
	const char* events[2] = {"quiet", "go"};
	for (int step = 0; step < 2; step++) {
		kuCommon* saved = common;
		common = &worldCommon;
		gui->HandleNamedEvent(events[step]);
		common = saved;
		soundSystem->Render();
		begins[step] = rec.Written();
		rec.RenderUntil(begins[step] + 0.5);
	}
	rec.Stop();
	const double quiet = Level(rec.file, begins[0] + 0.15, begins[0] + 0.4);
	const double heard = Level(rec.file, begins[1] + 0.15, begins[1] + 0.4);
	rec.Remove();
	EXPECT_LT(quiet, 0.005);
	EXPECT_GT(heard, 0.02);
}

}  // namespace
