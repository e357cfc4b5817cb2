// The player's script events called from a small script on a spawned player:
// each row's answer or effect and its refusals, the events the player leaves
// to others, and a spectator's touch reaching a door.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/player/Player.h"
#include "game/player/PlayerViewFX.h"
#include "game/script/Script_Thread.h"
#include "game/tests/support/BoxGame.h"
#include "game/weapons/Weapon.h"

// Calls the player's events from small compiled scripts and checks the answers and the effects on
// the player. Load starts a new map and spawns the player, Run compiles a script body into a
// function and runs it in a thread, and F, V and S read back the script globals it wrote, so a
// test uses them in that order. Two tests go straight from C++ to the player instead. The log
// declared here is shared with the door class at the end, whose handler writes what the spectator
// test reads.
std::vector<std::string>& DoorTouches();

namespace {

using namespace kuBoxGame;

// The weapon tests count on these slots: 0, 2 and 3 have a weapon key, while 5 and 7 have none and
// stand for a slot without a name. Load picks the player_events definition through the
// worldspawn's def_player key.
const char* const eventDefs = R"(
entityDef ammo_types { "ammo_none" "0" "ammo_bullets" "1" }
entityDef spectator_door { "spawnclass" "kuSpectatorDoor" }
entityDef player_events {
	"spawnclass" "kuPlayer"
	"def_weapon0" "weapon_fists"
	"def_weapon2" "weapon_pistol"
	"def_weapon3" "weapon_shotgun"
	"text_infoTitle" "Info"
	"text_noPDA" "No PDA"
}
)";

class EventsEnvironment : public kuBoxGame::Environment {
public:
	void SetUp() override {
		// The definitions are written before the base SetUp, so that they are in place when it
		// brings the game up.
		WriteFile("def/player_events.def", eventDefs);
		kuBoxGame::Environment::SetUp();
	}
};
// googletest takes ownership of the environment. The constant exists so that the registration runs
// during static initialisation, before the tests start.
const testing::Environment* const eventsEnvironment = testing::AddGlobalTestEnvironment(new EventsEnvironment);

// Put in front of the first function compiled for a map. The globals at the end carry the answers
// back to C++: a body assigns f1, v1, s1 or e1 and the test reads them by name.
const char* const declarations = R"(
scriptEvent float getButtons();
scriptEvent vector getMove();
scriptEvent vector getViewAngles();
scriptEvent void stopFxFov();
scriptEvent void enableWeapon();
scriptEvent void disableWeapon();
scriptEvent string getCurrentWeapon();
scriptEvent string getPreviousWeapon();
scriptEvent void selectWeapon(string name);
scriptEvent entity getWeaponEntity();
scriptEvent void openPDA();
scriptEvent float inPDA();
scriptEvent void exitTeleporter();
scriptEvent void stopAudioLog();
scriptEvent void hideTip();
scriptEvent void levelTrigger();
scriptEvent void giveInventoryItem(string name);
scriptEvent void removeInventoryItem(string name);
scriptEvent string getIdealWeapon();
scriptEvent void setPowerupTime(float powerup, float time);
scriptEvent float isPowerupActive(float powerup);
scriptEvent float weaponAvailable(string name);
scriptEvent void startWarp();
scriptEvent void stopAbysstime(float mode);
scriptEvent void toggleBloom(float on);
scriptEvent void setBloomParms(float speed, float intensity);
float f1; float f2; float f3;
vector v1;
string s1; string s2;
entity e1;
)";

class PlayerEventsTest : public GameTest {
protected:
	// Static, so that the number goes on rising over all tests in the fixture and two loads never
	// share a map name.
	inline static int maps = 0;
	kuPlayer* player = nullptr;

