// The influence target on a running map with a player: what it gathers by radius and by its targets, what an
// activation changes (lights, speakers, GUIs, static models, world sounds, the flash, the field of view, the
// player's influence) and that the restore puts every changed thing back; the alternating activations, the
// delay, and its save record: walked to the byte by the independent reader, and the mends (counts and entity
// numbers from a damaged save).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Common.h"
#include "game/Event.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/movers/Target.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/player/Player.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/SaveFiles.h"
#include "game/world/Light.h"
#include "game/world/Misc.h"
#include "game/world/Sound.h"
#include "renderer/materials/Material.h"
#include "sound/SoundShader.h"
#include "tests/support/QuietSoundWorld.h"

namespace {

using namespace kuBoxGame;

class InfluenceEnvironment : public Environment {
public:
	void SetUp() override {
		// The files are written before the base set-up, so they are in place for whatever it
		// loads. Each entityDef ties a classname used by Spawn to its C++ class, which the casts
		// in the tests rely on.
		WriteFile("def/influencetest.def",
		          "entityDef target_setinfluence { \"spawnclass\" \"kuTarget_SetInfluence\" }\n"
		          "entityDef light { \"spawnclass\" \"kuLight\" }\n"
		          "entityDef speaker { \"spawnclass\" \"kuSound\" }\n"
		          "entityDef func_static { \"spawnclass\" \"kuStaticEntity\" }\n");
		// Two empty materials are enough: the tests compare material names and draw nothing with
		// them.
		WriteFile("materials/influencetest.mtr", "lights/cursed\n{\n}\nlights/plain\n{\n}\n");
		Environment::SetUp();
	}
};
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new InfluenceEnvironment);

// A sound world that logs its class fades.
class FadeWorld : public kuQuietSoundWorld {
public:
	std::vector<std::string> fades;
	// Logged as class, target level and seconds, so "0 -40.00 2.00" is class 0 fading to -40 over
	// two seconds. The text is copied into the vector, as va() reuses its buffer.
	void FadeSoundClasses(const int soundClass, const float to, const float over) override {
		fades.push_back(va("%d %.2f %.2f", soundClass, to, over));
	}
};

// A GUI manager whose FindGui answers one GUI per file name.
class SwapGuis : public kuRecording::Guis {
public:
	kuRecording::Gui cursed, cursed2;
	std::vector<std::string> found;
	// Any path other than "guis/cursed2.gui" gets the first GUI. The log of paths also shows which
	// lookups were not made.
	kuUserInterface* FindGui(const char* qpath, bool, bool, bool) override {
		found.push_back(qpath);
		return std::string(qpath) == "guis/cursed2.gui" ? &cursed2 : &cursed;
	}
};

// A null with the entity pointer type, which a bare nullptr would not carry into the event's
// argument.
kuEntity* const NONE = nullptr;

// The sound world and the GUI manager are members of the fixture, and the game is pointed at them
// while a test runs.
class InfluenceTargetTest : public GameTest {
protected:
	FadeWorld sounds;
	SwapGuis guis;
	kuUserInterfaceManager* savedGuis = nullptr;

