// The player's PDA: receiving PDAs, videos, e-mails and security texts with
// their HUD notices and the first-frames rule, objectives given, completed
// and taken down, the console's give of PDAs and videos, and the audio log
// and video disk on their channels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclPDA.h"
#include "game/menus/MenuScreen_HUD.h"
#include "game/player/Player.h"
#include "game/tests/support/BoxGame.h"
#include "kulib/LangDict.h"

namespace {

using namespace kuBoxGame;

// The first test's null gift yields "pdas/own", the "pda_name" of this definition. Every map of
// the fixture names player_pda as its "def_player".
const char* const pdaDefs = R"(
entityDef player_pda {
	"spawnclass" "kuPlayer"
	"pda_name" "pdas/own"
	"text_infoTitle" "Info"
	"text_noPDA" "No PDA"
}
)";

// Both files are written before the base set-up runs, so that whatever it reads from the disk
// already finds them.
class PdaEnvironment : public kuBoxGame::Environment {
public:
	void SetUp() override {
		WriteFile("def/player_pda.def", pdaDefs);
		// These two declarations are the ones the console test gives by name.
		WriteFile("newpdas/player_pda.pda",
		          "pda pdas/given { \"name\" \"Given\" }\nvideo videos/given { \"name\" \"Given video\" }\n");
		kuBoxGame::Environment::SetUp();
	}
};
// googletest takes ownership of the environment and deletes it, so nothing here may. The
// initialiser registers it before main starts the tests.
const testing::Environment* const pdaEnvironment = testing::AddGlobalTestEnvironment(new PdaEnvironment);

// The HUD notices the player raised.
class NoticeScreen : public kuMenuScreen_HUD {
public:
	// One short text for each overridden notice, in the order raised. The overrides don't call the
	// base screen, so a notice leaves nothing but its text here.
	std::vector<std::string> calls;
	void DownloadVideo() override { calls.push_back("video"); }
	void UpdatedSecurity() override { calls.push_back("security"); }
	void DownloadPDA(const kuDeclPDA* pda, bool securityUpdate) override {
		calls.push_back(std::string("pda ") + pda->GetName() + (securityUpdate ? " secure" : ""));
	}
	void ClearNewPDAInfo() override { calls.push_back("clear"); }
	void SetupObjective(const kuStr& title, const kuStr& text, const kuMaterial*) override {
		calls.push_back(std::string("objective ") + title.c_str() + ": " + text.c_str());
	}
	void SetupObjectiveComplete(const kuStr& title) override {
		calls.push_back(std::string("complete ") + title.c_str());
	}
	void ShowObjective(bool complete) override { calls.push_back(std::string("show ") + (complete ? "1" : "0")); }
	void HideObjective(bool complete) override { calls.push_back(std::string("hide ") + (complete ? "1" : "0")); }
	// Joins the texts with "|" and empties the list, so each call reports just what came since the
	// one before. Two video notices read "video|video", none reads "".
	std::string Take() {
		std::string out;
		for (const std::string& c : calls) {
			out += (out.empty() ? "" : "|") + c;
		}
		calls.clear();
		return out;
	}
};

class PlayerPdaTest : public GameTest {
protected:
	// Static, so it counts on across the tests of this fixture and each map gets a name of its
	// own: pda1, pda2 and so on.
	inline static int maps = 0;
	kuPlayer* player = nullptr;
	NoticeScreen screen;