	// The extra keys go into the worldspawn as quoted pairs. A test may load more than once;
	// player then points to the newly spawned one, and a pointer kept from before must not be
	// used.
	void Load(const std::string& worldKeys = "") {
		const std::string map = Map("events" + std::to_string(++maps),
		                            Ent("\"classname\" \"worldspawn\" \"def_player\" \"player_events\" " + worldKeys) +
		                                Ent("\"classname\" \"info_player_start\" \"origin\" \"10 20 30\""));
		try {
			gameLocal.InitFromNewMap(map.c_str(), &room, nullptr, -2, 0);
			gameLocal.SpawnPlayer(0);
		} catch (const kuException& e) {
			FAIL() << e.GetError();
		}
		player = Player();
		ASSERT_NE(player, nullptr);
		// a new map compiles its program afresh: the declarations go in again
		declared = false;
	}
	// Compiles and runs one function of the body against $player1.
	void Run(const std::string& body) {
		// The number is not reset by Load, so a function name is not used twice in one test. The
		// first body becomes run1 with the declarations in front, the second run2 without them,
		// because the same program already has them.
		const std::string name = "run" + std::to_string(++runs);
		const std::string text =
		    (declared ? std::string() : std::string(declarations)) + "void " + name + "() {\n" + body + "\n}\n";
		declared = true;
		ASSERT_TRUE(gameLocal.program.CompileText(("maps/events" + name + ".script").c_str(), text.c_str(), true))
		    << roles.prints;
		// $player1 in the body has to stand for the spawned player before the thread starts.
		gameLocal.program.SetEntity("player1", player);
		kuThread* thread = new kuThread(gameLocal.program.FindFunction(name.c_str()));
		// The tests read the globals right after this returns, so a body has to finish in one go,
		// without waiting.
		thread->Start();
	}
	// Reads the global's present value out of the program's memory, so the next Run that assigns
	// the same name replaces it. The name must be one from the declarations and of this type.
	static float F(const char* name) {
		return *gameLocal.program.GetDef(&type_float, name, &def_namespace)->value.floatPtr;
	}
	static kuVec3 V(const char* name) {
		return *gameLocal.program.GetDef(&type_vector, name, &def_namespace)->value.vectorPtr;
	}
	// The text is copied into a std::string, so a later Run cannot change an answer already taken.
	static std::string S(const char* name) {
		return gameLocal.program.GetDef(&type_string, name, &def_namespace)->value.stringPtr;
	}

private:
	int runs = 0;
	bool declared = false;
};

TEST_F(PlayerEventsTest, TheCommandQueriesAnswerButtonsMoveAndView) {
	Load();
	player->usercmd.buttons = BUTTON_ATTACK | BUTTON_JUMP;
	player->viewAngles = kuAngles(10.0f, 20.0f, 0.0f);
	Run("f1 = $player1.getButtons(); v1 = $player1.getViewAngles();");
	// The answer is the whole button mask as a number: attack and jump together make 33.
	EXPECT_EQ(F("f1"), 33.0f);
	EXPECT_EQ(V("v1"), kuVec3(10.0f, 20.0f, 0.0f));

	// The up part of the move comes from the buttons alone: jump gives 127, crouch -127, and both
	// cancel to 0. Forward and right pass through from the command unchanged.
	struct {
		int buttons;
		float up;
	} const moves[] = {{BUTTON_JUMP, 127.0f}, {BUTTON_CROUCH, -127.0f}, {BUTTON_JUMP | BUTTON_CROUCH, 0.0f}, {0, 0.0f}};
	for (const auto& m : moves) {
		player->usercmd.buttons = m.buttons;
		player->usercmd.forwardMove = 10;
		player->usercmd.rightMove = -5;
		Run("v1 = $player1.getMove();");
		EXPECT_EQ(V("v1"), kuVec3(10.0f, -5.0f, m.up)) << m.buttons;
	}
}

