// What the player looks at: an in-world GUI within reach takes the focus with
// its enter and exit sounds, its state filled once, the cursor parked and
// placed, the mouse routed and its commands run; the shipped health station
// is solid, which the focus needs; "addhealth" moves health from the station
// to the player; the focus holds for its time; pickup rows and
// tips on the HUD; cinematics and private cameras hide the player; a vehicle
// within reach is the focus unless attack is held.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/anim/AFEntity.h"
#include "game/menus/MenuHandler_HUD.h"
#include "game/menus/MenuScreen_HUD.h"
#include "game/movers/Target.h"
#include "game/physics/Physics.h"
#include "game/player/Player.h"
#include "game/tests/support/StateGui.h"
#include "game/tests/support/ViewGame.h"
#include "kulib/Lexer.h"
#include "ui/UserInterface.h"

namespace {

// The hurt player's game with the shipped things a player looks at.
class FocusEnvironment : public kuHurt::Environment {
public:
	// The shipped definitions are copied into the test's files before the base SetUp, because one
	// test spawns the real station_health from them. A missing or empty file fails here rather
	// than later as an entity that will not spawn.
	void SetUp() override {
		const std::vector<uint8_t> shipped = kuReadHostFile("base/def/view.def");
		ASSERT_FALSE(shipped.empty());
		kuBoxGame::WriteFile("def/view.def", std::string(shipped.begin(), shipped.end()));
		kuHurt::Environment::SetUp();
	}
};
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new FocusEnvironment);

// An interactive GUI that keeps its state and records the mouse moves and activations it gets.
class FocusGui : public kuStateGui {
public:
	std::vector<std::pair<int, int>> moves;
	std::vector<bool> activations;
	std::string moveCommand;      // answered to every mouse move
	std::string activateCommand;  // answered to an activation

	const char* Name() const override { return "guis/test/station.gui"; }
	// Only mouse events are recorded, but the command is returned for any event. The pointer is
	// into moveCommand, so it holds until a test assigns that string again.
	const char* HandleEvent(const sysEvent_t* ev, int, bool*) override {
		if (ev->type == SEV_MOUSE) {
			moves.push_back({ev->value, ev->value2});
		}
		return moveCommand.c_str();
	}
	// Called with true when the GUI takes the focus and false when it is left, so the vector shows
	// both in order.
	const char* Activate(bool on, int) override {
		activations.push_back(on);
		return activateCommand.c_str();
	}
};

// The HUD calls the focus and the HUD tick make, as lines.
class RecordingHud : public kuMenuScreen_HUD {
public:
	std::vector<std::string> calls;
	// A test sets this to false to hold the pickup rows back.
	bool listReady = true;
	void SetCursorState(kuPlayer*, cursorState_t state, int value) override {
		calls.push_back("cursor " + std::to_string(state) + " " + std::to_string(value));
	}
	void SetCursorText(const kuStr& action, const kuStr& focus) override {
		calls.push_back("text '" + std::string(action.c_str()) + "' '" + focus.c_str() + "'");
	}
	void UpdateCursorState() override { calls.push_back("update cursor"); }
	void UpdatePickupInfo(int row, const kuStr& text) override {
		calls.push_back("row " + std::to_string(row) + " '" + text.c_str() + "'");
	}
	bool IsPickupListReady() override { return listReady; }
	void ShowPickups() override { calls.push_back("show pickups"); }
	// Left out of the record, so that the expected lists need not mention it.
	void UpdateLocation(kuPlayer*) override {}
};

class PlayerFocusTest : public kuViewGame::ViewTest {
protected:
	FocusGui gui;
	RecordingHud hudScreen;
	kuEntity* station = nullptr;
	// The player's own HUD, kept while the recording one is in its place.
	kuMenuScreen_HUD* realHud = nullptr;