	void SetUp() override {
		GameTest::SetUp();
		// The blend in the field of view test and the "from 90" in the saved record both start
		// from this value.
		g_fov.SetInteger(90);
		LoadBox(true);
		// Installed after the box is loaded, so that the running map uses the logging world.
		gameLocal.gameSoundWorld = &sounds;
		savedGuis = uiManager;
		uiManager = &guis;
	}
	void TearDown() override {
		// The global pointer is put back before the fixture goes, since the manager it points to
		// is one of its members and dies with it.
		uiManager = savedGuis;
		GameTest::TearDown();
	}
	// Builds the spawn arguments from "key=value" pairs parted by semicolons. For
	// "name=far;origin=600 0 0" the first turn finds '=' at 4 and ';' at 8 and sets name to "far";
	// the second starts at 9 and runs to the end of the string. Each pair needs its '='. An empty
	// string or a closing semicolon adds nothing.
	kuEntity* Spawn(const char* classname, const std::string& pairs) {
		kuDict args;
		args.Set("classname", classname);
		for (size_t at = 0; at < pairs.size();) {
			const size_t eq = pairs.find('=', at);
			size_t end = pairs.find(';', eq);
			// The last pair has no semicolon after it, so the end of the string closes it.
			end = end == std::string::npos ? pairs.size() : end;
			args.Set(pairs.substr(at, eq - at).c_str(), pairs.substr(eq + 1, end - eq - 1).c_str());
			at = end + 1;
		}
		kuEntity* ent = nullptr;
		// A non-fatal check, because GoogleTest's ASSERT macros work only in functions returning
		// void.
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent)) << classname << " " << pairs;
		return ent;
	}
	// The default name comes first, so a "name" among the caller's pairs replaces it when the same
	// key is set again.
	kuTarget_SetInfluence* Influence(const std::string& pairs) {
		kuEntity* ent = Spawn("target_setinfluence", "name=influence;" + pairs);
		Tick();  // it gathers once the map's entities exist
		return static_cast<kuTarget_SetInfluence*>(ent);
	}
	static kuVec3 LightColor(kuEntity* light) {
		kuVec3 c;
		light->GetColor(c);
		return c;
	}
	// The static model is asked for four components and the alpha is dropped, so that both colour
	// helpers return the same type.
	static kuVec3 StaticColor(kuEntity* s) {
		kuVec4 c;
		s->GetColor(c);
		return c.ToVec3();
	}
	// Runs whole ticks until the time is reached, so it may overshoot by part of a tick. Callers
	// leave a margin around the moments they test, such as 600 ms for a fade of 500.
	void RunFor(int ms) {
		const int end = gameLocal.time + ms;
		while (gameLocal.time < end) {
			Tick();
		}
	}
	// Copied into a standard vector, which GoogleTest can compare and print.
	static std::vector<int> Numbers(const kuList<int>& list) {
		std::vector<int> out;
		for (int i = 0; i < list.Num(); i++) {
			out.push_back(list[i]);
		}
		return out;
	}
};

// The target stands at the default origin. Within 256 units are the near light at 100, the plain
// one at 50, the prop and the speaker at 80; the far light at 600 is outside. The plain light
// lacks "color_cursed", so distance alone is not enough.
TEST_F(InfluenceTargetTest, ItGathersByRadiusOrByItsTargetsAndOnlyEntitiesWithTheirCursedKeys) {
	kuEntity* nearLight = Spawn("light", "name=near;origin=100 0 0;_color=1 1 1;color_cursed=1 0 0");
	kuEntity* farLight = Spawn("light", "name=far;origin=600 0 0;_color=1 1 1;color_cursed=1 0 0");
	kuEntity* plainLight = Spawn("light", "name=plain;origin=50 0 0;_color=1 1 1");
	kuEntity* prop = Spawn("func_static", "name=prop;origin=0 80 0;color_cursed=0 1 0");
	kuEntity* speaker = Spawn("speaker", "name=speaker;origin=0 -80 0;s_shader=hum;snd_cursed=howl");
	kuTarget_SetInfluence* t = Influence("radius=256;effect_lights=1");
	EXPECT_EQ(Numbers(t->GetLightList()), std::vector<int>{nearLight->entityNumber});
	EXPECT_EQ(Numbers(t->GetStaticList()), std::vector<int>{prop->entityNumber}) << "no effect key needed";
	EXPECT_TRUE(t->GetSoundList().Num() == 0) << "sounds were not asked for";
	(void)farLight;
	(void)plainLight;

	// its own targets, every kind on
	kuTarget_SetInfluence* own = static_cast<kuTarget_SetInfluence*>(
	    Spawn("target_setinfluence", "name=own;targetsOnly=1;effect_all=1;target=far;target1=speaker"));
	// This target was made with Spawn, not Influence, so the tick in which it gathers has to be
	// run here. The far light is now taken in spite of its distance, and the prop, near but not a
	// target, is left out.
	Tick();
	EXPECT_EQ(Numbers(own->GetLightList()), std::vector<int>{farLight->entityNumber});
	EXPECT_EQ(Numbers(own->GetSoundList()), std::vector<int>{speaker->entityNumber});
	EXPECT_TRUE(own->GetStaticList().Num() == 0);
}