TEST_F(PlayerEventsTest, WeaponQueriesNameTheSlotsKeysAndRefuseWhatIsMissing) {
	Load();
	// The fists and the pistol are held. The shotgun in slot 3 has a key but no bit here, which is
	// what the last weaponAvailable check needs.
	player->inventory.weaponMask = (1 << 0) | (1 << 2);
	// The three numbers are slots put straight into the player, the three strings the names
	// expected for them. The last row has a slot past the end and a previous slot without a key:
	// both answer an empty string, unlike a previous slot of -1.
	struct {
		int current, ideal, previous;
		const char *cur, *ideal_, *prev;
	} const cases[] = {
	    {2, 0, 3, "weapon_pistol", "weapon_fists", "weapon_shotgun"},
	    // no current weapon, a slot without a key, and no previous one: the first slot's
	    {-1, 7, -1, "", "", "weapon_fists"},
	    {40, -1, 5, "", "", ""},
	};
	for (const auto& c : cases) {
		player->currentWeapon = c.current;
		player->idealWeapon = c.ideal;
		player->previousWeapon = c.previous;
		Run("s1 = $player1.getCurrentWeapon(); s2 = $player1.getIdealWeapon();");
		EXPECT_EQ(S("s1"), c.cur) << c.current;
		EXPECT_EQ(S("s2"), c.ideal_) << c.ideal;
		// A separate run, since it writes s1 again and the current weapon's name had to be checked
		// first.
		Run("s1 = $player1.getPreviousWeapon();");
		EXPECT_EQ(S("s1"), c.prev) << c.previous;
	}

	Run("f1 = $player1.weaponAvailable(\"weapon_pistol\"); f2 = $player1.weaponAvailable(\"WEAPON_PISTOL\"); "
	    "f3 = $player1.weaponAvailable(\"weapon_shotgun\");");
	EXPECT_EQ(F("f1"), 1.0f);
	EXPECT_EQ(F("f2"), 0.0f) << "case matters";
	EXPECT_EQ(F("f3"), 0.0f) << "not held";

	Run("$player1.selectWeapon(\"weapon_pistol\");");
	// Selecting sets the ideal weapon; the pistol is in slot 2.
	EXPECT_EQ(player->idealWeapon.Get(), 2);

	Run("e1 = $player1.getWeaponEntity();");
	const kuVarDef* e1 = gameLocal.program.GetDef(&type_entity, "e1", &def_namespace);
	// An entity global holds the entity number plus one, so that 0 can mean no entity: entity 5
	// would be stored as 6. The check holds with or without a weapon entity.
	const int expected = player->weapon.GetEntity() != nullptr ? player->weapon.GetEntity()->entityNumber + 1 : 0;
	EXPECT_EQ(*e1->value.entityNumberPtr, expected);
}

TEST_F(PlayerEventsTest, TheLevelWithoutWeaponsAnswersTheFirstSlotAsThePreviousWeapon) {
	Load("\"no_Weapons\" \"1\"");
	// Slot 3 would answer weapon_shotgun on an ordinary level, so the fists here come from the
	// world's key.
	player->previousWeapon = 3;
	Run("s1 = $player1.getPreviousWeapon();");
	EXPECT_EQ(S("s1"), "weapon_fists");
	player->previousWeapon = -1;
	Run("s1 = $player1.getPreviousWeapon();");
	EXPECT_EQ(S("s1"), "weapon_fists");
}

TEST_F(PlayerEventsTest, EnablingWeaponsFollowsTheWorldsKey) {
	for (const char* world : {"", "\"no_Weapons\" \"1\""}) {
		Load(world);
		// hiddenWeapon follows the world's key through both events, while weaponEnabled is what
		// they switch.
		const bool hidden = world[0] != '\0';
		Run("$player1.disableWeapon();");
		EXPECT_FALSE(player->weaponEnabled) << world;
		EXPECT_EQ(player->hiddenWeapon, hidden) << world;
		Run("$player1.enableWeapon();");
		EXPECT_TRUE(player->weaponEnabled) << world;
		EXPECT_EQ(player->hiddenWeapon, hidden) << world;
	}
}