	void SetUp() override {
		kuViewGame::ViewTest::SetUp();
		kuDict args;
		args.Set("classname", "target_null");
		args.Set("name", "station");
		args.Set("mins", "-4 -4 -4");
		args.Set("maxs", "4 4 4");
		args.Set("gui_parm1", "25");
		args.Set("gui_parm2", "station two");
		ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &station));
		// Without contents the focus would not collect the station's clip model and would pass it
		// by.
		station->GetPhysics()->SetContents(CONTENTS_SOLID);
		// 40 units along x from the eye. The identity view axis set below looks along x, so the
		// station is straight ahead.
		station->GetPhysics()->SetOrigin(P()->GetEyePosition() + kuVec3(40, 0, 0));
		// The render entity only borrows the GUI, which is a member of the test, so TearDown has
		// to take it out again.
		station->GetRenderEntity()->guis[0] = &gui;
		P()->firstPersonViewAxis = mat3_identity;
		P()->spawnArgs.Set("snd_guienter", "test_gui_enter");
		P()->spawnArgs.Set("snd_guiexit", "test_gui_exit");
		realHud = P()->hud;
		P()->hud = &hudScreen;
		gameLocal.newFrame = true;
		// The render world's answer to the GUI trace: a hit halfway across and a quarter of the
		// way down, on GUI 1. A test makes it a miss with negative coordinates and GUI 0.
		world.guiHit = {0.5f, 0.25f, 1};
		// Emptied last, so that the sound counts leave out what the spawning logged.
		kuRecording::Log().clear();
	}
	void TearDown() override {
		// The focus goes while the GUI is still attached, and the real HUD and the empty GUI slot
		// are back before the base tears the game down.
		P()->ClearFocus();
		P()->hud = realHud;
		station->GetRenderEntity()->guis[0] = nullptr;
		kuViewGame::ViewTest::TearDown();
	}
	// Counts the logged lookups of one sound: lines that begin with "find " and have the name
	// after a space.
	int Sounds(const std::string& shader) const {
		int n = 0;
		for (const std::string& line : kuRecording::Log()) {
			n += line.find(" " + shader) != std::string::npos && line.rfind("find ", 0) == 0;
		}
		return n;
	}
	// One focus update at a given millisecond. The clock and the game time are set together, since
	// the hold is measured in time and the tests step right up to its end.
	void Focus(int now) {
		SetClock(now);
		gameLocal.time = now;
		P()->UpdateFocus();
	}
};

TEST_F(PlayerFocusTest, AGuiInReachTakesTheFocusOnceWithItsStateCursorAndEnterSound) {
	kuDict* item = new kuDict;
	item->Set("inv_name", "Keycard");
	item->Set("inv_icon", "guis/assets/keycard");
	item->Set("inv_id_key", "red");
	item->Set("inv_powercell", "1");
	P()->inventory.items.Append(item);
	P()->inventory.securityItems.Append("labs");
	P()->health = 60;
	P()->inventory.armor = 30;
	P()->stamina = 12.0f;
	gui.activateCommand = "";
	Focus(10000);
	EXPECT_EQ(P()->focusGUIent, station);
	EXPECT_EQ(P()->focusUI, &gui);
	EXPECT_EQ(P()->ActiveGui(), &gui);
	EXPECT_EQ(gui.activations, std::vector<bool>{true});
	EXPECT_EQ(Sounds("test_gui_enter"), 1);
	// GUI mouse events are relative, so the cursor is first driven far past the top left corner
	// and then moved from there. On a 640 by 480 screen the hit at 0.5 and 0.25 becomes 320 and
	// 120.
	const std::vector<std::pair<int, int>> parkThenPlace = {{-2000, -2000}, {320, 120}};
	EXPECT_EQ(gui.moves, parkThenPlace);
	// The default "(missing)" tells an absent key from one set to nothing, as inv_text_0 is for an
	// item without text. An item's name and a security item's name also become keys of their own
	// with the value 1. A stamina of 12 reads as 50%, half of a full 24.
	const struct {
		const char* key;
		const char* value;
	} state[] = {{"inv_count", "1"},
	             {"inv_name_0", "Keycard"},
	             {"inv_icon_0", "guis/assets/keycard"},
	             {"inv_text_0", ""},
	             {"inv_id_0", "red"},
	             {"Keycard", "1"},
	             {"labs", "1"},
	             {"powercell_count", "1"},
	             {"player_health", "60"},
	             {"player_stamina", "50%"},
	             {"player_armor", "30%"},
	             {"gui_parm1", "25"},
	             {"gui_parm2", "station two"}};
	for (const auto& s : state) {
		EXPECT_STREQ(gui.state.GetString(s.key, "(missing)"), s.value) << s.key;
	}
	// looking on: no second activation, no second fill, the cursor placed again
	gui.state.Clear();
	Focus(10016);
	EXPECT_EQ(gui.activations, std::vector<bool>{true});
	EXPECT_EQ(gui.state.GetNumKeyVals(), 0);
	// Two more moves: the cursor is parked and placed again on the second look.
	EXPECT_EQ(gui.moves.size(), 4u);
	EXPECT_EQ(Sounds("test_gui_enter"), 1);
	// the PDA open: no active GUI
	P()->objectiveSystemOpen = true;
	// focusUI is still held; the open PDA only keeps it from being the active GUI.
	EXPECT_EQ(P()->ActiveGui(), nullptr);
	P()->objectiveSystemOpen = false;
}