TEST_F(InfluenceTargetTest, AnActivationChangesLightsModelsAndSpeakersAndTheRestorePutsThemBack) {
	kuEntity* light = Spawn("light",
	                        "name=lamp;origin=100 0 0;_color=0.5 0.5 0.5;color_cursed=1 0 0;"
	                        "mat_cursed=lights/cursed;texture=lights/plain");
	kuEntity* prop = Spawn("func_static", "name=prop;origin=0 80 0;color_cursed=0 1 0;_color=0.2 0.2 0.2");
	kuSound* replaced = static_cast<kuSound*>(Spawn("speaker", "name=a;origin=0 -80 0;s_shader=hum;snd_cursed=howl"));
	kuSound* overlaid =
	    static_cast<kuSound*>(Spawn("speaker", "name=b;origin=0 -90 0;s_shader=hum;snd_cursed=howl;overlayCursed=1"));
	kuTarget_SetInfluence* t = Influence("radius=256;effect_all=1;fade_time=0.5;time=2;influenceLevel=2");
	// The player's level and the speakers' shaders change within this call, so they are checked
	// before any tick; the colours need the half-second fade.
	t->ProcessEvent(&EV_Activate, Player());
	EXPECT_EQ(Player()->GetInfluenceLevel(), 2);
	EXPECT_STREQ(replaced->refSound.shader->GetName(), "howl");
	EXPECT_STREQ(overlaid->refSound.shader->GetName(), "hum") << "its own sound plays on, the cursed one on top";
	RunFor(600);
	EXPECT_EQ(LightColor(light), kuVec3(1, 0, 0));
	EXPECT_EQ(static_cast<kuLight*>(light)->GetRenderLight()->material->GetName(), std::string("lights/cursed"));
	EXPECT_EQ(StaticColor(prop), kuVec3(0, 1, 0));

	// two seconds after the activation all is back
	RunFor(2000);
	// About 2600 ms have passed since the activation: the restore was due at 2000, and the
	// remaining 600 outlast the fade time of 500.
	EXPECT_EQ(LightColor(light), kuVec3(0.5f, 0.5f, 0.5f));
	EXPECT_EQ(static_cast<kuLight*>(light)->GetRenderLight()->material->GetName(), std::string("lights/plain"));
	EXPECT_EQ(StaticColor(prop), kuVec3(0.2f, 0.2f, 0.2f));
	EXPECT_STREQ(replaced->refSound.shader->GetName(), "hum");
	EXPECT_STREQ(overlaid->refSound.shader->GetName(), "hum");
	EXPECT_EQ(Player()->GetInfluenceLevel(), 0);
}

TEST_F(InfluenceTargetTest, OnlyTheGuiSlotsWithACursedKeyAreSwappedAndTheyComeBack) {
	kuRecording::Gui first, second, third;
	// The plain key belongs to slot 0 and "gui_cursed3" to slot 2. The three slots thus cover a
	// GUI with a key, a GUI without one, and a key without a GUI.
	kuEntity* panel = Spawn("func_static",
	                        "name=panel;origin=0 40 0;gui_cursed=guis/cursed.gui;"
	                        "gui_cursed3=guis/cursed2.gui");
	panel->GetRenderEntity()->guis[0] = &first;
	panel->GetRenderEntity()->guis[1] = &second;
	kuTarget_SetInfluence* t = Influence("radius=256;effect_guis=1;triggerActivate=1");
	ASSERT_EQ(Numbers(t->GetGuiList()), std::vector<int>{panel->entityNumber});
	t->ProcessEvent(&EV_Activate, NONE);
	EXPECT_EQ(panel->GetRenderEntity()->guis[0], &guis.cursed);
	EXPECT_EQ(panel->GetRenderEntity()->guis[1], &second) << "no \"gui_cursed2\"";
	EXPECT_EQ(panel->GetRenderEntity()->guis[2], nullptr) << "an empty slot is not filled";
	// One lookup only: the GUI for the empty third slot is not even asked for.
	EXPECT_EQ(guis.found, std::vector<std::string>{"guis/cursed.gui"});
	// "triggerActivate": no timed restore; the next activation restores
	EXPECT_TRUE(t->AwaitingRestore());
	RunFor(3000);
	EXPECT_EQ(panel->GetRenderEntity()->guis[0], &guis.cursed);
	t->ProcessEvent(&EV_Activate, NONE);
	EXPECT_FALSE(t->AwaitingRestore());
	EXPECT_EQ(panel->GetRenderEntity()->guis[0], &first);
	EXPECT_EQ(panel->GetRenderEntity()->guis[1], &second);
	// The panel outlives this function but the GUIs are locals, so the slots are emptied before
	// they go out of scope.
	panel->GetRenderEntity()->guis[0] = nullptr;
	panel->GetRenderEntity()->guis[1] = nullptr;
}

