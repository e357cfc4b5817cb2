// The heads-up display on the shipped "hud" movie, through the movie runtime:
// the handler's show and tip clock, the vitals, the ammunition, the weapon
// strip, pickups, new items and the rune cube, with a game clock and a local
// player of the test's own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/menus/tests/HudTestFixture.h"

namespace {

// ---- handler and screen

TEST_F(HudTest, TheHandlerHasOneScreenInSlotZero) {
	// Slot 0 is the one valid index. One past it and a negative index both give null, so
	// GetMenuScreen has to check its range on both sides before it reads a slot.
	EXPECT_EQ(hud.GetMenuScreen(0), screen);
	EXPECT_EQ(hud.GetMenuScreen(1), nullptr);
	EXPECT_EQ(hud.GetMenuScreen(-1), nullptr);
	// The screen is already up when a test body starts, which is why both indices are 0 here and
	// why the other tests can read the movie's sprites without showing it first.
	EXPECT_EQ(hud.ActiveScreen(), 0);
	EXPECT_EQ(hud.NextScreen(), 0);
}

TEST_F(HudTest, ActivationMovesTheScreenOnlyWithALocalPlayer) {
	hud.ActivateMenu(false);
	EXPECT_FALSE(hud.GetGUI()->IsActive());
	EXPECT_EQ(hud.ActiveScreen(), -1);
	EXPECT_EQ(hud.NextScreen(), -1);
	// The lookup count serves as a probe for a show. It grows when the screen is shown, so an
	// unchanged count after Update proves that the screen did not come up again.
	const int lookups = screen->BindingLookups();
	hud.Update();
	EXPECT_EQ(screen->BindingLookups(), lookups) << "an inactive movie updates nothing";

	// The movie itself may be active without a player. The handler then keeps both screen indices
	// at -1, and Update has no next screen to move to until ActivateMenu is called again with a
	// player present.
	hud.local = nullptr;
	hud.ActivateMenu(true);
	EXPECT_TRUE(hud.GetGUI()->IsActive());
	EXPECT_EQ(hud.ActiveScreen(), -1);
	EXPECT_EQ(hud.NextScreen(), -1);
	hud.Update();
	EXPECT_EQ(screen->BindingLookups(), lookups) << "without a local player the screen is not shown";

	hud.local = &player;
	hud.ActivateMenu(true);
	hud.Update();
	EXPECT_EQ(hud.ActiveScreen(), 0);
	// The same screen object is shown a second time, and its counter runs on from the first show.
	// A full second round of lookups therefore doubles it: 41 becomes 82.
	EXPECT_EQ(screen->BindingLookups(), 2 * lookups);
}

TEST_F(HudTest, BindingsAreLookedUpOncePerShowAndNeverPerFrame) {
	const int perShow = screen->BindingLookups();
	// The number of names bound at one show is pinned here and again at the end of the oxygen
	// parts test. Adding or removing a binding means changing both places.
	EXPECT_EQ(perShow, 41);
	player.inventory.weaponMask = 0x7;
	player.idealWeapon = 1;
	for (int frame = 0; frame < 20; frame++) {
		hud.now += 16;
		screen->UpdateHealthArmor(&player);
		screen->UpdateStamina(&player);
		screen->UpdateOxygen(true, 50);
		screen->UpdateFlashlight(&player);
		screen->UpdateWeaponInfo(&player);
		// The change flag is true on frame 0 alone, so the loop covers the frame that plays the
		// weapon icon as well as the 19 that merely refresh the strip.
		screen->UpdateWeaponStates(&player, frame == 0);
		hud.Update();
	}
	EXPECT_EQ(screen->BindingLookups(), perShow);

	// a new movie comes with a new screen, bound again at its show
	Show();
	// Compare the doubled count in the activation test: here the count is back at one round rather
	// than two, because the counter belongs to the screen and Show replaces the screen.
	EXPECT_EQ(screen->BindingLookups(), perShow);
}

// Runs the screen's operations on a movie in which no named sprite or text can be found, so every
// binding is null. An operation added to the screen belongs in this list too, since a missing null
// check shows up here as a crash.
TEST_F(HudTest, AMovieWithoutTheNamesRunsEveryOperationWithoutEffect) {
	PutGameFile("swf/empty.swf", Movie(Tag(1)));
	hud.Initialize("empty", &sounds);
	hud.ActivateMenu(true);
	hud.Update();
	kuMenuScreen_HUD* empty = hud.GetHud();
	ASSERT_NE(empty, nullptr);
	// Whatever loading this bare movie reported is dropped first, so the check for warnings at the
	// end judges the operations alone.
	testCommon.Clear();
	roles.warnings.clear();
	// The flags, held weapons and raised tip give the calls below something to do. With the
	// defaults some of them could return before they reach a missing sprite, and the test would
	// prove little.
	player.healthPulse = true;
	player.inventory.weaponMask = 0xF;
	player.idealWeapon = 1;
	player.tipUp = true;
	empty->ShowTip("title", "tip");
	empty->HideTip();
	empty->UpdateHealthArmor(&player);
	empty->UpdateStamina(&player);
	empty->UpdateOxygen(true, 10);
	empty->UpdateOxygen(false, 10);
	empty->UpdateFlashlight(&player);
	empty->UpdateWeaponInfo(&player);
	empty->UpdateWeaponStates(&player, true);
	empty->GiveWeapon(&player, 1);
	empty->UpdatePickupInfo(0, "item");
	EXPECT_FALSE(empty->IsPickupListReady());
	empty->ShowPickups();
	empty->ShowNewItem("item", "textures/hud/item");
	empty->UpdateZevuRiro(true);
	empty->ToggleNewNotification(true);
	// Each cursor state is set, updated and flashed in turn, because each may reach for different
	// sprites. CURSOR_NONE follows once more after the loop, so that going back to no cursor from
	// the last state is covered too.
	for (int state = 0; state <= 4; state++) {
		empty->SetCursorState(&player, static_cast<cursorState_t>(state), 1);
		empty->UpdateCursorState();
		empty->CombatCursorFlash();
	}
	empty->SetCursorState(&player, CURSOR_NONE, 1);
	empty->UpdateCursorState();
	empty->TriggerHitTarget(true, "name", 2);
	empty->TriggerHitTarget(false, "name", 2);
	empty->DownloadVideo();
	empty->UpdatedSecurity();
	empty->DownloadPDA(nullptr, true);
	empty->ClearNewPDAInfo();
	for (int t : {1000, 2000}) {
		hud.now = t;
		empty->UpdateAudioLog(true);
		empty->UpdateCommunication(true, &player);
	}
	empty->UpdateAudioLog(false);
	empty->UpdateCommunication(false, &player);
	empty->SetupObjective("title", "text", nullptr);
	empty->ShowObjective(false);
	empty->ShowObjective(true);
	empty->HideObjective(false);
	empty->HideObjective(true);
	empty->UpdateLocation(&player);
	empty->ShowRespawnMessage(true);
	empty->ShowRespawnMessage(false);
	// UpdateWeaponStates takes another path in a match, to the carousel instead of the strip, so
	// it is called again with the role switched.
	roles.multiplayer = true;
	empty->UpdateWeaponStates(&player, true);
	hud.now = 100000;
	hud.Update();
	// UpdateHealthArmor clears the flag when it plays the pulse. Without the sprite it must
	// neither clear the flag nor start the sound, which is why the list of started sounds also has
	// to stay empty.
	EXPECT_TRUE(player.healthPulse) << "no pulse sprite: the flag waits";
	EXPECT_TRUE(player.starts.empty());
	// The call to front() in the message is evaluated only when the expectation fails, which means
	// the list has at least one entry by then.
	EXPECT_TRUE(roles.warnings.empty()) << roles.warnings.front();
}

// The flag sits on the HUD handler but is cleared through the player, so this covers the way from
// EnterCinematic to the handler and not just the handler's own state.
TEST_F(HudTest, ACinematicEndsTheRadioBars) {
	hud.radioMessage = true;
	player.EnterCinematic();
	EXPECT_FALSE(hud.radioMessage);
	EXPECT_TRUE(player.inCinematic);
}

// ---- tips

TEST_F(HudTest, ATipIsHiddenOnceAtItsTimeUnlessItAskedToStay) {
	// A tip that hides itself stays for 5000 ms and goes at the first update that reaches that
	// time, bound included. Shown at 1000, it is still up at 5999 and goes at 6000. The case shown
	// at time 0 makes sure that a start of 0 is not taken for "no tip".
	struct Case {
		bool autoHide;
		int shownAt;
		std::vector<int> updates;
		int hiddenAt;  // -1: still up after the last update
	};
	const Case cases[] = {
	    {true, 1000, {5999, 6000, 6001, 20000}, 6000},
	    {true, 0, {4999, 5000}, 5000},
	    {true, 1000, {3000}, -1},
	    {false, 1000, {5999, 6000, 100000}, -1},
	};
	for (const Case& c : cases) {
		Show();
		// The player drops a new tip while one is up, as the next test shows. The flag must be
		// down before each case or its tip would never reach the new movie.
		player.tipUp = false;
		hud.now = c.shownAt;
		player.ShowTip("#str_title", "a tip", c.autoHide);
		kuSWFSpriteInstance* tip = Sprite("_left", "tip");
		ASSERT_NE(tip, nullptr);
		EXPECT_EQ(Frame(tip), tip->FindFrame("rollOn"));
		EXPECT_TRUE(Visible(tip));
		int hiddenAt = -1;
		for (int t : c.updates) {
			hud.now = t;
			hud.Update();
			// Only the first update that finds the roll-off frame is recorded. The timeline is not
			// run here, so the frame stays where the handler last put it and can be read after
			// each update.
			if (hiddenAt < 0 && Frame(tip) == tip->FindFrame("rollOff")) {
				hiddenAt = t;
				EXPECT_FALSE(player.tipUp);
				// played once: a later hide of the same tip plays nothing
				tip->StopFrame(1);
			}
		}
		EXPECT_EQ(hiddenAt, c.hiddenAt) << c.shownAt << " auto " << c.autoHide;
		// For a tip that timed out, frame 1 is the parking place set in the loop. Finding it there
		// after the remaining updates, and again after an explicit HideTip, shows that the
		// roll-off was not played twice. A tip still up must instead answer that HideTip with its
		// roll-off.
		EXPECT_EQ(Frame(tip), hiddenAt < 0 ? tip->FindFrame("rollOn") : 1);
		player.HideTip();
		EXPECT_EQ(Frame(tip), hiddenAt < 0 ? tip->FindFrame("rollOff") : 1);
	}
}

TEST_F(HudTest, ATipWhileOneIsUpIsDroppedAndAHideBeforeAnyTipRollsOffOnce) {
	kuSWFSpriteInstance* tip = Sprite("_left", "tip");
	ASSERT_NE(tip, nullptr);
	// The handler starts out as if a tip could be up, so the first hide plays the roll-off even
	// though nothing was shown. The second hide, with the sprite parked on frame 1, must leave it
	// there.
	hud.HideTip();
	EXPECT_EQ(Frame(tip), tip->FindFrame("rollOff"));
	tip->StopFrame(1);
	hud.HideTip();
	EXPECT_EQ(Frame(tip), 1);

	player.ShowTip("first", "first tip", true);
	// The second tip arrives while the first is up, so both texts must still be those of the
	// first. The later tip is not queued either.
	player.ShowTip("second", "second tip", true);
	EXPECT_EQ(TextOf(Text("_left", "tip", "info", "txtTitle")), "first");
	EXPECT_EQ(TextOf(Text("_left", "tip", "info", "txtTip")), "first tip");
	kuSWFTextInstance* tipText = Text("_left", "tip", "info", "txtTip");
	ASSERT_NE(tipText, nullptr);
	EXPECT_TRUE(tipText->tooltip);
	EXPECT_FLOAT_EQ(tipText->strokeStrength, 0.75f);
	EXPECT_FLOAT_EQ(tipText->strokeWeight, 1.5f);
}

// The frame is the number of newlines plus one, so two newlines give frame 3. Empty and null texts
// count as one line and both write an empty string. The tips go straight to the screen, which
// replaces the text each time, unlike the player's ShowTip.
TEST_F(HudTest, TheTipBackingStandsOnTheFrameOfItsLineCount) {
	const struct {
		const char* text;
		int frame;
	} cases[] = {{"", 1}, {nullptr, 1}, {"one line", 1}, {"one\ntwo", 2}, {"one\ntwo\nthree", 3}};
	for (const auto& c : cases) {
		screen->ShowTip("title", c.text);
		EXPECT_EQ(Frame(Sprite("_left", "tip", "info", "backing")), c.frame) << (c.text ? c.text : "null");
		EXPECT_EQ(TextOf(Text("_left", "tip", "info", "txtTip")), c.text ? c.text : "");
	}
}

// ---- vitals

TEST_F(HudTest, HealthColoursAndTheDamageBorderFollowTheBands) {
	// The text is white above 60, pale red from 31 to 60 and red from 30 down. The damage frame is
	// 101 minus the health, with the health first limited to 0 to 100: 61 gives 40, 0 gives 101
	// and 150 gives 1. The limit has to come before the subtraction, because taking -2147483647
	// from 101 overflows an int. The text itself shows the unlimited number.
	const struct {
		int health;
		swfColorRGBA_t colour;
		int damageFrame;
	} cases[] = {
	    {100, {255, 255, 255, 255}, 1}, {61, {255, 255, 255, 255}, 40},       {60, {255, 156, 156, 255}, 41},
	    {31, {255, 156, 156, 255}, 70}, {30, {255, 0, 0, 255}, 71},           {1, {255, 0, 0, 255}, 100},
	    {0, {255, 0, 0, 255}, 101},     {-2147483647, {255, 0, 0, 255}, 101}, {-20, {255, 0, 0, 255}, 101},
	    {150, {255, 255, 255, 255}, 1},
	};
	for (const auto& c : cases) {
		player.health = c.health;
		screen->UpdateHealthArmor(&player);
		kuSWFTextInstance* text = Text("_bottomLeft", "playerInfo", "info", "health", "txtVal");
		ASSERT_NE(text, nullptr);
		EXPECT_EQ(TextOf(text), std::to_string(c.health));
		EXPECT_EQ(text->color.r, c.colour.r) << c.health;
		EXPECT_EQ(text->color.g, c.colour.g) << c.health;
		EXPECT_EQ(text->color.b, c.colour.b) << c.health;
		EXPECT_EQ(text->color.a, c.colour.a) << c.health;
		EXPECT_EQ(Frame(Sprite("_bottomLeft", "playerInfo", "info", "healthBorder", "damage")), c.damageFrame)
		    << c.health;
	}
}

TEST_F(HudTest, ArmourFrameAndPanelPlace) {
	// The frame depends only on whether there is any armour: 2 for none, 1 otherwise. The panel's
	// height depends only on the role, 20 in a match and 0 outside it. The four cases cross the
	// two, so neither can hide a mistake in the other.
	const struct {
		int armor;
		bool multiplayer;
		int frame;
		float y;
	} cases[] = {{0, false, 2, 0.0f}, {1, false, 1, 0.0f}, {125, true, 1, 20.0f}, {0, true, 2, 20.0f}};
	for (const auto& c : cases) {
		roles.multiplayer = c.multiplayer;
		player.inventory.armor = c.armor;
		screen->UpdateHealthArmor(&player);
		EXPECT_EQ(TextOf(Text("_bottomLeft", "playerInfo", "info", "armor", "txtVal")), std::to_string(c.armor));
		EXPECT_EQ(Frame(Sprite("_bottomLeft", "playerInfo", "info", "armorFrame")), c.frame) << c.armor;
		EXPECT_FLOAT_EQ(Sprite("_bottomLeft", "playerInfo", "info")->GetYPos(), c.y);
	}
}

TEST_F(HudTest, PulseAndTakeSoundOnceForEachSettingOfTheirFlags) {
	kuSWFSpriteInstance* pulse = Sprite("_bottomLeft", "playerInfo", "info", "healthBorder", "pulse");
	ASSERT_NE(pulse, nullptr);
	const struct {
		bool pulse, take;
		std::vector<std::string> starts;
	} cases[] = {
	    {false, false, {}},
	    {true, false, {"snd_healthpulse 7"}},
	    {false, true, {"snd_healthtake 7"}},
	    {true, true, {"snd_healthpulse 7", "snd_healthtake 7"}},
	};
	for (const auto& c : cases) {
		player.starts.clear();
		// The sprite is put back to hidden on frame 1 before each case, so a pulse seen afterwards
		// was played by this case and not left over from the one before.
		pulse->StopFrame(1);
		pulse->SetVisible(false);
		player.healthPulse = c.pulse;
		player.healthTake = c.take;
		screen->UpdateHealthArmor(&player);
		// The second call finds both flags cleared by the first and must add no sound. Without the
		// clearing, every frame would start the sounds again. With both flags set the two sounds
		// start in a fixed order, pulse before take, and share the one sprite.
		screen->UpdateHealthArmor(&player);
		EXPECT_EQ(player.starts, c.starts);
		EXPECT_FALSE(player.healthPulse);
		EXPECT_FALSE(player.healthTake);
		const bool played = c.pulse || c.take;
		EXPECT_EQ(Visible(pulse), played);
		EXPECT_EQ(Frame(pulse), played ? pulse->FindFrame("rollOn") : 1);
	}
}

// The meters' frames as the float32 arithmetic of their rules gives them; the runtime shows numbers below 1 as 1.
int StaminaFrame(float stamina, float full) {
	// Multiplies before it divides, unlike BatteryFrame, and the order matters in float32 because
	// it can move a result across a whole number. The fraction is cut off before 1 is added: 23.99
	// of 24 gives 99.96, then 99, then frame 100.
	return static_cast<int>(100.0f * stamina / full) + 1;
}
// Divides first and then scales to a hundred, without adding 1. So 15000 of 30000 gives frame 50,
// and 1 of 30000 gives 0, which is raised to 1.
int BatteryFrame(int battery, int drain) {
	const int frame = static_cast<int>(static_cast<float>(battery) / static_cast<float>(drain) * 100.0f);
	return frame < 1 ? 1 : frame;
}

TEST_F(HudTest, TheStaminaMeterFollowsItsQuotientAndHidesInAMatchOrWithoutFullStamina) {
	// Three kinds of case meet here: ordinary quotients, states that hide the meter (a match, or a
	// full stamina of 0, which would also be a division by zero), and huge quotients. 1e8 over
	// 0.001 gives about 1e13, which does not fit an int, so the meter has to limit the value
	// before converting it. The ends are frames 101 and 1.
	const struct {
		float stamina, full;
		bool multiplayer;
		int frame;  // 0: hidden
	} cases[] = {
	    {24.0f, 24.0f, false, 101},
	    {0.0f, 24.0f, false, 1},
	    {12.0f, 24.0f, false, 51},
	    {23.99f, 24.0f, false, 100},
	    {7.3f, 24.0f, false, StaminaFrame(7.3f, 24.0f)},
	    {0.1f, 3.0f, false, StaminaFrame(0.1f, 3.0f)},
	    {10.0f, 0.0f, false, 0},
	    {1e8f, 0.001f, false, 101},
	    {-1e8f, 0.001f, false, 1},
	    {10.0f, 24.0f, true, 0},
	};
	for (const auto& c : cases) {
		roles.multiplayer = c.multiplayer;
		pm_stamina.SetFloat(c.full);
		player.stamina = c.stamina;
		screen->UpdateStamina(&player);
		kuSWFSpriteInstance* meter = Sprite("_bottomLeft", "stamina");
		EXPECT_EQ(Visible(meter), c.frame != 0) << c.stamina << "/" << c.full;
		if (c.frame != 0) {
			EXPECT_EQ(Frame(meter), c.frame) << c.stamina << "/" << c.full;
			// The formula is compared only for ordinary full values. For the cases with 0.001 its
			// conversion to int would be out of range, which C++ leaves undefined, so those rely
			// on the literal frames in the table.
			if (c.full > 1.0f) {
				EXPECT_EQ(c.frame, StaminaFrame(c.stamina, c.full));
			}
		}
	}
}

TEST_F(HudTest, TheOxygenMeterRollsOnWhenHiddenAndTurnsBadBelowThirtyFive) {
	kuSWFSpriteInstance* meter = Sprite("_bottomLeft", "oxygen");
	ASSERT_NE(meter, nullptr);
	// The roll-on starts only from a hidden meter, so the first step needs it hidden. The info
	// frame is the percentage plus one, and 35 still counts as good while 34 does not.
	meter->SetVisible(false);
	const struct {
		bool show;
		int percent;
		int frame;  // of the meter
		int info;
		bool good;
	} steps[] = {
	    {true, 100, meter->FindFrame("rollOn"), 101, true},
	    {true, 35, meter->FindFrame("rollOn"), 36, true},
	    {true, 34, meter->FindFrame("rollOn"), 35, false},
	    {true, 0, meter->FindFrame("rollOn"), 1, false},
	    {false, 0, 1, 1, false},
	};
	for (const auto& s : steps) {
		screen->UpdateOxygen(s.show, s.percent);
		EXPECT_EQ(Frame(meter), s.frame) << s.percent;
		EXPECT_EQ(Frame(Sprite("_bottomLeft", "oxygen", "info")), s.info) << s.percent;
		// The last step turns the meter off, which puts it back on frame 1. Its frames and texts
		// have no meaning then, so they are checked for shown steps only.
		if (s.show) {
			EXPECT_EQ(Visible(Sprite("_bottomLeft", "oxygen", "goodFrame")), s.good);
			EXPECT_EQ(Visible(Sprite("_bottomLeft", "oxygen", "badFrame")), !s.good);
			EXPECT_EQ(TextOf(Text("_bottomLeft", "oxygen", "info", "txtVal")), std::to_string(s.percent));
			EXPECT_EQ(TextOf(Text("_bottomLeft", "oxygen", "info", "txtHeading")), "#str_00100922");
		}
		// the meter rolls on only from hidden: later steps leave its frame
		meter->StopFrame(s.frame);
	}
	// a meter still up does not roll on again
	meter->SetVisible(true);
	meter->StopFrame(1);
	screen->UpdateOxygen(true, 50);
	EXPECT_EQ(Frame(meter), 1);
}

// The meter's parts are found at its first use only: the meter back at frame 1 and "info" going back to a lower
// percent place the same parts again, which the movie keeps with their texts.
TEST_F(HudTest, TheOxygenMetersPartsAreFoundOnceAndAgainOnlyWhenTheMovieMakesThemAgain) {
	kuSWFSpriteInstance* meter = Sprite("_bottomLeft", "oxygen");
	ASSERT_NE(meter, nullptr);
	meter->SetVisible(false);
	// The first call pays for five lookups and every later one for none. The steps are chosen to
	// tempt the screen into looking again: the info sprite going back from 90 to 40, the frame
	// colour changing between 40, 39 and 60 without crossing 35, and a hide followed by a new
	// roll-on at 20.
	const struct {
		bool show;
		int percent;
		int found;  // parts looked up by the call
	} steps[] = {
	    {true, 80, 5}, {true, 80, 0}, {true, 90, 0}, {true, 40, 0}, {true, 40, 0},
	    {true, 39, 0}, {true, 60, 0}, {false, 0, 0}, {true, 20, 0}, {true, 20, 0},
	};
	for (const auto& s : steps) {
		if (!s.show) {
			// The movie's timeline does not run in this test, so the meter is hidden by hand. That
			// makes the step at 20 start from a hidden meter and roll on again, still without a
			// lookup.
			meter->SetVisible(false);
		}
		const int before = screen->PartLookups();
		screen->UpdateOxygen(s.show, s.percent);
		EXPECT_EQ(screen->PartLookups() - before, s.found) << s.show << " " << s.percent;
		if (!s.show) {
			EXPECT_EQ(Frame(meter), 1);
			continue;
		}
		EXPECT_EQ(Frame(Sprite("_bottomLeft", "oxygen", "info")), s.percent + 1);
		EXPECT_EQ(Visible(Sprite("_bottomLeft", "oxygen", "goodFrame")), s.percent >= 35) << s.percent;
		EXPECT_EQ(Visible(Sprite("_bottomLeft", "oxygen", "badFrame")), s.percent < 35) << s.percent;
		kuSWFTextInstance* value = Text("_bottomLeft", "oxygen", "info", "txtVal");
		kuSWFTextInstance* heading = Text("_bottomLeft", "oxygen", "info", "txtHeading");
		EXPECT_EQ(TextOf(value), std::to_string(s.percent));
		EXPECT_EQ(TextOf(heading), "#str_00100922") << s.percent;
		// The stroke must still be set on both texts after the jumps between frames, not merely
		// right after the parts were first found.
		EXPECT_TRUE(value->stroke && heading->stroke) << s.percent;
	}
	EXPECT_EQ(screen->BindingLookups(), 41) << "none of them is a binding of the show";
}

TEST_F(HudTest, TheFlashlightMeterAtItsEndsAndBetween) {
	// A full battery is the meter's frame 1, and anything less is frame 2 with the charge shown by
	// the info sprite. Even 29999 of 30000 leaves frame 1 and shows 99. A drain time of 0 or below
	// has to be handled before the division, and it counts as full whatever the battery holds,
	// even 0.
	const struct {
		int battery, drain;
		int frame;
		int info;  // of the meter's "info" while the meter is on frame 2
	} cases[] = {
	    {30000, 30000, 1, 0},
	    {15000, 30000, 2, 50},
	    {29999, 30000, 2, BatteryFrame(29999, 30000)},
	    {1, 30000, 2, 1},
	    {0, 30000, 2, 1},
	    {10000, 30000, 2, BatteryFrame(10000, 30000)},
	    // no battery drain (-1) and a drain time of 0 show the full meter
	    {5000, -1, 1, 0},
	    {5000, 0, 1, 0},
	    {0, 0, 1, 0},
	};
	kuSWFSpriteInstance* meter = Sprite("_bottomLeft", "flashlight");
	for (const auto& c : cases) {
		flashlight_batteryDrainTimeMS.SetInteger(c.drain);
		player.flashlightBattery = c.battery;
		screen->UpdateFlashlight(&player);
		EXPECT_EQ(Frame(meter), c.frame) << c.battery << "/" << c.drain;
		// On frame 1 the table's info value of 0 is only a filler, so the info sprite is looked at
		// on frame 2 alone.
		if (c.frame == 2) {
			EXPECT_TRUE(Visible(meter));
			EXPECT_EQ(Frame(Sprite("_bottomLeft", "flashlight", "info")), c.info) << c.battery << "/" << c.drain;
		}
	}
}

// ---- weapons

TEST_F(HudTest, TheAmmunitionPanelForEachKindOfWeaponState) {
	// Slot 1 is an ordinary weapon. With the rune cube or the vitalstone in hand the panel would
	// be hidden whatever the ammunition, and the table would test nothing.
	player.currentWeapon = 1;
	struct Case {
		const char* what;
		int clip, available, clipSize, low;
		bool ready;
		bool shown;
		int panelFrame;
		std::string clipText, ammoText;
		int clipFrame;  // 0: not touched
		bool lowShown, emptyShown, noAmmoShown;
		int ammoCountFrame;
	};
	// The clip sprite stands on 1 for normal, 2 for low and 3 for empty. Low includes its bound,
	// so 5 rounds with a low mark of 5 is low, and an empty clip shows the empty sign instead of
	// the low one. Low clip and no reserve can show together, as with 3 and 0. A weapon without a
	// clip uses panel frame 2 with a single number, and an available count of -1 hides the panel.
	const Case cases[] = {
	    {"clip", 20, 60, 30, 5, true, true, 1, "20", "60", 1, false, false, false, 1},
	    {"low clip", 5, 60, 30, 5, true, true, 1, "5", "60", 2, true, false, false, 1},
	    {"empty clip", 0, 60, 30, 5, true, true, 1, "0", "60", 3, false, true, false, 1},
	    {"no ammunition", 3, 0, 30, 5, true, true, 1, "3", "0", 2, true, false, true, 2},
	    {"not ready", 20, 60, 30, 5, false, true, 1, "", "", 1, false, false, false, 1},
	    {"no clip", 0, 12, 0, 5, true, true, 2, "--", "12", 0, false, false, false, 1},
	    {"unlimited", 0, -1, 0, 0, true, false, 0, "", "", 0, false, false, false, 1},
	};
	for (const Case& c : cases) {
		Show();
		weapon.ammoClip = c.clip;
		SetAvailable(c.available);
		weapon.clipSize = c.clipSize;
		weapon.lowAmmo = c.low;
		weapon.status = c.ready ? WP_READY : WP_HOLSTERED;
		// The clip sprite is parked on frame 1 so that the case without a clip can show it was
		// left alone.
		Sprite("_bottomRight", "ammoInfo", "info", "clip")->StopFrame(1);
		screen->UpdateWeaponInfo(&player);
		kuSWFSpriteInstance* panel = Sprite("_bottomRight", "ammoInfo");
		EXPECT_EQ(Visible(panel), c.shown) << c.what;
		if (!c.shown) {
			continue;
		}
		EXPECT_EQ(Frame(panel), c.panelFrame) << c.what;
		// Frame 2 of the panel has its own text directly under the info sprite. The clip and
		// reserve parts belong to the other layout, so the checks for them are skipped.
		if (c.clipSize == 0) {
			EXPECT_EQ(TextOf(Text("_bottomRight", "ammoInfo", "info", "txtVal")), c.ammoText) << c.what;
			EXPECT_EQ(Frame(Sprite("_bottomRight", "ammoInfo", "info", "clip")), 1) << c.what;
			continue;
		}
		EXPECT_EQ(TextOf(Text("_bottomRight", "ammoInfo", "info", "clip", "clipCount", "txtVal")), c.clipText)
		    << c.what;
		EXPECT_EQ(TextOf(Text("_bottomRight", "ammoInfo", "info", "ammoCount", "txtVal")), c.ammoText) << c.what;
		EXPECT_EQ(Frame(Sprite("_bottomRight", "ammoInfo", "info", "clip")), c.clipFrame) << c.what;
		EXPECT_EQ(Visible(Sprite("_bottomRight", "ammoInfo", "info", "lowAmmo")), c.lowShown) << c.what;
		EXPECT_EQ(Visible(Sprite("_bottomRight", "ammoInfo", "info", "clipEmpty")), c.emptyShown) << c.what;
		EXPECT_EQ(Visible(Sprite("_bottomRight", "ammoInfo", "info", "noAmmo")), c.noAmmoShown) << c.what;
		EXPECT_EQ(Frame(Sprite("_bottomRight", "ammoInfo", "info", "ammoCount")), c.ammoCountFrame) << c.what;
	}
}

TEST_F(HudTest, APlayerWithoutAWeaponEntityLeavesTheAmmunitionPanel) {
	kuSWFSpriteInstance* panel = Sprite("_bottomRight", "ammoInfo");
	// The panel gets a state the call would be likely to change. Finding it unchanged shows that
	// the update gives up before it touches the panel, rather than hiding or resetting it.
	panel->SetVisible(true);
	panel->StopFrame(2);
	player.weapon.SetEntity(nullptr);
	screen->UpdateWeaponInfo(&player);
	EXPECT_TRUE(Visible(panel));
	EXPECT_EQ(Frame(panel), 2);
}

TEST_F(HudTest, TheRuneCubeAndVitalstoneHideTheAmmunitionAndTheVitalstoneShowsItsCharges) {
	SetAvailable(10);
	weapon.clipSize = 0;
	// The stone's frame is the number of whole uses plus one, at two charges a use: 7 charges are
	// 3 uses and frame 4, and 4 charges are 2 uses and frame 3. No charges, or a slot of -1, hides
	// the stone. The ammunition panel depends on the weapon in hand instead, so stone and
	// ammunition can show together.
	const struct {
		int vitalstoneSlot, runeSlot, current, charges;
		bool ammoShown;
		int stoneFrame;  // 0: hidden
	} cases[] = {
	    {4, 5, 1, 4, true, 3},  // two uses of two charges each
	    {4, 5, 1, 0, true, 0},  {4, 5, 4, 7, false, 4},
	    {4, 5, 5, 2, false, 2}, {-1, 5, 1, 8, true, 0},  // no vitalstone slot
	};
	for (const auto& c : cases) {
		player.weapon_vitalstone_passive = c.vitalstoneSlot;
		player.weapon_zevuriro = c.runeSlot;
		player.currentWeapon = c.current;
		player.inventory.ammo[3] = c.charges;
		// The stone is made visible before each call, so a hidden one afterwards was hidden by
		// that call and not by the case before.
		Sprite("_bottomRight", "bsInfo")->SetVisible(true);
		screen->UpdateWeaponInfo(&player);
		EXPECT_EQ(Visible(Sprite("_bottomRight", "ammoInfo")), c.ammoShown) << c.current;
		EXPECT_EQ(Visible(Sprite("_bottomRight", "bsInfo")), c.stoneFrame != 0) << c.charges;
		if (c.stoneFrame != 0) {
			EXPECT_EQ(Frame(Sprite("_bottomRight", "bsInfo")), c.stoneFrame) << c.charges;
		}
	}
}

TEST_F(HudTest, SinglePlayerMarkersAndTheIconOnlyOnAChange) {
	kuSWFSpriteInstance* icon = Sprite("_bottomRight", "weaponIcon");
	ASSERT_NE(icon, nullptr);
	icon->SetVisible(false);
	player.spawnArgs.Set("def_weapon5", "");
	player.inventory.weaponMask = (1 << 0) | (1 << 1) | (1 << 2) | (1 << 5);
	player.idealWeapon = 2;
	screen->UpdateWeaponStates(&player, false);
	// A marker is on 1 for a slot not held, 2 for held and 3 for held and selected. Slot 5 is in
	// the mask, but its definition was just emptied, so it counts as not held and shows 1.
	const int expected[] = {2, 2, 3, 1, 1, 1, 1};
	for (int i = 0; i < 7; i++) {
		EXPECT_EQ(Frame(Sprite("_bottomRight", "weaponState", va("pill%d", i))), expected[i]) << i;
	}
	EXPECT_TRUE(Visible(Sprite("_bottomRight", "weaponState")));
	EXPECT_FALSE(Visible(icon)) << "no change, no icon";

	screen->UpdateWeaponStates(&player, true);
	EXPECT_TRUE(Visible(icon));
	EXPECT_EQ(Frame(icon), 2);
	EXPECT_EQ(Sprite("_bottomRight", "weaponIcon", "topImg")->GetMaterial(), Material("textures/hud/shotgun"));
	EXPECT_EQ(Sprite("_bottomRight", "weaponIcon", "botImg")->GetMaterial(), Material("textures/hud/shotgun"));

	// slot 5 held with an empty definition and selected: frame 2, no icon to play
	icon->SetVisible(false);
	player.idealWeapon = 5;
	screen->UpdateWeaponStates(&player, true);
	EXPECT_EQ(Frame(Sprite("_bottomRight", "weaponState", "pill5")), 2);
	EXPECT_FALSE(Visible(icon));

	// With an empty mask the whole strip goes, not just its markers.
	player.inventory.weaponMask = 0;
	screen->UpdateWeaponStates(&player, false);
	EXPECT_FALSE(Visible(Sprite("_bottomRight", "weaponState")));
}

TEST_F(HudTest, TheMatchCarouselFillsItsPlacesAroundTheSelection) {
	roles.multiplayer = true;
	player.inventory.ammo[1] = 10;  // bullets; no shells
	// place k: 0 selected, 1 and 2 right, 3 and 4 left; the parts shown (T top valid, B bottom valid, t top
	// invalid, b bottom invalid) and the icon they draw, "-" ending a weapon without one
	struct Case {
		const char* what;
		int held;
		int ideal;
		const char* places[5];
	};
	// The neighbours follow slot order around the selection and wrap once three weapons are held:
	// with slots 1 to 3 and slot 1 selected, the left place shows slot 3. With two weapons there
	// is no wrap, and the other one stands on its own side. With four, the second place on each
	// side reaches the same weapon. A selection that is not held puts the last held weapon in the
	// middle and goes on from the first.
	const Case cases[] = {
	    {"none held", 0x0, 1, {"", "", "", "", ""}},
	    {"one", 0x2, 1, {"TB pistol", "", "", "", ""}},
	    {"two, the second selected", 0x6, 2, {"tb shotgun", "", "", "B pistol", ""}},
	    {"two, the first selected", 0x6, 1, {"TB pistol", "b shotgun", "", "", ""}},
	    {"three wrap", 0xE, 1, {"TB pistol", "b shotgun", "", "B noicon-", ""}},
	    {"four: both ends show one weapon",
	     0x1E,
	     1,
	     {"TB pistol", "b shotgun", "B noicon-", "b vitalstone-", "B noicon-"}},
	    {"five", 0x3E, 3, {"TB noicon-", "b vitalstone-", "B slot5-", "b shotgun", "B pistol"}},
	    {"six, a missing definition and an empty slot",
	     0x7E,
	     6,
	     {"B missing-", "B pistol", "b shotgun", "B slot5-", "b vitalstone-"}},
	    {"ideal not held", 0x6, 9, {"tb shotgun", "B pistol", "b shotgun", "", ""}},
	};
	player.spawnArgs.Set("def_weapon5", "");
	// No new movie is loaded between the cases, so each must also clear what the last one left.
	// The pistol drawn at place 3 for two weapons must be gone from that same part when three
	// weapons put one without an icon there.
	for (const Case& c : cases) {
		player.inventory.weaponMask = c.held;
		player.idealWeapon = c.ideal;
		screen->UpdateWeaponStates(&player, true);
		EXPECT_FALSE(Visible(Sprite("_bottomRight", "weaponState"))) << c.what;
		EXPECT_TRUE(Visible(Sprite("_bottom", "mpWeapons"))) << c.what;
		for (int k = 0; k < 5; k++) {
			std::string shown;
			// The order of the part names matches the order of the letters, so the marks are
			// collected as the table writes them. When two parts are visible, the material kept is
			// that of the bottom one.
			const char* parts[] = {"topValid", "botValid", "topInvalid", "botInvalid"};
			const char* marks = "TBtb";
			const kuMaterial* material = nullptr;
			for (int i = 0; i < 4; i++) {
				kuSWFSpriteInstance* part = Sprite("_bottom", "mpWeapons", "list", va("weapon%d", k), parts[i]);
				ASSERT_NE(part, nullptr);
				if (Visible(part)) {
					shown += marks[i];
					material = part->GetMaterial();
				}
			}
			std::string want = c.places[k];
			// An expectation without a space is an empty place: no part may be visible, and no
			// icon is compared. The text after a space is never empty here, so reading its last
			// character is valid.
			const size_t space = want.find(' ');
			if (space != std::string::npos) {
				const std::string name = want.substr(space + 1);
				EXPECT_EQ(shown, want.substr(0, space)) << c.what << " place " << k;
				if (name.back() == '-') {
					EXPECT_EQ(material, nullptr) << c.what << " place " << k;
				} else {
					EXPECT_EQ(material, Material(("textures/hud/" + name).c_str())) << c.what << " place " << k;
				}
			} else {
				EXPECT_EQ(shown, want) << c.what << " place " << k;
			}
		}
	}
}

TEST_F(HudTest, TheMatchCarouselIsLeftAloneForSlotZeroAndWithoutAChange) {
	roles.multiplayer = true;
	kuSWFSpriteInstance* carousel = Sprite("_bottom", "mpWeapons");
	carousel->SetVisible(false);
	player.inventory.weaponMask = 0x6;
	// Slot 0 ends the match path before anything is touched. The strip is made visible first,
	// because being hidden is the normal result in a match and would not tell the two apart.
	player.idealWeapon = 0;
	Sprite("_bottomRight", "weaponState")->SetVisible(true);
	screen->UpdateWeaponStates(&player, true);
	EXPECT_FALSE(Visible(carousel));
	EXPECT_TRUE(Visible(Sprite("_bottomRight", "weaponState"))) << "slot 0 leaves the strip as it was";

	player.idealWeapon = 1;
	// Without a change the strip is still hidden for the match, but the carousel is not raised.
	// Only a change of weapon brings it up.
	screen->UpdateWeaponStates(&player, false);
	EXPECT_FALSE(Visible(carousel));
	EXPECT_FALSE(Visible(Sprite("_bottomRight", "weaponState")));
}

TEST_F(HudTest, ANewWeaponShowsItsIconAndOneWithoutWarnsOncePerGive) {
	kuSWFSpriteInstance* notice = Sprite("_center", "newWeapon");
	ASSERT_NE(notice, nullptr);
	// A weapon that has a definition but no icon warns and shows nothing. Slots 6 and 9 yield no
	// weapon definition to complain about, so they stay silent. In a match even the pistol, which
	// has an icon, raises no notice.
	const struct {
		int slot;
		bool multiplayer;
		const char* icon;  // null: no notice
		int warnings;
	} cases[] = {
	    {1, false, "textures/hud/pistol", 0},
	    {3, false, nullptr, 1},
	    {6, false, nullptr, 0},
	    {9, false, nullptr, 0},
	    {1, true, nullptr, 0},
	};
	for (const auto& c : cases) {
		roles.multiplayer = c.multiplayer;
		roles.warnings.clear();
		notice->StopFrame(1);
		notice->SetVisible(false);
		// The picture is removed before each case, so that the pistol's icon cannot pass the check
		// just because an earlier case had set it.
		Sprite("_center", "newWeapon", "topImg")->SetMaterial(nullptr);
		screen->GiveWeapon(&player, c.slot);
		EXPECT_EQ(static_cast<int>(roles.warnings.size()), c.warnings) << c.slot;
		if (c.warnings > 0) {
			EXPECT_NE(roles.warnings[0].find("kuMenuScreen_HUD: Missing hudIcon for weapon weapon_noicon"),
			          std::string::npos);
		}
		EXPECT_EQ(Visible(notice), c.icon != nullptr) << c.slot;
		if (c.icon != nullptr) {
			EXPECT_EQ(Frame(notice), 2);
			EXPECT_EQ(Sprite("_center", "newWeapon", "topImg")->GetMaterial(), Material(c.icon));
			EXPECT_EQ(Sprite("_center", "newWeapon", "botImg")->GetMaterial(), Material(c.icon));
		}
	}
}

// ---- pickups, new items, the rune cube

TEST_F(HudTest, PickupRowsAreWrittenWhileTheListIsIdleAndShown) {
	EXPECT_TRUE(screen->IsPickupListReady());
	for (int row = 0; row < 5; row++) {
		screen->UpdatePickupInfo(row, row < 2 ? kuStr(va("item %d", row)) : kuStr(""));
	}
	// Row 7 does not exist in the movie. The call has to be ignored rather than reach past the
	// rows, and the five rows checked below must be unaffected.
	screen->UpdatePickupInfo(7, "past the rows");
	screen->ShowPickups();
	kuSWFSpriteInstance* list = Sprite("_bottomLeft", "pickupInfo");
	EXPECT_TRUE(Visible(list));
	EXPECT_EQ(Frame(list), list->FindFrame("rollOn"));
	EXPECT_FALSE(screen->IsPickupListReady());
	EXPECT_EQ(TextOf(Text("_bottomLeft", "pickupInfo", "item0", "txtVal")), "item 0");
	EXPECT_EQ(TextOf(Text("_bottomLeft", "pickupInfo", "item1", "txtVal")), "item 1");
	EXPECT_EQ(TextOf(Text("_bottomLeft", "pickupInfo", "item4", "txtVal")), "");
	EXPECT_FLOAT_EQ(Text("_bottomLeft", "pickupInfo", "item0", "txtVal")->strokeStrength, 0.6f);
	// The list counts as idle on frame 1, whatever its visibility. Parking it there stands in for
	// the end of its roll and is enough to let new rows be written.
	list->StopFrame(1);
	EXPECT_TRUE(screen->IsPickupListReady());
}

// The player's tick hands queued pickup names to the list: five rows at once, the sixth at the next ready list;
// the counter starts again after 2000 ms with nothing shown.
TEST_F(HudTest, ThePlayersTickShowsFivePickupsAndKeepsTheSixthForTheNextList) {
	const int time = gameLocal.time;
	// The game clock is global and outlives this test, so its old value is kept and put back at
	// the end. The player's pointer to the screen is cleared there as well.
	gameLocal.time = 10000;
	player.hud = screen;
	for (int i = 0; i < 6; i++) {
		player.inventory.pickupNames.Append(va("item %d", i));
	}
	player.UpdateHud();
	kuSWFSpriteInstance* list = Sprite("_bottomLeft", "pickupInfo");
	EXPECT_EQ(Frame(list), list->FindFrame("rollOn"));
	EXPECT_EQ(TextOf(Text("_bottomLeft", "pickupInfo", "item0", "txtVal")), "item 0");
	EXPECT_EQ(TextOf(Text("_bottomLeft", "pickupInfo", "item4", "txtVal")), "item 4");
	ASSERT_EQ(player.inventory.pickupNames.Num(), 1);
	// The counter goes up by one for each name shown, so five rows take it from 1 to 6. The sixth
	// name is not counted until it is shown.
	EXPECT_EQ(player.inventory.pickupNoticeCount, 6);
	EXPECT_EQ(player.inventory.pickupNoticeTime, 12500);

	player.UpdateHud();  // the list is still rolling on: the sixth waits
	EXPECT_EQ(player.inventory.pickupNames.Num(), 1);

	list->StopFrame(1);
	// One more than 2000 ms after the notice time of 12500, so the counter starts again at 1 and
	// the one remaining name makes it 2. At 14500 exactly the pause would be 2000 ms and not yet
	// over it.
	gameLocal.time = 14501;
	player.UpdateHud();
	EXPECT_EQ(player.inventory.pickupNames.Num(), 0);
	EXPECT_EQ(TextOf(Text("_bottomLeft", "pickupInfo", "item0", "txtVal")), "item 5");
	// A list shorter than five must blank the rows below it, or the item 1 of the previous list
	// would appear under item 5.
	EXPECT_EQ(TextOf(Text("_bottomLeft", "pickupInfo", "item1", "txtVal")), "");
	EXPECT_EQ(player.inventory.pickupNoticeCount, 2) << "restarted at 1 after 2000 ms";
	player.hud = nullptr;
	gameLocal.time = time;
}

// The shipped movie's own timeline, a frame at a time: its panels wait hidden, the tip stays until it rolls off,
// and the pickup list and the new-weapon notice roll away by themselves back to their idle frame.
TEST_F(HudTest, TheShippedPanelsWaitHiddenAndTheTransientOnesReturnToIdle) {
	kuSWFSpriteInstance* root = hud.GetGUI()->GetRootObject().GetSprite();
	ASSERT_NE(root, nullptr);
	// Stands in for the movie's player: each round advances the timeline by one frame and then
	// runs the script actions of that frame, which is where the panels hide themselves or stop.
	auto step = [&](int frames) {
		for (int i = 0; i < frames; i++) {
			root->Run();
			root->RunActions();
		}
	};
	step(1);
	kuSWFSpriteInstance* tip = Sprite("_left", "tip");
	kuSWFSpriteInstance* list = Sprite("_bottomLeft", "pickupInfo");
	kuSWFSpriteInstance* notice = Sprite("_center", "newWeapon");
	for (kuSWFSpriteInstance* panel : {tip, list, notice, Sprite("_bottomRight", "zevuriro")}) {
		EXPECT_FALSE(Visible(panel));
	}

	screen->ShowTip("title", "tip");
	step(30);
	EXPECT_TRUE(Visible(tip)) << "a tip stays up";
	screen->HideTip();
	step(1);
	EXPECT_FALSE(Visible(tip));

	screen->UpdatePickupInfo(0, "item");
	screen->ShowPickups();
	screen->GiveWeapon(&player, 1);
	step(1);
	EXPECT_TRUE(Visible(list));
	EXPECT_TRUE(Visible(notice));
	EXPECT_FALSE(screen->IsPickupListReady());
	// The length only has to exceed both rolls. If the shipped movie gets a longer roll, this
	// count must grow with it.
	step(120);
	EXPECT_FALSE(Visible(list));
	EXPECT_FALSE(Visible(notice));
	EXPECT_EQ(Frame(notice), 1);
	EXPECT_TRUE(screen->IsPickupListReady()) << "the next list can be written";
}

TEST_F(HudTest, ANewItemShowsItsNameAndIcon) {
	screen->ShowNewItem("Keycard", "textures/hud/item");
	EXPECT_TRUE(Visible(Sprite("_left", "newItem")));
	EXPECT_EQ(TextOf(Text("_left", "newItem", "info", "txtTitle")), "#str_02027");
	EXPECT_EQ(TextOf(Text("_left", "newItem", "info", "txtItem")), "Keycard");
	EXPECT_EQ(Sprite("_left", "newItem", "info", "topImg")->GetMaterial(), Material("textures/hud/item"));
	// A null name is written as an empty text, replacing the old one. The icon behaves the other
	// way round, because a material that is not found must not blank the picture.
	screen->ShowNewItem(nullptr, "textures/hud/none");
	EXPECT_EQ(TextOf(Text("_left", "newItem", "info", "txtItem")), "");
	EXPECT_EQ(Sprite("_left", "newItem", "info", "botImg")->GetMaterial(), Material("textures/hud/item"))
	    << "an unknown icon leaves the last";
}

TEST_F(HudTest, TheRuneCubeIsRaisedAtTheNextShowAndRollsOnOnlyFromHidden) {
	kuSWFSpriteInstance* cube = Sprite("_bottomRight", "zevuriro");
	cube->SetVisible(false);
	// The cube can be asked for while the screen is not being shown. The request waits in this
	// flag, and the next show takes it and clears it, so a later show does not raise the cube
	// again.
	screen->zevuRiroPending = true;
	EXPECT_FALSE(Visible(cube)) << "not before the show";
	hud.ActivateMenu(true);
	hud.Update();
	EXPECT_FALSE(screen->zevuRiroPending);
	EXPECT_TRUE(Visible(cube));
	EXPECT_EQ(Frame(cube), cube->FindFrame("rollOn"));

	// Parked on frame 1 but still visible, the cube reveals any second roll-on. Visibility, not
	// the frame, decides whether it plays.
	cube->StopFrame(1);
	screen->UpdateZevuRiro(true);
	EXPECT_EQ(Frame(cube), 1) << "already up";
	screen->UpdateZevuRiro(false);
	EXPECT_EQ(Frame(cube), cube->FindFrame("rollOff"));
	cube->SetVisible(false);
	screen->UpdateZevuRiro(true);
	EXPECT_EQ(Frame(cube), cube->FindFrame("rollOn"));
}

TEST_F(HudTest, TheMovieRaisesTheNewPDAAndVideoMarkersOnce) {
	// The movie reaches the screen through this global function, so the test calls it as a script
	// would. It takes exactly one argument, where true means the PDA marker and false the video
	// marker.
	kuSWFScriptVar toggle = hud.GetGUI()->GetGlobal()->Get("toggleNewNotification");
	ASSERT_NE(toggle.GetFunction(), nullptr);
	kuSWFSpriteInstance* pda = Sprite("_bottomLeft", "newPDA");
	kuSWFSpriteInstance* video = Sprite("_bottomLeft", "newVideo");
	pda->SetVisible(false);
	video->SetVisible(false);
	kuSWFParmList two;
	two.Append(true);
	two.Append(true);
	toggle.GetFunction()->Call(nullptr, two);
	EXPECT_FALSE(Visible(pda)) << "two arguments do nothing";
	kuSWFParmList yes;
	yes.Append(true);
	toggle.GetFunction()->Call(nullptr, yes);
	EXPECT_TRUE(Visible(pda));
	EXPECT_FALSE(Visible(video));
	// As with the cube, a visible marker parked on frame 1 shows whether the second call plays it
	// again.
	pda->StopFrame(1);
	toggle.GetFunction()->Call(nullptr, yes);
	EXPECT_EQ(Frame(pda), 1) << "a marker already up";
	kuSWFParmList no;
	no.Append(false);
	toggle.GetFunction()->Call(nullptr, no);
	EXPECT_TRUE(Visible(video));
}

TEST(HudTextsTest, EveryKeyTheHudWritesHasAnEnglishText) {
	const bytes_t lang = ReadHostFile("base/strings/english.lang");
	const std::string text(lang.begin(), lang.end());
	for (const char* key : {"#str_00100922", "#str_02027"}) {
		// The key is searched for with its quotes, so a longer key that merely begins with the
		// same digits does not count. A key newly written by the HUD has to be added to the list
		// above to be covered.
		EXPECT_NE(text.find(std::string("\"") + key + "\""), std::string::npos) << key;
	}
}

}  // namespace