TEST_F(PlayerFocusTest, TheFocusHoldsHalfASecondAfterTheLastLookThenTheGuiIsLeftWithItsExitSound) {
	Focus(20000);
	world.guiHit = {-1.0f, -1.0f, 0};
	// The last look was at 20000, so the hold ends at exactly 20500: one millisecond earlier the
	// GUI is still in focus and has not been told to leave.
	Focus(20499);
	EXPECT_EQ(P()->focusGUIent, station) << "held for 500 ms";
	EXPECT_TRUE(gui.activations.size() == 1u);
	Focus(20500);
	EXPECT_EQ(P()->focusGUIent, nullptr);
	EXPECT_EQ(gui.activations, (std::vector<bool>{true, false}));
	EXPECT_EQ(Sounds("test_gui_exit"), 1);
	Focus(21000);
	EXPECT_EQ(gui.activations.size(), 2u) << "left once";
}

TEST_F(PlayerFocusTest, GuisOutOfReachHiddenOrCarriedNeverTakeTheFocus) {
	struct case_t {
		const char* what;
		kuVec3 offset;
		bool hidden;
		const char* invItem;
		bool focus;
	};
	// The trace goes on answering a hit in every row, so a refusal comes from the distance, the
	// hiding or the inv_item key.
	const case_t cases[] = {
	    {"in reach", kuVec3(40, 0, 0), false, "0", true},
	    {"beyond 80 units", kuVec3(120, 0, 0), false, "0", false},
	    {"hidden", kuVec3(40, 0, 0), true, "0", false},
	    {"an inventory item", kuVec3(40, 0, 0), false, "1", false},
	};
	int t = 30000;
	for (const case_t& c : cases) {
		P()->ClearFocus();
		// Ends any hold left from the row before, which could otherwise pass for a focus of this
		// one.
		P()->focusTime = 0;
		station->GetPhysics()->SetOrigin(P()->GetEyePosition() + c.offset);
		station->spawnArgs.Set("inv_item", c.invItem);
		if (c.hidden) {
			station->Hide();
		} else {
			station->Show();
		}
		t += 1000;
		Focus(t);
		EXPECT_EQ(P()->focusGUIent == station, c.focus) << c.what;
	}
	station->Show();
}

TEST_F(PlayerFocusTest, TheShippedHealthStationIsSolidSoThatItsGuiTakesTheFocus) {
	// the focus only collects clip models with contents: the shipped station has them while shown
	kuEntity* shipped = nullptr;
	kuDict args;
	args.Set("classname", "station_health");
	// Spawned 40 units above the line of sight and moved into it once its contents have been
	// checked and the test's own station is hidden.
	args.Set("origin", (P()->GetEyePosition() + kuVec3(40, 0, 40)).ToString());
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &shipped));
	EXPECT_EQ(shipped->GetPhysics()->GetContents(), CONTENTS_SOLID);
	station->Hide();
	shipped->GetPhysics()->SetOrigin(P()->GetEyePosition() + kuVec3(40, 0, 0));
	// The shipped GUI is set aside for the recording one and put back after ClearFocus, so the
	// player is not left with a GUI the entity no longer has.
	kuUserInterface* const shippedGui = shipped->GetRenderEntity()->guis[0];
	shipped->GetRenderEntity()->guis[0] = &gui;
	Focus(35000);
	EXPECT_EQ(P()->focusGUIent, shipped);
	// 50 is the shipped station's stock, copied from its own keys into the GUI's state.
	EXPECT_STREQ(gui.state.GetString("gui_parm1", "(missing)"), "50");
	P()->ClearFocus();
	shipped->GetRenderEntity()->guis[0] = shippedGui;
	station->Show();
}