TEST_F(InfluenceTargetTest, WorldSoundsFadeDownOnceAndBackAtHalfTheTime) {
	kuTarget_SetInfluence* t = Influence("fadeWorldSounds=2;time=1");
	t->ProcessEvent(&EV_Activate, NONE);
	EXPECT_EQ(sounds.fades, std::vector<std::string>{"0 -40.00 2.00"});
	// Just past "time=1", when the restore fades class 0 back to level 0 over one second, half of
	// the two it took going down.
	RunFor(1100);
	EXPECT_EQ(sounds.fades, (std::vector<std::string>{"0 -40.00 2.00", "0 0.00 1.00"}));
	// a second application does not fade them down again (the mark stays)
	t->ProcessEvent(&EV_Activate, NONE);
	EXPECT_EQ(sounds.fades.size(), 2u);
}

// The first pass drops the view once the blend has ended, the second keeps it at 60 until the
// restore. Both blend from 90 to 60 over one second and restore after five.
TEST_F(InfluenceTargetTest, TheFieldOfViewBlendsToItsValueAndIsLeftOrHandedBack) {
	for (const bool leave : {false, true}) {
		SCOPED_TRACE(leave);
		kuTarget_SetInfluence* t =
		    Influence(std::string("fov=60;fovTime=1;time=5") + (leave ? ";leaveFOV=1;name=left" : ";name=back"));
		t->ProcessEvent(&EV_Activate, NONE);
		const int from = gameLocal.time;
		RunFor(500);
		// Measured from the real game time, because RunFor may overshoot: at exactly 500 ms, f is
		// 0.5 and the view 90 - 15 = 75.
		const float f = (gameLocal.time - from) / 1000.0f;
		EXPECT_NEAR(Player()->influenceFov, 90.0f - 30.0f * f, 0.5f) << "75 half-way";
		RunFor(600);
		EXPECT_EQ(Player()->influenceFov, leave ? 60.0f : 0.0f);
		// With the blend over, the target must stop thinking, whether or not it keeps the view.
		EXPECT_EQ(t->thinkFlags & TF_THINK, 0);
		// Brings the total to about 5100 ms, past the restore at 5000.
		RunFor(4000);
		EXPECT_EQ(Player()->influenceFov, 0.0f) << "the restore hands the view back";
		// Removed so that the second pass runs with its own target alone.
		delete t;
	}
}

TEST_F(InfluenceTargetTest, TheFlashTurnsTheScreenWhiteAtOnceAndTheInfluenceSoundFollowsIt) {
	kuTarget_SetInfluence* t = Influence("flashIn=0.5;snd_influence=whisper;time=3;delay=0");
	// The event is looked up by name, so that IsPosted can ask whether this one is pending on the
	// target.
	const kuEventDef* startSound = kuEventDef::FindEvent("startSoundShader");
	t->ProcessEvent(&EV_Activate, NONE);
	EXPECT_TRUE(kuEvent::IsPosted(t, startSound)) << "the influence sound, due when the flash ends";
	Tick();
	// 0.5 taken whole as milliseconds: at once
	EXPECT_EQ(Player()->playerView.fadeColor, kuVec4(1, 1, 1, 1));
	// This run and the next stand on either side of the half second: still white after one tick
	// and 450 ms, cleared after 100 ms more.
	RunFor(450);
	EXPECT_EQ(Player()->playerView.fadeColor, kuVec4(1, 1, 1, 1));
	RunFor(100);
	EXPECT_EQ(Player()->playerView.fadeColor, kuVec4(0, 0, 0, 0)) << "cleared half a second later";
	EXPECT_FALSE(kuEvent::IsPosted(t, startSound)) << "and the sound started with it";
}

TEST_F(InfluenceTargetTest, AFirstDelayPostponesTheActivationOnceAndWithTriggerActivateItThenRestores) {
	kuEntity* light = Spawn("light", "name=lamp;origin=100 0 0;_color=1 1 1;color_cursed=0 0 1");
	// With no fade time the colour jumps, so it tells at once whether the activation has happened.
	// "time=10" keeps the restore well beyond the 1100 ms run here.
	kuTarget_SetInfluence* t = Influence("radius=256;effect_lights=1;delay=1;fade_time=0;time=10");
	t->ProcessEvent(&EV_Activate, NONE);
	RunFor(500);
	EXPECT_EQ(LightColor(light), kuVec3(1, 1, 1)) << "not yet";
	RunFor(600);
	EXPECT_EQ(LightColor(light), kuVec3(0, 0, 1));
	// with "triggerActivate", the postponed activation finds the restore pending and restores instead
	kuTarget_SetInfluence* toggle = Influence("name=toggle;radius=256;effect_lights=1;delay=1;triggerActivate=1");
	toggle->ProcessEvent(&EV_Activate, NONE);
	// The restore is marked as pending as soon as the activation is postponed, before any light
	// has changed. That is why the delayed call takes the restoring branch.
	EXPECT_TRUE(toggle->AwaitingRestore());
	RunFor(1100);
	EXPECT_FALSE(toggle->AwaitingRestore());
}

