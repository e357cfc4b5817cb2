// The HUD's notices on the shipped "hud" movie: the download and security
// notices with the markers the movie raises after them, objectives, the
// location and the respawn message; and the audio-log and radio bars, held
// against tools/hud_bars_model.py under a seeded game generator and clock.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "framework/decls/DeclPDA.h"
#include "game/menus/tests/HudTestFixture.h"
#include "game/tests/support/RoomWorld.h"
#include "game/world/Misc.h"
#include "kulib/LangDict.h"
#include "swf/SWFDisplayEntry.h"

namespace {

class HudNoticeTest : public HudTest {
protected:
	void PutFiles() override {
		// the PDA's own texts, not the dictionary's keys
		cvarSystem->SetCVarBool("g_useOldPDAStrings", true);
		Put("newpdas/hud.pda",
		    "pda pda_hud { name \"^1Ann ^7Smith\" security \"red\" }\n"
		    "pda pda_plain { name \"Bob\" }\n");
	}
	void TearDown() override {
		cvarSystem->SetCVarBool("g_useOldPDAStrings", false);
		HudTest::TearDown();
	}
	const kuDeclPDA* Pda(const char* name) {
		return static_cast<const kuDeclPDA*>(declManager->FindType(DECL_PDA, name));
	}
	std::string Global(const char* name) { return hud.GetGUI()->GetGlobal()->Get(name).ToString().c_str(); }
	// The movie's own timeline, a frame at a time.
	void Step(int frames) {
		kuSWFSpriteInstance* root = hud.GetGUI()->GetRootObject().GetSprite();
		for (int i = 0; i < frames; i++) {
			root->Run();
			root->RunActions();
		}
	}
	static void Hide(kuSWFSpriteInstance* s) {
		s->StopFrame(1);
		s->SetVisible(false);
	}
	// A fixture movie in place of the shipped one, shown by the first update.
	void ShowFixture(const char* name) {
		PutGameFile(std::string("swf/") + name + ".swf",
		            ReadHostFile(std::string("game/menus/tests/data/") + name + ".swf"));
		hud.Initialize(name, &sounds);
		hud.ActivateMenu(true);
		hud.Update();
		screen = hud.GetHud();
		ASSERT_NE(screen, nullptr);
	}
};

// ---- downloads and markers

TEST_F(HudNoticeTest, DownloadsRollOnWithTheirTextsAndThePDANameWithoutColours) {
	kuSWFSpriteInstance* video = Sprite("_center", "videoDownload");
	kuSWFSpriteInstance* security = Sprite("_center", "security");
	kuSWFSpriteInstance* pda = Sprite("_center", "pdaDownload");
	ASSERT_NE(video, nullptr);
	ASSERT_NE(security, nullptr);
	ASSERT_NE(pda, nullptr);

	screen->DownloadVideo();
	EXPECT_TRUE(Visible(video));
	EXPECT_EQ(Frame(video), video->FindFrame("rollOn"));
	kuSWFTextInstance* heading = Text("_center", "videoDownload", "info", "txtHeading");
	EXPECT_EQ(TextOf(heading), "#str_02033");
	EXPECT_FLOAT_EQ(heading->strokeStrength, 0.9f);
	EXPECT_FLOAT_EQ(heading->strokeWeight, 2.0f);

	screen->UpdatedSecurity();
	EXPECT_EQ(Frame(security), security->FindFrame("rollOn"));
	EXPECT_EQ(TextOf(Text("_center", "security", "info", "txtVal")), "#str_02032");

	const struct {
		const char* pda;
		bool securityUpdate;
		const char* name;
	} cases[] = {{"pda_hud", false, "Ann Smith"}, {"pda_plain", true, "Bob"}, {"pda_hud", true, "Ann Smith"}};
	for (const auto& c : cases) {
		Hide(pda);
		Hide(security);
		ASSERT_NE(Pda(c.pda), nullptr) << c.pda;
		screen->DownloadPDA(Pda(c.pda), c.securityUpdate);
		EXPECT_TRUE(Visible(pda)) << c.pda;
		EXPECT_EQ(Frame(pda), pda->FindFrame("rollOn"));
		EXPECT_EQ(Global("pdaNameDownload"), c.name);
		EXPECT_EQ(Global("pdaDownloadHeading"), "#str_02031");
		kuSWFTextInstance* name = Text("_center", "pdaDownload", "info", "txtName");
		EXPECT_EQ(TextOf(name), "") << "the movie writes the name from its global";
		EXPECT_FLOAT_EQ(name->strokeStrength, 0.9f);
		EXPECT_FLOAT_EQ(Text("_center", "pdaDownload", "info", "txtHeading")->strokeWeight, 2.0f);
		EXPECT_EQ(Visible(security), c.securityUpdate) << c.pda;
	}
}

TEST_F(HudNoticeTest, TheMovieRaisesEachMarkerAfterItsDownloadAndTheOpenedPDAClearsThem) {
	Step(1);
	kuSWFSpriteInstance* newPDA = Sprite("_bottomLeft", "newPDA");
	kuSWFSpriteInstance* newVideo = Sprite("_bottomLeft", "newVideo");
	EXPECT_FALSE(Visible(newPDA));
	EXPECT_FALSE(Visible(newVideo));

	screen->DownloadPDA(Pda("pda_hud"), true);
	Step(10);
	EXPECT_EQ(TextOf(Text("_center", "pdaDownload", "info", "txtName")), "Ann Smith");
	EXPECT_EQ(TextOf(Text("_center", "pdaDownload", "info", "txtHeading")), "#str_02031");
	EXPECT_FALSE(Visible(newPDA)) << "not while the download shows";
	Step(100);
	EXPECT_FALSE(Visible(Sprite("_center", "pdaDownload")));
	EXPECT_FALSE(Visible(Sprite("_center", "security")));
	EXPECT_TRUE(Visible(newPDA)) << "raised by the movie as the download ends";
	EXPECT_FALSE(Visible(newVideo));

	screen->DownloadVideo();
	Step(110);
	EXPECT_TRUE(Visible(newVideo));
	Step(200);
	EXPECT_TRUE(Visible(newPDA)) << "the markers stay until the PDA opens";
	EXPECT_TRUE(Visible(newVideo));

	screen->DownloadPDA(Pda("pda_plain"), true);
	screen->DownloadVideo();
	Step(5);
	screen->ClearNewPDAInfo();
	for (const char* name : {"newPDA", "newVideo"}) {
		EXPECT_EQ(Frame(Sprite("_bottomLeft", name)), 1) << name;
	}
	for (const char* name : {"security", "pdaDownload", "videoDownload"}) {
		EXPECT_EQ(Frame(Sprite("_center", name)), 1) << name;
	}
	Step(200);
	EXPECT_FALSE(Visible(newPDA));
	EXPECT_FALSE(Visible(newVideo)) << "a cut-off download raises no marker";
}

// The notice makes its texts again whenever it goes back to an earlier frame: at its own end, when the opened PDA
// clears it, and when it comes up again before it has ended. In the fixture its text has a neighbour, which the
// movie's pool hands the old text's slot to: the notice's text is always the one the notice has now.
TEST_F(HudNoticeTest, TheSecurityTextIsTheOneTheNoticeHasNowAfterItWentBack) {
	ShowFixture("hud_texts");
	kuSWFSpriteInstance* security = Sprite("_center", "security");
	ASSERT_NE(security, nullptr);
	ASSERT_NE(Text("_center", "security", "txtNote"), nullptr);
	screen->UpdatedSecurity();
	EXPECT_EQ(TextOf(Text("_center", "security", "info", "txtVal")), "#str_02032");

	const struct {
		const char* what;
		int frames;  // of the movie's own timeline
		bool cleared;
		bool madeAgain;
	} cases[] = {
	    {"after the notice ended", 100, false, true},
	    {"after the opened PDA cleared it", 5, true, true},
	    {"again while it shows", 20, false, true},
	    {"again at once", 0, false, false},
	};
	for (const auto& c : cases) {
		Step(c.frames);
		if (c.cleared) {
			screen->ClearNewPDAInfo();
			EXPECT_EQ(Frame(security), 1) << c.what;
		}
		const int lookups = screen->BindingLookups();
		screen->UpdatedSecurity();
		if (!c.madeAgain) {
			EXPECT_EQ(screen->BindingLookups(), lookups) << "nothing made again, nothing looked up";
		}
		EXPECT_TRUE(Visible(security)) << c.what;
		EXPECT_EQ(Frame(security), security->FindFrame("rollOn")) << c.what;
		kuSWFTextInstance* text = Text("_center", "security", "info", "txtVal");
		kuSWFTextInstance* note = Text("_center", "security", "txtNote");
		EXPECT_EQ(TextOf(text), "#str_02032") << c.what;
		EXPECT_FLOAT_EQ(text->strokeStrength, 0.9f) << c.what;
		EXPECT_FLOAT_EQ(text->strokeWeight, 2.0f) << c.what;
		EXPECT_EQ(TextOf(note), "") << c.what;
		EXPECT_FALSE(note->stroke) << c.what;
	}
}

// A text the screen holds lives in its movie's pool, which goes with the movie: a screen that outlives its movie
// lets go of the texts it holds without reaching into it, whether they are still shown or were made again.
TEST_F(HudNoticeTest, AScreenThatOutlivesItsMovieLetsGoOfItsTexts) {
	for (bool madeAgain : {false, true}) {
		SCOPED_TRACE(madeAgain ? "texts made again" : "texts of the show");
		Show();
		screen->UpdatedSecurity();
		screen->UpdateGameTime("1:00");
		screen->UpdateOxygen(true, 50);
		if (madeAgain) {
			Step(100);
			Sprite("_top", "mp_info")->PlayFrame("rollOff");
			Sprite("_top", "mp_info")->PlayFrame("rollOn");
			screen->UpdateOxygen(true, 10);
		}
		kuMenuScreen_HUD* old = screen;
		old->AddRef();
		hud.Cleanup();
		old->Release();
	}
	Show();
}

// The player's least PDA give: held once, its security item kept, the download shown once the level runs.
TEST_F(HudNoticeTest, AGivenPDAIsHeldOnceAndShowsItsDownloadOnlyOnceTheLevelRuns) {
	const int frameNumber = gameLocal.frameNumber;
	player.hud = screen;
	player.spawnArgs.Set("pda_name", "pda_plain");
	kuSWFSpriteInstance* download = Sprite("_center", "pdaDownload");
	kuSWFSpriteInstance* security = Sprite("_center", "security");
	const struct {
		int frame;
		const char* pda;  // null: the player's own
		const char* item;
		int held;
		bool shown;
		bool securityShown;
	} cases[] = {
	    {5, "pda_hud", "", 1, false, false},
	    {20, "pda_hud", "keycard", 1, true, true},
	    {20, nullptr, "keycard", 2, true, false},
	    {20, "pda_plain", "", 2, true, false},
	};
	for (const auto& c : cases) {
		Hide(download);
		Hide(security);
		gameLocal.frameNumber = c.frame;
		player.GivePDA(c.pda != nullptr ? Pda(c.pda) : nullptr, c.item);
		EXPECT_EQ(player.inventory.pdas.Num(), c.held) << c.frame << " " << (c.pda ? c.pda : "own");
		EXPECT_EQ(Visible(download), c.shown) << c.frame;
		EXPECT_EQ(Visible(security), c.securityShown) << c.frame;
	}
	EXPECT_EQ(player.inventory.pdas[0], Pda("pda_hud"));
	EXPECT_EQ(player.inventory.pdas[1], Pda("pda_plain"));
	ASSERT_EQ(player.inventory.securityItems.Num(), 1);
	EXPECT_STREQ(player.inventory.securityItems[0].c_str(), "keycard");
	EXPECT_EQ(Global("pdaNameDownload"), "Bob");
	player.hud = nullptr;
	gameLocal.frameNumber = frameNumber;
}

// ---- objectives

TEST_F(HudNoticeTest, ObjectivesShowTheirTextsAndPictureAndHideOnTheirOwnPanel) {
	kuSWFSpriteInstance* given = Sprite("_right", "objective");
	kuSWFSpriteInstance* done = Sprite("_right", "objectiveComplete");
	ASSERT_NE(given, nullptr);
	ASSERT_NE(done, nullptr);
	// the panels' own headings, as the movie would word them
	Text("_right", "objective", "info", "txtComplete")->SetText("NEW OBJECTIVE");
	Text("_right", "objectiveComplete", "info", "txtComplete")->SetText("DONE");
	const kuMaterial* picture = Material("textures/hud/item");

	screen->SetupObjective("Find the key", "It lies under the mat.", picture);
	screen->SetupObjectiveComplete("Open the door");
	EXPECT_FALSE(Visible(given)) << "set up, not shown";
	screen->ShowObjective(false);
	EXPECT_EQ(Frame(given), given->FindFrame("rollOn"));
	EXPECT_TRUE(Visible(given));
	EXPECT_FALSE(Visible(done));
	kuSWFTextInstance* title = Text("_right", "objective", "info", "txtTitle");
	EXPECT_EQ(TextOf(title), "Find the key");
	EXPECT_FLOAT_EQ(title->strokeStrength, 0.9f);
	EXPECT_EQ(TextOf(Text("_right", "objective", "info", "txtDesc")), "It lies under the mat.");
	EXPECT_EQ(Sprite("_right", "objective", "info", "img")->GetMaterial(), picture);
	kuSWFTextInstance* heading = Text("_right", "objective", "info", "txtComplete");
	EXPECT_GT(heading->GetTextLength(), 0.0f);
	EXPECT_FLOAT_EQ(heading->strokeWeight, 2.0f);
	EXPECT_FLOAT_EQ(Sprite("_right", "objective", "info", "right_arrows")->GetXPos(), heading->GetTextLength() + 55);

	screen->ShowObjective(true);
	EXPECT_EQ(Frame(done), done->FindFrame("rollOn"));
	EXPECT_EQ(TextOf(Text("_right", "objectiveComplete", "info", "txtTitle")), "Open the door");
	kuSWFTextInstance* doneHeading = Text("_right", "objectiveComplete", "info", "txtComplete");
	EXPECT_FLOAT_EQ(Sprite("_right", "objectiveComplete", "info", "right_arrows")->GetXPos(),
	                doneHeading->GetTextLength() + 30);

	screen->HideObjective(true);
	EXPECT_EQ(Frame(done), done->FindFrame("rollOff"));
	EXPECT_EQ(Frame(given), given->FindFrame("rollOn")) << "the other panel stays";
	screen->HideObjective(false);
	EXPECT_EQ(Frame(given), given->FindFrame("rollOff"));

	// a new objective without a picture clears the last one
	screen->SetupObjective("Leave", "", nullptr);
	screen->ShowObjective(false);
	EXPECT_EQ(Sprite("_right", "objective", "info", "img")->GetMaterial(), nullptr);
	EXPECT_EQ(TextOf(Text("_right", "objective", "info", "txtDesc")), "");
}

// ---- location and respawn

TEST_F(HudNoticeTest, TheLocationIsTheAreaOfTheEyeOrOfThePlayerFollowed) {
	const std::string lang = "{\n\t\"#str_02911\"\t\"Nowhere\"\n}\n";
	ASSERT_TRUE(kuLocalization::LoadDictionary(reinterpret_cast<const byte*>(lang.data()),
	                                           static_cast<int>(lang.size()), "strings/test.lang"));
	kuRoomWorld world;
	world.AddRoom(kuVec3(0, 0, 0), kuVec3(100, 100, 100));
	world.AddRoom(kuVec3(100, 0, 0), kuVec3(200, 100, 100));
	world.AddRoom(kuVec3(200, 0, 0), kuVec3(300, 100, 100));
	kuLocationEntity reactor;
	kuLocationEntity galley;
	reactor.spawnArgs.Set("location", "Reactor");
	galley.spawnArgs.Set("location", "Galley");
	kuLocationEntity* areas[] = {&reactor, &galley, nullptr};
	kuRenderWorld* previousWorld = gameLocal.gameRenderWorld;
	kuLocationEntity** previousAreas = gameLocal.locationEntities;
	gameLocal.gameRenderWorld = &world;
	gameLocal.locationEntities = areas;
	SoundPlayer other;
	Register(&other, 2);
	other.GetPhysics()->SetOrigin(kuVec3(150, 50, 0));
	// the fixture's players are never spawned: give them the standing eye a spawn sets
	const float eye = pm_normalviewheight.GetFloat();
	ASSERT_EQ(eye, 68.0f);
	player.SetEyeHeight(eye);
	other.SetEyeHeight(eye);

	const struct {
		const char* what;
		kuVec3 origin;  // the eye is 68 above
		bool spectating;
		int followed;
		const char* shown;
	} cases[] = {
	    {"the first area", kuVec3(50, 50, 0), false, 0, "Reactor"},
	    {"the second", kuVec3(150, 50, 0), false, 0, "Galley"},
	    {"an area without a location", kuVec3(250, 50, 0), false, 0, "Nowhere"},
	    {"outside every area", kuVec3(500, 50, 0), false, 0, "Nowhere"},
	    {"the eye above the first area", kuVec3(50, 50, 40), false, 0, "Nowhere"},
	    {"spectating, following the other player", kuVec3(50, 50, 0), true, 2, "Galley"},
	    {"following another player while not spectating", kuVec3(50, 50, 0), false, 2, "Reactor"},
	    {"spectating, following itself", kuVec3(50, 50, 0), true, 0, "Reactor"},
	    {"spectating, following an empty slot", kuVec3(50, 50, 0), true, 5, "Reactor"},
	    {"spectating, following past the clients", kuVec3(50, 50, 0), true, 99, "Reactor"},
	};
	for (const auto& c : cases) {
		player.GetPhysics()->SetOrigin(c.origin);
		player.spectating = c.spectating;
		player.spectator = c.followed;
		screen->UpdateLocation(&player);
		kuSWFTextInstance* text = Text("_bottomLeft", "location", "txtVal");
		EXPECT_EQ(TextOf(text), c.shown) << c.what;
		EXPECT_FLOAT_EQ(text->strokeStrength, 0.6f);
		EXPECT_FLOAT_EQ(text->strokeWeight, 2.0f);
	}
	screen->UpdateLocation(nullptr);
	EXPECT_EQ(TextOf(Text("_bottomLeft", "location", "txtVal")), "Reactor") << "no player, no change";

	// the player's tick keeps it up to date
	player.hud = screen;
	player.spectating = false;
	player.GetPhysics()->SetOrigin(kuVec3(150, 50, 0));
	player.UpdateHud();
	EXPECT_EQ(TextOf(Text("_bottomLeft", "location", "txtVal")), "Galley");
	player.hud = nullptr;

	player.spectating = false;
	gameLocal.gameRenderWorld = previousWorld;
	gameLocal.locationEntities = previousAreas;
	for (int num : {2}) {
		gameLocal.entities[num] = nullptr;
		gameLocal.spawnIds[num] = -1;
	}
	kuLocalization::ClearDictionary();
}

TEST_F(HudNoticeTest, TheRespawnMessageRollsOffOnlyWhenItIsUp) {
	kuSWFSpriteInstance* message = Sprite("_center", "respawnMessage");
	ASSERT_NE(message, nullptr);
	Hide(message);
	screen->ShowRespawnMessage(false);
	EXPECT_EQ(Frame(message), 1) << "a hidden message plays nothing";
	EXPECT_FALSE(Visible(message));

	screen->ShowRespawnMessage(true);
	EXPECT_TRUE(Visible(message));
	EXPECT_EQ(Frame(message), message->FindFrame("rollOn"));
	kuSWFTextInstance* text = Text("_center", "respawnMessage", "info", "txtMessage");
	EXPECT_EQ(TextOf(text), "#str_respawn_message");
	EXPECT_TRUE(text->tooltip);
	EXPECT_FLOAT_EQ(text->strokeStrength, 0.75f);
	EXPECT_FLOAT_EQ(text->strokeWeight, 1.75f);
	screen->ShowRespawnMessage(false);
	EXPECT_EQ(Frame(message), message->FindFrame("rollOff"));
}

// ---- the bars

std::string Python() {
	return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// The model's stages for one case: per stage, each node's height in percent and target as a fraction.
std::vector<std::vector<std::pair<float, float>>> Model(int seed, int nodes, int last, const std::vector<int>& times) {
	std::string input = std::to_string(seed) + " " + std::to_string(nodes) + " " + std::to_string(last);
	for (int t : times) {
		input += " " + std::to_string(t);
	}
	std::vector<std::vector<std::pair<float, float>>> stages;
	FILE* p = popen((Python() + " tools/hud_bars_model.py <<'END'\n" + input + "\nEND\n").c_str(), "r");
	if (p == nullptr) {
		return stages;
	}
	char line[8192];
	while (fgets(line, sizeof(line), p) != nullptr) {
		std::istringstream in(line);
		std::string node;
		stages.emplace_back();
		while (in >> node) {
			const size_t colon = node.find(':');
			stages.back().emplace_back(std::stof(node.substr(0, colon)), std::stof(node.substr(colon + 1)));
		}
	}
	EXPECT_EQ(pclose(p), 0);
	return stages;
}

class HudBarsTest : public HudNoticeTest {
protected:
	kuSWFSpriteInstance* Node(bool radio, int i) {
		return radio ? Sprite("_bottomLeft", "communication", "info", "bar", va("node%d", i))
		             : Sprite("_bottomLeft", "audioLog", "bar", va("node%d", i));
	}
	void Update(bool radio) {
		if (radio) {
			screen->UpdateCommunication(true, &player);
		} else {
			screen->UpdateAudioLog(true);
		}
	}
	// Every node's height and target against one stage of the model.
	void ExpectStage(bool radio, const std::vector<std::pair<float, float>>& stage, const std::string& what) {
		for (int i = 0; i < static_cast<int>(stage.size()); i++) {
			kuSWFSpriteInstance* node = Node(radio, i);
			ASSERT_NE(node, nullptr) << i;
			const swfDisplayEntry_t* entry = node->FindOwnEntry();
			ASSERT_NE(entry, nullptr);
			EXPECT_NEAR(kuSWFSpriteInstance::GetXScale(entry->matrix), 100.0f, 0.01f) << what << " node " << i;
			EXPECT_NEAR(kuSWFSpriteInstance::GetYScale(entry->matrix), stage[i].first, 0.02f) << what << " node " << i;
			EXPECT_FLOAT_EQ(node->moveToXScale, -1.0f);
			EXPECT_NEAR(node->moveToYScale, stage[i].second, 1e-5f) << what << " node " << i;
		}
	}
};

TEST_F(HudBarsTest, EachNodeFollowsTheModelOfTheGeneratorAndTheStepRule) {
	const struct {
		int seed;
		std::vector<int> times;
	} cases[] = {
	    {1234, {1000, 1350, 1366, 1382, 1450, 2600}},
	    {7, {16, 32, 48, 64, 80, 96, 112, 128, 144, 160}},
	    {-99, {5000, 5000, 5010, 9000, 9001}},
	};
	for (bool radio : {false, true}) {
		const int nodes = radio ? 16 : 13;
		for (const auto& c : cases) {
			SCOPED_TRACE(std::string(radio ? "radio " : "audio log ") + std::to_string(c.seed));
			Show();
			const auto stages = Model(c.seed, nodes, 0, c.times);
			ASSERT_EQ(stages.size(), c.times.size() + 1);
			gameLocal.random.SetSeed(c.seed);
			kuSWFSpriteInstance* panel =
			    radio ? Sprite("_bottomLeft", "communication") : Sprite("_bottomLeft", "audioLog");
			Hide(panel);
			hud.now = 777;  // the first use takes no time
			Update(radio);
			EXPECT_TRUE(Visible(panel));
			EXPECT_EQ(Frame(panel), 2);
			ExpectStage(radio, stages[0], "first use");
			for (size_t k = 0; k < c.times.size(); k++) {
				hud.now = c.times[k];
				Update(radio);
				ExpectStage(radio, stages[k + 1], "step at " + std::to_string(c.times[k]));
			}
		}
	}
}

TEST_F(HudBarsTest, APauseKeepsTheLastStepTimeSoTheFirstStepAfterItIsLarge) {
	gameLocal.random.SetSeed(42);
	kuSWFSpriteInstance* panel = Sprite("_bottomLeft", "audioLog");
	Hide(panel);
	hud.now = 400;
	screen->UpdateAudioLog(true);
	hud.now = 1000;
	screen->UpdateAudioLog(true);  // the first step sets the clock
	hud.now = 1016;
	screen->UpdateAudioLog(true);
	screen->UpdateAudioLog(false);
	EXPECT_EQ(Frame(panel), 1);
	EXPECT_TRUE(Visible(panel)) << "stopping does not hide";
	screen->UpdateAudioLog(false);

	// hidden by the movie while stopped: the next play sets the bars up again, then steps from 1016
	panel->SetVisible(false);
	const int seed = gameLocal.random.GetSeed();
	const auto stages = Model(seed, 13, 1016, {5000, 5016});
	ASSERT_EQ(stages.size(), 3u);
	hud.now = 4000;
	screen->UpdateAudioLog(true);
	ExpectStage(false, stages[0], "set up again");
	hud.now = 5000;
	screen->UpdateAudioLog(true);
	ExpectStage(false, stages[1], "the large step");
	for (int i = 0; i < 13; i++) {
		EXPECT_NEAR(kuSWFSpriteInstance::GetYScale(Node(false, i)->FindOwnEntry()->matrix),
		            stages[0][i].second * 100.0f, 0.02f)
		    << "straight to its target, node " << i;
	}
	hud.now = 5016;
	screen->UpdateAudioLog(true);
	ExpectStage(false, stages[2], "after");
}

// The runtime makes a panel's children again when it goes back to an earlier frame, and a new movie makes them all
// again: the nodes are found at the first use and found again only then, and the bars move on the nodes the movie
// has now, never on instances it has freed (whose pooled slots the new nodes may take, in another order).
TEST_F(HudBarsTest, TheNodesAreFoundOnceAndAgainOnlyWhenTheMovieMakesThemAgain) {
	for (bool radio : {false, true}) {
		SCOPED_TRACE(radio ? "radio" : "audio log");
		const int nodes = radio ? 16 : 13;
		Show();
		kuSWFSpriteInstance* panel = radio ? Sprite("_bottomLeft", "communication") : Sprite("_bottomLeft", "audioLog");
		ASSERT_NE(panel, nullptr);
		const int perShow = screen->BindingLookups();
		gameLocal.random.SetSeed(31);
		auto stages = Model(31, nodes, 0, {1000, 1100, 1116, 1500});
		ASSERT_EQ(stages.size(), 5u);
		Hide(panel);
		hud.now = 500;
		Update(radio);
		ExpectStage(radio, stages[0], "first use");
		EXPECT_EQ(screen->BindingLookups(), perShow + nodes) << "each node found at the first use";
		const int times[] = {1000, 1100, 1116, 1500};
		for (int k = 0; k < 4; k++) {
			hud.now = times[k];
			Update(radio);
			ExpectStage(radio, stages[k + 1], "step at " + std::to_string(times[k]));
		}
		EXPECT_EQ(screen->BindingLookups(), perShow + nodes) << "no step looks a node up";

		// stopped at frame 1, hidden by the movie, played again: set up on the nodes frame 1 made
		if (radio) {
			screen->UpdateCommunication(false, &player);
		} else {
			screen->UpdateAudioLog(false);
		}
		EXPECT_EQ(Frame(panel), 1);
		EXPECT_NE(Node(radio, 0), nullptr);
		Hide(panel);
		stages = Model(gameLocal.random.GetSeed(), nodes, 1500, {2000, 2016});
		ASSERT_EQ(stages.size(), 3u);
		hud.now = 1900;
		Update(radio);
		EXPECT_EQ(Frame(panel), 2);
		ExpectStage(radio, stages[0], "set up again");
		hud.now = 2000;
		Update(radio);
		ExpectStage(radio, stages[1], "after frame 1");
		hud.now = 2016;
		Update(radio);
		ExpectStage(radio, stages[2], "and on");
		EXPECT_EQ(screen->BindingLookups(), perShow + nodes) << "frame 1 placed the same nodes again, kept";

		// a new movie: the old one's nodes are gone with it
		Show();
		panel = radio ? Sprite("_bottomLeft", "communication") : Sprite("_bottomLeft", "audioLog");
		stages = Model(gameLocal.random.GetSeed(), nodes, 0, {3000, 3016});
		Hide(panel);
		hud.now = 2900;
		Update(radio);
		ExpectStage(radio, stages[0], "first use on the new movie");
		for (int k = 0; k < 2; k++) {
			hud.now = 3000 + 16 * k;
			Update(radio);
			ExpectStage(radio, stages[k + 1], "step on the new movie");
		}
		EXPECT_EQ(screen->BindingLookups(), perShow + nodes);
	}
}

// The radio panel goes back from "rollDown" to "rollUp" while it shows: the runtime keeps the bar and its nodes,
// which frame 1 places again, at the heights and targets they had, and the next steps move them on.
TEST_F(HudBarsTest, NodesKeptWhileThePanelGoesBackTakeTheNextStep) {
	kuSWFSpriteInstance* radio = Sprite("_bottomLeft", "communication");
	kuSWFSpriteInstance* oxygen = Sprite("_bottomLeft", "oxygen");
	Hide(radio);
	Hide(oxygen);
	gameLocal.random.SetSeed(5);
	hud.now = 100;
	screen->UpdateCommunication(true, &player);
	hud.now = 200;
	screen->UpdateCommunication(true, &player);
	screen->UpdateOxygen(true, 80);
	hud.now = 216;
	screen->UpdateCommunication(true, &player);
	EXPECT_EQ(Frame(radio), radio->FindFrame("rollUp"));
	screen->UpdateOxygen(false, 0);
	hud.now = 232;
	screen->UpdateCommunication(true, &player);
	EXPECT_EQ(Frame(radio), radio->FindFrame("rollDown"));
	const int lookups = screen->BindingLookups();
	std::vector<kuSWFSpriteInstance*> before;
	std::vector<float> heights;
	for (int i = 0; i < 16; i++) {
		before.push_back(Node(true, i));
		ASSERT_NE(before.back(), nullptr) << i;
		heights.push_back(kuSWFSpriteInstance::GetYScale(before.back()->FindOwnEntry()->matrix));
	}

	// back to "rollUp", an earlier frame: the same nodes at their heights, and the steps that follow move them
	oxygen->SetVisible(false);
	screen->UpdateOxygen(true, 60);
	hud.now = 248;
	screen->UpdateCommunication(true, &player);
	EXPECT_EQ(Frame(radio), radio->FindFrame("rollUp"));
	EXPECT_EQ(screen->BindingLookups(), lookups + 16) << "the nodes found again once";
	int moved = 0;
	for (int i = 0; i < 16; i++) {
		kuSWFSpriteInstance* node = Node(true, i);
		EXPECT_EQ(node, before[i]) << "node " << i;
		ASSERT_NE(node, nullptr) << i;
		moved += kuSWFSpriteInstance::GetYScale(node->FindOwnEntry()->matrix) != heights[i];
	}
	EXPECT_GT(moved, 0) << "the step moved none of the kept nodes";
	hud.now = 264;
	screen->UpdateCommunication(true, &player);
	EXPECT_EQ(screen->BindingLookups(), lookups + 16);
}

// The screen may outlive its movie: the nodes it holds are let go of safely after the movie has freed them.
TEST_F(HudBarsTest, AScreenThatOutlivesItsMovieLetsGoOfItsNodes) {
	Hide(Sprite("_bottomLeft", "audioLog"));
	Hide(Sprite("_bottomLeft", "communication"));
	hud.now = 100;
	for (int frame = 0; frame < 3; frame++) {
		screen->UpdateAudioLog(true);
		screen->UpdateCommunication(true, &player);
		hud.now += 16;
	}
	kuMenuScreen_HUD* old = screen;
	old->AddRef();
	hud.Cleanup();
	old->Release();
	Show();
}

TEST_F(HudBarsTest, TheRadioPanelFollowsTheOxygenMeterOnceEachWay) {
	kuSWFSpriteInstance* radio = Sprite("_bottomLeft", "communication");
	kuSWFSpriteInstance* oxygen = Sprite("_bottomLeft", "oxygen");
	ASSERT_NE(radio, nullptr);
	ASSERT_NE(oxygen, nullptr);
	Hide(radio);
	Hide(oxygen);

	// a radio message starting while the meter is up opens at the oxygen frame
	screen->UpdateOxygen(true, 80);
	hud.radioMessage = true;
	hud.Update();
	EXPECT_TRUE(Visible(radio));
	EXPECT_EQ(Frame(radio), radio->FindFrame("oxygen"));
	hud.Update();
	EXPECT_EQ(Frame(radio), radio->FindFrame("oxygen")) << "no roll while the meter stays";

	// the meter goes: "rollDown" once
	screen->UpdateOxygen(false, 0);
	hud.Update();
	EXPECT_EQ(Frame(radio), radio->FindFrame("rollDown"));
	radio->StopFrame(2);
	hud.Update();
	EXPECT_EQ(Frame(radio), 2);

	// the meter comes: "rollUp" once
	oxygen->SetVisible(false);
	screen->UpdateOxygen(true, 50);
	hud.Update();
	EXPECT_EQ(Frame(radio), radio->FindFrame("rollUp"));
	radio->StopFrame(2);
	hud.Update();
	EXPECT_EQ(Frame(radio), 2);

	// the message ends while the meter goes; the panel, still up, has followed the meter meanwhile
	hud.radioMessage = false;
	screen->UpdateOxygen(false, 0);
	hud.Update();
	EXPECT_EQ(Frame(radio), 1);
	hud.radioMessage = true;
	hud.Update();
	EXPECT_EQ(Frame(radio), 1) << "no rollDown: the meter's change was seen while the message was off";

	// and without a player nothing happens
	Hide(radio);
	screen->UpdateCommunication(true, nullptr);
	EXPECT_FALSE(Visible(radio));
	// a new message without the meter opens at frame 2
	hud.Update();
	EXPECT_EQ(Frame(radio), 2);
	EXPECT_FALSE(Visible(Sprite("_bottomLeft", "audioLog"))) << "no audio log plays on the player";
}

}  // namespace