TEST_F(PlayerFocusTest, MouseMovesAreRoutedAsDifferencesAndAGuiCommandRunsThroughThePlayer) {
	Focus(40000);
	gui.moves.clear();
	// The command carries running mouse totals, and the GUI gets the change since the last call:
	// 30 and -5 at first, nothing when repeated, then 32 - 30 = 2.
	P()->usercmd.mouseX = 30;
	P()->usercmd.mouseY = -5;
	P()->RouteGuiMouse(&gui);
	P()->RouteGuiMouse(&gui);  // unchanged: nothing
	P()->usercmd.mouseX = 32;
	P()->RouteGuiMouse(&gui);
	const std::vector<std::pair<int, int>> expect = {{30, -5}, {2, 0}};
	EXPECT_EQ(gui.moves, expect);
	// a click's command: the station's health moves to the player
	P()->health = 95;
	// Taking the focus sends two mouse moves, to park and to place the cursor, so the command
	// comes back twice. The first takes 10 from the station's 25 and lifts the health from 95 to
	// its limit of 100; the second finds the player full and takes nothing.
	gui.moveCommand = "addhealth";
	P()->focusTime = 0;
	P()->ClearFocus();
	Focus(41000);
	EXPECT_EQ(P()->health, 100);
	EXPECT_EQ(station->spawnArgs.GetInt("gui_parm1"), 15) << "10 given by the first command, none by the second";
}

TEST_F(PlayerFocusTest, AddHealthGivesAtMostTenAStepUpTo100AndIsConsumedEvenAtFull) {
	struct case_t {
		int health;
		const char* stock;  // empty: no key
		int healthAfter;
		int stockAfter;
	};
	// A step takes up to 10 from the stock, even if less fits: at 95 the health gains 5 and the
	// station still drops from 25 to 15. A stock of 4 gives all 4, a full player leaves the stock
	// alone, and a missing key counts as 0.
	const case_t cases[] = {
	    {95, "25", 100, 15}, {50, "25", 60, 15}, {50, "4", 54, 0}, {100, "25", 100, 25}, {50, "", 50, 0},
	};
	for (const case_t& c : cases) {
		P()->health = c.health;
		if (c.stock[0] != '\0') {
			station->spawnArgs.Set("gui_parm1", c.stock);
		} else {
			station->spawnArgs.Delete("gui_parm1");
		}
		gui.state.Clear();
		kuLexer src("addhealth", 9, "test");
		// True means that the word was used up, which holds also for a full player and an empty
		// station.
		EXPECT_TRUE(P()->HandleSingleGuiCommand(station, &src));
		EXPECT_EQ(P()->health, c.healthAfter) << c.health << " " << c.stock;
		EXPECT_EQ(station->spawnArgs.GetInt("gui_parm1"), c.stockAfter) << c.health << " " << c.stock;
		// The GUI is told the remaining stock when the player was hurt, even if that stock is 0.
		// For a full player nothing is asked of the state.
		if (c.health < 100) {
			EXPECT_EQ(gui.state.GetInt("gui_parm1", "-1"), c.stockAfter);
		}
	}
	// other words go back for the next handler
	kuLexer other("print hi", 8, "test");
	// The refused word is put back into the lexer, so reading on gives "print" again.
	EXPECT_FALSE(P()->HandleSingleGuiCommand(station, &other));
	kuToken token;
	ASSERT_TRUE(other.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "print");
	kuLexer semi(";", 1, "test");
	EXPECT_FALSE(P()->HandleSingleGuiCommand(station, &semi));
}