TEST_F(PlayerEventsTest, PowerUpsAreGivenClearedAndAsked) {
	Load();
	Run("$player1.setPowerupTime(1, 5000); f1 = $player1.isPowerupActive(1); f2 = $player1.isPowerupActive(40);");
	EXPECT_EQ(F("f1"), 1.0f);
	EXPECT_EQ(F("f2"), 0.0f) << "no such power-up";
	// The time is a duration in milliseconds, stored as an end time counted from the present game
	// time.
	EXPECT_EQ(player->inventory.powerupEnd[1], gameLocal.time + 5000);
	Run("$player1.setPowerupTime(1, 0); f1 = $player1.isPowerupActive(1);");
	EXPECT_EQ(F("f1"), 0.0f) << "a time of 0 clears";

	player->GivePowerUp(kuPlayer::ABYSSTIME, 10000, 3);
	// Asserted first, so that the power-up being gone afterwards is the event's doing.
	ASSERT_TRUE(player->PowerUpActive(kuPlayer::ABYSSTIME));
	Run("$player1.stopAbysstime(0);");
	EXPECT_FALSE(player->PowerUpActive(kuPlayer::ABYSSTIME));
}

TEST_F(PlayerEventsTest, ViewEffectsSwitchFromScript) {
	Load();
	// Set beforehand, since stopFxFov would otherwise have nothing to change.
	player->fxFov = true;
	Run("$player1.stopFxFov(); $player1.startWarp(); $player1.toggleBloom(2); $player1.setBloomParms(2.5, 0.25);");
	EXPECT_FALSE(player->fxFov);
	const FullscreenFX* warp = player->playerView.fxManager->FindFX("warp");
	ASSERT_NE(warp, nullptr);
	EXPECT_TRUE(static_cast<const FullscreenFX_Warp*>(warp)->grabberEnabled);
	EXPECT_TRUE(player->bloomEnabled) << "any value but 0 turns bloom on";
	EXPECT_FLOAT_EQ(player->bloomSpeed, 2.5f);
	EXPECT_FLOAT_EQ(player->bloomIntensity, 0.25f);
	Run("$player1.toggleBloom(0);");
	EXPECT_FALSE(player->bloomEnabled);
}

TEST_F(PlayerEventsTest, ThePdaOpensOnlyInSinglePlayerAndShowsItsTipWithoutOne) {
	Load();
	Run("$player1.openPDA(); f1 = $player1.inPDA();");
	EXPECT_TRUE(player->tipUp) << "no PDA held: the tip";
	EXPECT_EQ(F("f1"), 0.0f);
	Run("$player1.hideTip();");
	EXPECT_FALSE(player->tipUp);
	// inPDA answers from this flag, so setting it by hand is enough. stopAudioLog only has to run
	// without trouble.
	player->objectiveSystemOpen = true;
	Run("f1 = $player1.inPDA(); $player1.stopAudioLog();");
	EXPECT_EQ(F("f1"), 1.0f);

	player->objectiveSystemOpen = false;
	roles.multiplayer = true;
	Run("$player1.openPDA();");
	// The flag is shared by the whole test program and is put back before the check, so that no
	// later test runs as a net game.
	roles.multiplayer = false;
	EXPECT_FALSE(player->tipUp) << "nothing in a net game";
}

TEST_F(PlayerEventsTest, InventoryItemsAreRemovedByNameIgnoringCase) {
	Load();
	kuDict* item = new kuDict;
	item->Set("inv_name", "Blue Key");
	player->inventory.items.Append(item);
	// A name that matches nothing leaves the list as it was.
	Run("$player1.removeInventoryItem(\"no such key\");");
	EXPECT_EQ(player->inventory.items.Num(), 1);
	Run("$player1.removeInventoryItem(\"BLUE KEY\");");
	EXPECT_EQ(player->inventory.items.Num(), 0);
}