TEST_F(InfluenceTargetTest, TheIndependentReaderWalksAnActiveInfluencesRecordToTheByte) {
	kuEntity* light = Spawn("light", "name=lamp;origin=100 0 0;_color=1 1 1;color_cursed=1 0 0");
	kuEntity* speaker = Spawn("speaker", "name=hum;origin=0 -80 0;s_shader=hum;snd_cursed=howl");
	kuEntity* prop = Spawn("func_static", "name=prop;origin=0 80 0;color_cursed=0 1 0");
	kuRecording::Gui first;
	kuEntity* panel = Spawn("func_static", "name=panel;origin=0 40 0;gui_cursed=guis/cursed.gui");
	panel->GetRenderEntity()->guis[0] = &first;
	// The keys give each field a value of its own where they can, so that two fields read in the
	// wrong order show up in the text.
	kuTarget_SetInfluence* t = Influence(
	    "radius=256;effect_all=1;flashIn=0.5;flashOut=0.25;snd_flashin=whoosh;snd_flashout=hiss;"
	    "fov=60;fovTime=1.5;time=5;fadeWorldSounds=2");
	t->ProcessEvent(&EV_Activate, NONE);
	const int activated = gameLocal.time;
	// Stops 100 ms into a blend of 1500, so the record is that of an influence still at work.
	RunFor(100);
	// Fatal, as the expected text has one entity number per list, and a different count would
	// shift all that follows.
	ASSERT_TRUE(t->GetGuiList().Num() == 1 && t->GetStaticList().Num() == 1);
	SaveFiles files;
	// an empty object list: an object's whole record would follow the close
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		// The qualified name calls this class's own Save directly, without virtual dispatch.
		t->kuTarget_SetInfluence::Save(&save);
	});
	const std::string out = kuPythonTool::ReadSave(files, "--influence", "influence_save");
	// The reader's whole output is compared, down to "end". The duration is "fovTime" in
	// milliseconds, 1.5 * 1000 = 1500, and "awaiting 0" follows from the missing
	// "triggerActivate".
	EXPECT_EQ(out, va("lights %d\nguis %d\nspeakers %d\nstatics %d\n"
	                  "flash 0.5 0.25 delay 0 sounds whoosh hiss\n"
	                  "view 0\n"
	                  "fov start %g duration 1500 from 90 to 60\n"
	                  "faded 1 awaiting 0\n"
	                  "savedGuis 1\nend\n",
	                  light->entityNumber, panel->entityNumber, speaker->entityNumber, prop->entityNumber,
	                  static_cast<float>(activated)));
	panel->GetRenderEntity()->guis[0] = nullptr;
}

TEST_F(InfluenceTargetTest, ADamagedRecordFailsThroughTheReaderAndDropsEntityNumbersOutsideTheTable) {
	kuTarget_SetInfluence* t = Influence("");
	SaveFiles huge;
	// The whole record is one huge number, taken as the count of lights. The error has to name the
	// light list, which shows that the count itself was refused.
	huge.Write([](kuSaveGame& save) { save.WriteInt(0x7fffffff); });
	kuRestoreGame reader = huge.Reader();
	EXPECT_NE(Error([&] { t->kuTarget_SetInfluence::Restore(&reader); }).find("light"), std::string::npos);

	// a record whose light list holds a number past the table and a negative one: the lists are read first
	// (the rest of this short record then fails through the reader)
	SaveFiles odd;
	odd.Write([&](kuSaveGame& save) {
		// A count of three, then 5, a number 7 past MAX_GENTITIES and -2; only the 5 may stay in
		// the list.
		save.WriteInt(3);
		save.WriteInt(5);
		save.WriteInt(MAX_GENTITIES + 7);
		save.WriteInt(-2);
		for (int i = 0; i < 3; i++) {
			save.WriteInt(0);
		}
	});
	kuRestoreGame oddReader = odd.Reader();
	EXPECT_NE(Error([&] { t->kuTarget_SetInfluence::Restore(&oddReader); }), "<no error>");
	// The list can be checked although the restore failed, because it was filled before the reader
	// ran out of data.
	EXPECT_EQ(Numbers(t->GetLightList()), std::vector<int>{5});
}

}  // namespace