TEST_F(PlayerFocusTest, AStationFullyRoutedByItsCommandStringHealsTheLookingPlayer) {
	P()->health = 95;
	// The same step as above, but starting from the whole command string instead of a lexer
	// already at the word.
	P()->HandleGuiCommands(station, "addhealth");
	EXPECT_EQ(P()->health, 100);
	EXPECT_EQ(station->spawnArgs.GetInt("gui_parm1"), 15);
}

TEST_F(PlayerFocusTest, ALevelWithoutStaminaShowsItFull) {
	// With a maximum of 0 there is no share to work out, and the GUI shows a full bar.
	pm_stamina.SetFloat(0.0f);
	P()->stamina = 0.0f;
	Focus(50000);
	EXPECT_STREQ(gui.state.GetString("player_stamina"), "100%");
}

TEST_F(PlayerFocusTest, AVehicleInReachIsTheFocusForItsTimeAndKeepsItsGuiFromTheFocusUnlessAttackIsHeld) {
	station->GetPhysics()->SetOrigin(P()->GetEyePosition() + kuVec3(0, 300, 0));  // out of the way
	kuDict args;
	args.Set("name", "buggy");
	args.Set("mins", "-8 -8 -8");
	args.Set("maxs", "8 8 8");
	kuAFEntity_Vehicle* vehicle =
	    static_cast<kuAFEntity_Vehicle*>(gameLocal.SpawnEntityType(kuAFEntity_Vehicle::Type, &args));
	ASSERT_NE(vehicle, nullptr);
	// its figure has no bodies here: a box stands in for them, for the focus trace to hit
	auto box = std::make_unique<kuPhysics_Static>();
	box->SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)))), 1.0f);
	vehicle->SetPhysics(box.get());
	vehicle->GetPhysics()->SetContents(CONTENTS_SOLID);
	FocusGui vehicleGui;
	struct case_t {
		const char* what;
		kuVec3 offset;
		bool hidden;
		bool attack;
		bool withGui;
		bool vehicleFocus;
		bool guiFocus;
	};
	// The last two rows differ only in attack. Without it the vehicle takes the focus and its GUI
	// is not tried; with it the vehicle is passed over and the same GUI is taken.
	const case_t cases[] = {
	    {"in reach", kuVec3(40, 0, 0), false, false, false, true, false},
	    {"beyond 80 units", kuVec3(120, 0, 0), false, false, false, false, false},
	    {"hidden", kuVec3(40, 0, 0), true, false, false, false, false},
	    {"attack held", kuVec3(40, 0, 0), false, true, false, false, false},
	    {"its GUI is not looked at", kuVec3(40, 0, 0), false, false, true, true, false},
	    {"attack held: its GUI is", kuVec3(40, 0, 0), false, true, true, false, true},
	};
	int t = 90000;
	for (const case_t& c : cases) {
		P()->ClearFocus();
		P()->focusTime = 0;
		vehicle->GetPhysics()->SetOrigin(P()->GetEyePosition() + c.offset);
		vehicle->GetRenderEntity()->guis[0] = c.withGui ? &vehicleGui : nullptr;
		if (c.hidden) {
			vehicle->Hide();
		} else {
			vehicle->Show();
		}
		P()->usercmd.buttons = c.attack ? BUTTON_ATTACK : 0;
		t += 1000;
		Focus(t);
		EXPECT_EQ(P()->focusVehicle == vehicle, c.vehicleFocus) << c.what;
		EXPECT_EQ(P()->focusGUIent == vehicle, c.guiFocus) << c.what;
		EXPECT_EQ(P()->focusCharacter, nullptr) << c.what;
		EXPECT_EQ(P()->talkCursor, 0) << c.what;
		if (c.vehicleFocus) {
			// A vehicle is held for 300 ms after the look, against 500 for a GUI.
			EXPECT_EQ(P()->focusTime, t + 300) << c.what;
			EXPECT_EQ(P()->focusUI, nullptr) << c.what;
		}
	}
	vehicle->GetRenderEntity()->guis[0] = nullptr;
	vehicle->Show();
	P()->usercmd.buttons = 0;

	// looked away: held 300 ms, then gone without a GUI's exit sound
	P()->ClearFocus();
	P()->focusTime = 0;
	vehicle->GetPhysics()->SetOrigin(P()->GetEyePosition() + kuVec3(40, 0, 0));
	Focus(100000);
	ASSERT_EQ(P()->focusVehicle, vehicle);
	vehicle->GetPhysics()->SetOrigin(P()->GetEyePosition() + kuVec3(0, -300, 0));
	// The vehicle was last seen at 100000, so it is held at 100299 and gone at 100300.
	Focus(100299);
	EXPECT_EQ(P()->focusVehicle, vehicle) << "held for 300 ms";
	Focus(100300);
	EXPECT_EQ(P()->focusVehicle, nullptr);
	// The log covers the whole test, including the row that took the vehicle's GUI: ClearFocus
	// dropped that one without a sound.
	EXPECT_EQ(Sounds("test_gui_exit"), 0);
	// Back to the vehicle's own physics first, then the box is freed, then the vehicle. In another
	// order the vehicle would be left pointing to a freed box.
	vehicle->SetPhysics(vehicle->GetAFPhysics());
	box.reset();
	delete vehicle;
}