TEST_F(PlayerEventsTest, TheTableAnswersItsOwnAndLeavesTheSpectatorTouchToDoors) {
	Load();
	for (const char* name : {"getButtons",          "getMove",           "getViewAngles",
	                         "stopFxFov",           "enableWeapon",      "disableWeapon",
	                         "getCurrentWeapon",    "getPreviousWeapon", "selectWeapon",
	                         "getWeaponEntity",     "openPDA",           "inPDA",
	                         "exitTeleporter",      "stopAudioLog",      "hideTip",
	                         "levelTrigger",        "<gibbed>",          "giveInventoryItem",
	                         "removeInventoryItem", "getIdealWeapon",    "weaponAvailable",
	                         "setPowerupTime",      "isPowerupActive",   "startWarp",
	                         "stopAbysstime",       "toggleBloom",       "setBloomParms"}) {
		// FindEvent looks through the events known by name, and RespondsTo asks whether the
		// player's class handles one, so an event can be found and still not be answered.
		const kuEventDef* ev = kuEventDef::FindEvent(name);
		ASSERT_NE(ev, nullptr) << name;
		EXPECT_TRUE(player->RespondsTo(*ev)) << name;
	}
	const kuEventDef* touch = kuEventDef::FindEvent("spectatorTouch");
	ASSERT_NE(touch, nullptr);
	EXPECT_STREQ(touch->GetArgFormat(), "et");
	EXPECT_FALSE(player->RespondsTo(*touch));
	// the gib event is answered and ignored
	const int health = player->health;
	player->ProcessEvent(kuEventDef::FindEvent("<gibbed>"));
	EXPECT_EQ(player->health, health);
}

TEST_F(PlayerEventsTest, LeavingATeleporterOneIsNotInIsRefused) {
	Load();
	const kuVec3 before = player->GetPhysics()->GetOrigin();
	// A velocity other than zero, so that a teleporter exit that stopped or turned the player
	// would show.
	player->GetPhysics()->SetLinearVelocity(kuVec3(1, 2, 3));
	Run("$player1.exitTeleporter();");
	EXPECT_EQ(player->GetPhysics()->GetOrigin(), before);
	EXPECT_EQ(player->GetPhysics()->GetLinearVelocity(), kuVec3(1, 2, 3));
}

TEST_F(PlayerEventsTest, ASpectatorsTouchReachesTheDoorAndAPlayersDoesNot) {
	Load();
	kuDict args;
	args.Set("classname", "spectator_door");
	args.Set("name", "door1");
	kuEntity* door = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &door));
	// Only the fraction and the entity number are filled in: the number leads to the door, and the
	// fraction comes back in its log.
	trace_s hit = {};
	hit.fraction = 0.5f;
	hit.contact.entityNum = door->entityNumber;
	// The log outlives a test, so old entries are dropped first.
	DoorTouches().clear();
	player->spectating = true;
	player->Collide(hit, kuVec3(0, 0, 0));
	player->spectating = false;
	player->Collide(hit, kuVec3(0, 0, 0));
	EXPECT_EQ(DoorTouches(), std::vector<std::string>{"player1 0.5"}) << "only the spectator's";
}

}  // namespace

// A door that answers the spectator's touch: who touched it and the trace's fraction.
std::vector<std::string>& DoorTouches() {
	// Built at the first call and kept until the program ends, so callers share one log whatever
	// the order of static initialisation.
	static std::vector<std::string> log;
	return log;
}
// "et" stands for an entity and a trace, in the order of the handler's parameters below.
const kuEventDef EV_TestSpectatorTouch("spectatorTouch", "et");
// The spectator_door definition names this class in its spawnclass key, so the two names must stay
// the same.
class kuSpectatorDoor : public kuEntity {
public:
	CLASS_PROTOTYPE(kuSpectatorDoor);
	void Event_SpectatorTouch(kuEntity* other, trace_s* trace) {
		char fraction[16];
		// %g writes 0.5 without trailing zeros, which the expected string relies on. Its longest
		// result for a float, such as -1.17549e-38, fits in the 16 characters.
		snprintf(fraction, sizeof(fraction), "%g", trace != nullptr ? trace->fraction : -1.0f);
		DoorTouches().push_back(std::string(other != nullptr ? other->GetName() : "none") + " " + fraction);
	}
};
CLASS_DECLARATION(kuEntity, kuSpectatorDoor)
EVENT(EV_TestSpectatorTouch, kuSpectatorDoor::Event_SpectatorTouch)
END_CLASS