	void SetUp() override {
		GameTest::SetUp();
		const std::string map =
		    Map("pda" + std::to_string(++maps), Ent("\"classname\" \"worldspawn\" \"def_player\" \"player_pda\"") +
		                                            Ent("\"classname\" \"info_player_start\" \"origin\" \"0 0 0\""));
		gameLocal.InitFromNewMap(map.c_str(), &room, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
		player = Player();
		ASSERT_NE(player, nullptr);
		// Set only after the spawn, so notices raised while the player spawns are not recorded.
		player->hud = &screen;
	}
	void TearDown() override {
		// The screen is a member of this fixture, so the player's pointer to it is taken back
		// before the base tear-down runs.
		player->hud = nullptr;
		GameTest::TearDown();
	}
	static const kuDeclPDA* Pda(const char* name) {
		return static_cast<const kuDeclPDA*>(declManager->FindType(DECL_PDA, name, true));
	}
	static const kuDeclVideo* Video(const char* name) {
		return static_cast<const kuDeclVideo*>(declManager->FindType(DECL_VIDEO, name, true));
	}
	static const kuDeclEmail* Email(const char* name) {
		return static_cast<const kuDeclEmail*>(declManager->FindType(DECL_EMAIL, name, true));
	}
};

TEST_F(PlayerPdaTest, APdaGivenWhileTheLevelLoadsShowsNothingAndLaterOnlyTheFirstOpensThePda) {
	// Frames 5 and 11 lie on either side of the ten frames without notices.
	gameLocal.frameNumber = 5;
	player->GivePDA(nullptr, "sec_a");
	ASSERT_EQ(player->inventory.pdas.Num(), 1);
	EXPECT_STREQ(player->inventory.pdas[0]->GetName(), "pdas/own") << "a null PDA is the player's own";
	EXPECT_EQ(screen.Take(), "") << "the first 10 frames show no notice";
	player->GivePDA(nullptr, "sec_a");
	EXPECT_EQ(player->inventory.pdas.Num(), 1) << "held once";
	EXPECT_EQ(player->inventory.securityItems.Num(), 1);

	gameLocal.frameNumber = 11;
	// Emptying the list makes pdas/second a first PDA again, while pdas/third arrives with one
	// held. The security items are left alone, which is why one is still counted at the end.
	player->inventory.pdas.Clear();
	player->GivePDA(Pda("pdas/second"), nullptr);
	EXPECT_EQ(screen.Take(), "pda pdas/second");
	player->GivePDA(Pda("pdas/third"), "");
	EXPECT_EQ(screen.Take(), "pda pdas/third");
	EXPECT_EQ(player->inventory.securityItems.Num(), 1) << "an empty security name adds nothing";
}

TEST_F(PlayerPdaTest, VideosAreHeldOnceButEveryGiftQueuesItsNameAndTheNotice) {
	player->GiveVideo(Video("videos/a"), "Video A");
	player->GiveVideo(Video("videos/a"), "Video A");
	// The null video adds neither a name nor a notice: three calls leave two of each.
	player->GiveVideo(nullptr, "nothing");
	EXPECT_EQ(player->inventory.videos.Num(), 1);
	ASSERT_EQ(player->inventory.pickupNames.Num(), 2);
	EXPECT_STREQ(player->inventory.pickupNames[1].c_str(), "Video A");
	EXPECT_EQ(screen.Take(), "video|video");
	EXPECT_EQ(player->GetVideo(0), Video("videos/a"));
	// With one video held only index 0 is valid, and -1 and 1 are the nearest indices outside on
	// either side.
	EXPECT_EQ(player->GetVideo(-1), nullptr);
	EXPECT_EQ(player->GetVideo(1), nullptr);
}

TEST_F(PlayerPdaTest, EmailsAndSecurityNeedAPdaAndGoToTheFirst) {
	// without a PDA there is nowhere to put them
	player->GiveEmail(Email("emails/early"));
	player->GiveSecurity("Level 2");
	EXPECT_EQ(player->inventory.emails.Num(), 0);
	EXPECT_EQ(screen.Take(), "");

	// An early frame keeps GivePDA's own notice out of the record, so that the last check sees
	// "security" alone.
	gameLocal.frameNumber = 5;
	// The cast is needed because the test changes the declaration itself through
	// RemoveAddedEmailsAndVideos.
	kuDeclPDA* own = const_cast<kuDeclPDA*>(Pda("pdas/mail"));
	player->GivePDA(own, nullptr);
	// Counted rather than taken as zero, so the checks hold whatever e-mails the declaration
	// already has.
	const int before = own->GetNumEmails();
	player->GiveEmail(Email("emails/one"));
	player->GiveEmail(Email("emails/one"));
	EXPECT_EQ(player->inventory.emails.Num(), 1);
	EXPECT_EQ(own->GetNumEmails(), before + 1) << "once in the PDA's own list";
	// held already but missing from the PDA: added to it again
	own->RemoveAddedEmailsAndVideos();
	player->GiveEmail(Email("emails/one"));
	EXPECT_EQ(own->GetNumEmails(), before + 1);
	player->GiveSecurity("Level 3");
	EXPECT_STREQ(own->GetSecurity(), "Level 3");
	// Neither the e-mails nor the early GiveSecurity raised a notice; only the one given with a
	// PDA held did.
	EXPECT_EQ(screen.Take(), "security");
}

// A PDA and its e-mails carried into the next level: the new level's player puts the e-mails into its first
// PDA and the PDA's security text back to the default, at its spawn, not only when a save is loaded.
TEST_F(PlayerPdaTest, ACarriedPdaGetsItsEmailsAndSecurityTextAtSpawn) {
	kuDeclPDA* own = const_cast<kuDeclPDA*>(Pda("pdas/carried"));
	player->GivePDA(own, nullptr);
	player->GiveEmail(Email("emails/carried"));
	player->GiveSecurity("Level 3");
	// Has to run while this player still exists, since the shutdown below ends its level.
	player->SavePersistantInfo();
	// the next level's declarations hold none of what was added to them
	own->RemoveAddedEmailsAndVideos();
	own->SetSecurity("");
	// Taken after the removal, so the one e-mail more expected below can only have been put there
	// by the new player's spawn.
	const int before = own->GetNumEmails();
	// The old player lets go of the screen before the map shutdown; the new one gets it after its
	// spawn.
	player->hud = nullptr;

	const std::string map =
	    Map("pda" + std::to_string(++maps), Ent("\"classname\" \"worldspawn\" \"def_player\" \"player_pda\"") +
	                                            Ent("\"classname\" \"info_player_start\" \"origin\" \"0 0 0\""));
	gameLocal.MapShutdown();
	gameLocal.InitFromNewMap(map.c_str(), &room, nullptr, -2, 0);
	gameLocal.SpawnPlayer(0);
	player = Player();
	ASSERT_NE(player, nullptr);
	player->hud = &screen;
	// The same declaration object is expected, not merely one of the same name, so the checks on
	// own below read the new player's PDA.
	ASSERT_EQ(player->GetPDA(), own);
	EXPECT_EQ(own->GetNumEmails(), before + 1) << "the carried e-mail in the PDA";
	// The "Level 3" given in the old level does not come along: the text is the language table's
	// default.
	EXPECT_STREQ(own->GetSecurity(), kuLocalization::GetString("#str_00066"));
}

TEST_F(PlayerPdaTest, ObjectivesComeUpCompleteAndComeDown) {
	player->GiveObjective("Find the key", "It is in the store", nullptr);
	player->GiveObjective("Open the door", "With the key", nullptr);
	// Each objective is set up first and then shown; the 0 marks a new objective and a 1 would
	// mark a completed one.
	EXPECT_EQ(screen.Take(),
	          "objective Find the key: It is in the store|show 0|objective Open the door: With the key|show 0");
	EXPECT_TRUE(player->objectiveUp);
	player->HideObjective();
	EXPECT_EQ(screen.Take(), "hide 0") << "a new objective's notice";
	EXPECT_FALSE(player->objectiveUp);

	// Titles are matched without regard to case, and the notice shows the text as passed in, not
	// as stored.
	player->CompleteObjective("FIND THE KEY");
	ASSERT_EQ(player->inventory.objectives.Num(), 1);
	EXPECT_STREQ(player->inventory.objectives[0].title.c_str(), "Open the door");
	// An unknown title removes nothing from the list, yet the completion notice still comes up.
	player->CompleteObjective("nothing of that title");
	EXPECT_EQ(player->inventory.objectives.Num(), 1);
	EXPECT_EQ(screen.Take(), "complete FIND THE KEY|show 1|complete nothing of that title|show 1");
	player->HideObjective();
	EXPECT_EQ(screen.Take(), "hide 1") << "a completion's notice";
}

TEST_F(PlayerPdaTest, TheConsolesGiveHandsARealPlayerPdasAndVideos) {
	gameLocal.frameNumber = 20;
	// EXEC_NOW runs the command within the call, so the inventory can be checked straight away.
	cmdSystem->BufferCommandText(EXEC_NOW, "give pda pdas/given");
	cmdSystem->BufferCommandText(EXEC_NOW, "give video videos/given");
	bool pda = false;
	// The list is searched rather than one index read, so other PDAs held by the player don't
	// matter.
	for (int i = 0; i < player->inventory.pdas.Num(); i++) {
		pda = pda || kuStr::Cmp(player->inventory.pdas[i]->GetName(), "pdas/given") == 0;
	}
	EXPECT_TRUE(pda) << screen.Take();
	bool video = false;
	for (int i = 0; i < player->inventory.videos.Num(); i++) {
		video = video || kuStr::Cmp(player->inventory.videos[i]->GetName(), "videos/given") == 0;
	}
	EXPECT_TRUE(video);
}

TEST_F(PlayerPdaTest, AnAudioLogEndsTheVideoAndMarksItsEnd) {
	// The address serves only as a value other than null, so that its clearing can be seen.
	player->pdaVideoMat = reinterpret_cast<const kuMaterial*>(&screen);  // any video showing
	player->PlayAudioLog(nullptr);
	EXPECT_EQ(player->pdaVideoMat, nullptr) << "the video disk is ended first";
	EXPECT_TRUE(kuEvent::IsPosted(player, kuEventDef::FindEvent("stopAudioLog")));
	player->PlayVideoDisk(Video("videos/b"));
	EXPECT_EQ(player->pdaVideoMat, Video("videos/b")->GetRoq());

	// dead, the player hears no log, though the video still ends
	player->CancelEvents(kuEventDef::FindEvent("stopAudioLog"));
	player->health = 0;
	player->PlayAudioLog(nullptr);
	EXPECT_EQ(player->pdaVideoMat, nullptr);
	EXPECT_FALSE(kuEvent::IsPosted(player, kuEventDef::FindEvent("stopAudioLog")));
}

}  // namespace