TEST_F(PlayerFocusTest, TheTalkCursorIsSetEachTickAndHasNoTextWithoutACharacter) {
	Focus(60000);
	EXPECT_EQ(hudScreen.calls, std::vector<std::string>{"cursor 2 0"});
	hudScreen.calls.clear();
	// The player stands in for the character. With the hold at 0 and the GUI trace missing, the
	// next update drops it, and the HUD gets empty texts and a cursor update on top of the usual
	// state call.
	P()->focusCharacter = P();  // a character was in focus and goes
	P()->focusTime = 0;
	world.guiHit = {-1.0f, -1.0f, 0};
	Focus(61000);
	const std::vector<std::string> expect = {"cursor 2 0", "text '' ''", "update cursor"};
	EXPECT_EQ(hudScreen.calls, expect);
}

// The focus holds for a while after the look: what is removed meanwhile must not stay in it, where the next tick's
// weapon and focus updates would reach through it.
TEST_F(PlayerFocusTest, AnEntityRemovedWhileInFocusLeavesNoFocusBehind) {
	struct case_t {
		const char* what;
		const kuTypeInfo& type;
		// Puts the entity into one kind of focus by hand, so that the test does not depend on a
		// trace finding it.
		void (*focus)(kuPlayer*, kuEntity*);
	};
	const case_t cases[] = {
	    {"a talking character", kuAI::Type,
	     [](kuPlayer* p, kuEntity* e) {
		     p->focusCharacter = static_cast<kuAI*>(e);
		     p->talkCursor = 1;
	     }},
	    {"a GUI", kuTarget::Type,
	     [](kuPlayer* p, kuEntity* e) {
		     p->focusGUIent = e;
		     p->focusUI = e->GetRenderEntity()->guis[0];
	     }},
	    {"a vehicle", kuAFEntity_Vehicle::Type, [](kuPlayer* p, kuEntity* e) { p->focusVehicle = e; }},
	};
	int t = 120000;
	for (const case_t& c : cases) {
		kuDict args;
		args.Set("name", "looked_at");
		kuEntity* ent = gameLocal.SpawnEntityType(c.type, &args);
		ASSERT_NE(ent, nullptr) << c.what;
		FocusGui entGui;
		ent->GetRenderEntity()->guis[0] = &entGui;
		P()->ClearFocus();
		c.focus(P(), ent);
		// The hold is still running when the entity is deleted, so only the removal itself can
		// have cleared the focus.
		P()->focusTime = t + 300;
		delete ent;
		EXPECT_EQ(P()->focusCharacter, nullptr) << c.what;
		EXPECT_EQ(P()->focusGUIent, nullptr) << c.what;
		EXPECT_EQ(P()->focusUI, nullptr) << c.what;
		EXPECT_EQ(P()->focusVehicle, nullptr) << c.what;
		EXPECT_EQ(P()->talkCursor, 0) << c.what;
		// within the hold: the tick neither activates nor leaves the removed GUI
		Focus(t + 100);
		EXPECT_TRUE(entGui.activations.empty()) << c.what;
		t += 1000;
	}
	// a focus on something else stays
	kuDict args;
	args.Set("name", "elsewhere");
	kuEntity* other = gameLocal.SpawnEntityType(kuTarget::Type, &args);
	ASSERT_NE(other, nullptr);
	P()->ClearFocus();
	// The other direction: removing an entity that is not in focus must not touch the station's
	// focus.
	P()->focusGUIent = station;
	P()->focusUI = &gui;
	delete other;
	EXPECT_EQ(P()->focusGUIent, station);
	EXPECT_EQ(P()->focusUI, &gui);
}

TEST_F(PlayerFocusTest, SixPendingPickupsShowFiveRowsAndTheSixthWaitsForTheNextReadyList) {
	kuBoxGame::roles.Clear();
	for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
		P()->inventory.pickupNames.Append(name);
	}
	gameLocal.time = 70000;
	P()->inventory.pickupNoticeTime = 60000;  // long idle: the counter restarts
	P()->UpdateHud();
	const std::vector<std::string> first = {"row 0 'a'", "row 1 'b'", "row 2 'c'",
	                                        "row 3 'd'", "row 4 'e'", "show pickups"};
	EXPECT_EQ(hudScreen.calls, first);
	EXPECT_EQ(P()->inventory.pickupNoticeCount, 6);
	// 2500 ms after the present time of 70000.
	EXPECT_EQ(P()->inventory.pickupNoticeTime, 72500);
	hudScreen.calls.clear();
	hudScreen.listReady = false;
	P()->UpdateHud();
	EXPECT_TRUE(hudScreen.calls.empty()) << "the list is not ready";
	hudScreen.listReady = true;
	// The game time has not moved and is still short of 72500, so it is the ready list that lets
	// the sixth name through, not the notice time.
	P()->UpdateHud();
	// The four rows without a name are written as empty, which clears the names of the first
	// batch.
	const std::vector<std::string> second = {"row 0 'f'", "row 1 ''", "row 2 ''",
	                                         "row 3 ''",  "row 4 ''", "show pickups"};
	EXPECT_EQ(hudScreen.calls, second);
}

TEST_F(PlayerFocusTest, TipsDoNotStackAndComeBackOnlyOnceHidden) {
	P()->ShowTip("first", "text", true);
	EXPECT_TRUE(P()->tipUp);
	P()->ShowTip("second", "text", true);
	ASSERT_NE(P()->hudManager, nullptr);
	// One call takes the tip down after two were shown, so the second was not queued behind the
	// first.
	P()->HideTip();
	EXPECT_FALSE(P()->tipUp);
	P()->ShowTip("third", "text", false);
	EXPECT_TRUE(P()->tipUp);
	P()->HideTip();
}

TEST_F(PlayerFocusTest, CinematicsAndPrivateCamerasHideThePlayerAndBringItBack) {
	// Moving, so that the zero velocity below shows that entering a cinematic stops the player.
	P()->GetPhysics()->SetLinearVelocity(kuVec3(100, 0, 0));
	P()->EnterCinematic();
	EXPECT_TRUE(P()->inCinematic);
	EXPECT_TRUE(P()->IsHidden());
	EXPECT_EQ(P()->GetPhysics()->GetLinearVelocity(), vec3_origin);
	EXPECT_FALSE(P()->hudManager->radioMessage);
	// no focus in a cinematic
	gameLocal.inCinematic = true;
	Focus(80000);
	EXPECT_EQ(P()->focusGUIent, nullptr);
	gameLocal.inCinematic = false;
	P()->ExitCinematic();
	EXPECT_FALSE(P()->inCinematic);
	EXPECT_FALSE(P()->IsHidden());

	P()->SetPrivateCameraView(station);
	EXPECT_TRUE(P()->IsHidden());
	P()->SetPrivateCameraView(nullptr);
	EXPECT_FALSE(P()->IsHidden());
	// Leaving a private camera shows the player again, except for a spectator, who was to be
	// hidden anyway.
	P()->spectating = true;
	P()->SetPrivateCameraView(station);
	P()->SetPrivateCameraView(nullptr);
	EXPECT_TRUE(P()->IsHidden()) << "a spectator stays hidden";
	P()->spectating = false;
	P()->Show();
}

}  // namespace
