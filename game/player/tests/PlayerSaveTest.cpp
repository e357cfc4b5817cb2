// The player's own save record on the movement map: a game saved mid-run and
// restored continues tick for tick as the live one did; the restore's fix-ups
// (the view under a turned command, the impulse sequence, the definition's
// "pm_" variables and the saved stamina, the flashlight); the independent reader walks the record to the byte; a record
// cut short, with counts past the bytes or the table, or with slots outside
// the weapon table fails through the reader's error; and a restore under
// failing allocations leaves nothing behind.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/files/File.h"
#include "game/Class.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/MoveGame.h"
#include "game/tests/support/SaveBytes.h"
#include "game/tests/support/SaveFiles.h"
#include "game/weapons/Weapon.h"
#include "kulib/Heap.h"

namespace {

using namespace kuMoveGame;
using kuSaveBytes::bytes_t;

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyMoveGameFiles));

const char* const MAP = "maps/game/tickmove.map";

// A stretch of play: the command held for a number of ticks, after turning by (pitch, yaw) degrees and, when
// not 0, one impulse.
struct step_t {
	int ticks;
	int forward;
	int right;
	int buttons;
	float pitch;
	float yaw;
	int impulse;
};

// Walking, running and turning, a weapon switch, jumps, a crouch, strafing with the view pitched, firing and a
// walk back: some hundreds of ticks.
const step_t PLAY[] = {
    {30, 127, 0, 0, 0.0f, 0.0f, 0},
    {25, 127, 0, BUTTON_RUN, 0.0f, 35.0f, 0},
    {20, 0, 0, 0, 0.0f, 0.0f, 2},
    {30, 64, 0, BUTTON_JUMP, 5.0f, -20.0f, 0},
    {15, 0, 0, 0, 0.0f, 0.0f, 0},
    // the save falls here, with the command's angles turned and the view moving
    {35, 0, 0, BUTTON_CROUCH, 0.0f, 10.0f, 0},
    {40, 0, -127, 0, -12.0f, 45.0f, 0},
    {20, 0, 0, BUTTON_ATTACK, 0.0f, 0.0f, 3},
    {40, -127, 30, BUTTON_RUN | BUTTON_JUMP, 8.0f, -60.0f, 0},
    {80, 90, 0, 0, 0.0f, 5.0f, 0},
};
const size_t SAVE_AFTER = 5;  // steps

class PlayerSaveTest : public GameTest {
protected:
	// Shifts the live run's command to what a generator starting again after the load sends: its angles and
	// impulse sequence counted from the load.
	usercmd_t fromLoad = {};

	void TearDown() override {
		kuPlayer::RestoreLevelCVars();
		GameTest::TearDown();
	}

	// The player's state after a tick, as text so that a difference reads.
	std::string State() {
		kuPlayer* p = Player();
		const kuVec3 o = Phys().GetOrigin();
		const kuVec3 v = Phys().GetLinearVelocity();
		const kuAngles& a = p->viewAngles;
		const kuWeapon* w = p->weapon.GetEntity();
		char line[512];
		snprintf(line, sizeof(line),
		         "t %d o %.5f %.5f %.5f v %.5f %.5f %.5f a %.5f %.5f %.5f h %d st %.4f w %d/%d/%d %d bob %d %.4f "
		         "legs %.4f step %d %.4f land %d %d crouch %d eye %.3f fp %.4f %.4f %.4f accel %d",
		         gameLocal.time, o.x, o.y, o.z, v.x, v.y, v.z, a.pitch, a.yaw, a.roll, p->health, p->stamina,
		         p->currentWeapon, p->idealWeapon.Get(), p->previousWeapon, w != nullptr ? int(w->GetStatus()) : -9,
		         p->bobCycle, p->bobFrac, p->legsYaw, p->stepUpTime, p->stepUpDelta, p->landChange, p->landTime,
		         Phys().IsCrouching() ? 1 : 0, p->EyeHeight(), p->firstPersonViewOrigin.x, p->firstPersonViewOrigin.y,
		         p->firstPersonViewOrigin.z, p->currentLoggedAccel);
		return line;
	}
	// Runs steps [from, to) of the play, each tick's state appended to the trace.
	void Play(size_t from, size_t to, std::vector<std::string>& trace) {
		for (size_t s = from; s < to; s++) {
			const step_t& step = PLAY[s];
			Move(step.forward, step.right, step.buttons);
			Turn(step.pitch, step.yaw);
			if (step.impulse != 0) {
				Impulse(step.impulse);
			}
			for (int i = 0; i < step.ticks; i++) {
				usercmd_t sent = cmd;
				for (int k = 0; k < 3; k++) {
					sent.angles[k] = static_cast<int16_t>(cmd.angles[k] - fromLoad.angles[k]);
				}
				sent.impulseSequence = static_cast<uint8_t>(cmd.impulseSequence - fromLoad.impulseSequence);
				// no client times: the physics steps by the game's tick in both runs, as it must for the first
				// command after a load, whose predecessor's time the record does not hold
				sent.clientGameMs = 0;
				cmds.PutUserCmdForPlayer(0, sent);
				gameLocal.RunFrame(cmds, ret);
				trace.push_back(State());
			}
		}
	}

	// The player's record alone, after an empty object list: what the independent reader walks and the damaged
	// records start from.
	void WriteRecord(SaveFiles& files) {
		files.Write([&](kuSaveGame& save) {
			save.WriteObjectList();
			Player()->Save(&save);
		});
	}
	static bytes_t StateBytes(const SaveFiles& files) { return kuSaveBytes::Bytes(files.state); }
	// The record restored into a player made for it, as a load makes one; the reader's error, or "<no error>".
	std::string RestoreRecord(SaveFiles& files) {
		kuPlayer* player = new kuPlayer;
		const std::string error = Error([&] {
			kuRestoreGame restore = files.Reader();
			restore.CreateObjects();
			player->Restore(&restore);
			restore.DeleteObjects();
		});
		// the record names the live player's weapons by their handles: they are not this player's to delete
		player->ForgetWeapons();
		delete player;
		return error;
	}
	// Where the damaged records change the record: the quick slots, the navigation locations' count and the
	// toggles' count, found after values set to stand out (the weapon's handle before the slots, the foot of the
	// bob after the locations and the stamina before the toggles).
	struct offsets_t {
		size_t slots;
		size_t locations;
		size_t toggles;
		size_t weapons;  // current, ideal, previous
	};
	offsets_t MarkAndWrite(SaveFiles& files) {
		kuPlayer* p = Player();
		p->weaponToggles.Clear();
		kuPlayer::WeaponToggle_t toggle;
		toggle.lastUsed = 0;
		kuStr::Copynz(toggle.name, "weapontoggle2", kuPlayer::WeaponToggle_t::NAME_LEN);
		toggle.toggleList.Append(2);
		toggle.toggleList.Append(18);
		p->weaponToggles.Set(toggle.name, toggle);
		p->bobFoot = 0x0b0bf00d;
		p->weaponSwitchTime = 0x5a17c4ed;
		pm_stamina.SetFloat(1234.5f);
		WriteRecord(files);
		const bytes_t whole = StateBytes(files);
		offsets_t at;
		at.slots = Find(whole, p->weapon.GetSpawnId(), 4) + 4;
		EXPECT_EQ(kuSaveBytes::BE32(whole, at.slots + 4 * 6), p->weapon_fists);  // past the four quick slots
		at.locations = Find(whole, 0x0b0bf00d, at.slots) - 4 - 16 * size_t(p->aasLocation.Num());
		EXPECT_EQ(kuSaveBytes::BE32(whole, at.locations), p->aasLocation.Num());
		at.weapons = Find(whole, 0x5a17c4ed, at.locations) - 12;
		EXPECT_EQ(kuSaveBytes::BE32(whole, at.weapons), p->currentWeapon);
		const float stamina = 1234.5f;
		int staminaBits = 0;
		memcpy(&staminaBits, &stamina, 4);
		at.toggles = Find(whole, staminaBits, at.locations) + 4;
		EXPECT_EQ(kuSaveBytes::BE32(whole, at.toggles), 1);
		EXPECT_EQ(kuSaveBytes::BE32(whole, at.toggles + 8), 2);
		return at;
	}
	// Offset of the first big-endian int of that value at or after from; fails the test when there is none.
	static size_t Find(const bytes_t& b, int value, size_t from) {
		for (size_t at = from; at + 4 <= b.size(); at++) {
			if (kuSaveBytes::BE32(b, at) == value) {
				return at;
			}
		}
		ADD_FAILURE() << "no " << value;
		return 0;
	}
};

// ---- the round trip ------------------------------------------------------------------------

TEST_F(PlayerSaveTest, AGameSavedMidRunContinuesTickForTickAfterItsRestore) {
	std::vector<std::string> before;
	Play(0, SAVE_AFTER, before);
	ASSERT_NE(cmd.angles[1], 0);  // the view was turned through the command
	ASSERT_NE(Player()->currentWeapon, -1);
	const kuGameSaves::save_t save = kuGameSaves::Save();
	const usercmd_t atSave = cmd;

	std::vector<std::string> live;
	Play(SAVE_AFTER, std::size(PLAY), live);
	ASSERT_GT(live.size(), 200u);

	// the live run's commands go on from the save's; the reloaded game's from nothing
	cmd = atSave;
	fromLoad = atSave;
	ASSERT_TRUE(kuGameSaves::RestoreInto(save, MAP, &room));
	ASSERT_NE(Player(), nullptr);
	std::vector<std::string> restored;
	Play(SAVE_AFTER, std::size(PLAY), restored);
	ASSERT_EQ(restored.size(), live.size());
	for (size_t i = 0; i < live.size(); i++) {
		ASSERT_EQ(restored[i], live[i]) << "tick " << i << " after the load";
	}
}

TEST_F(PlayerSaveTest, TheRestoreClearsTheCommandsAnglesAndImpulsesAndKeepsTheView) {
	Turn(10.0f, 70.0f);
	Impulse(2);
	Run(5);
	const kuAngles view = Player()->viewAngles;
	ASSERT_NE(Player()->usercmd.angles[1], 0);
	ASSERT_NE(Player()->usercmd.impulseSequence, 0);
	const kuGameSaves::save_t save = kuGameSaves::Save();
	ASSERT_TRUE(kuGameSaves::RestoreInto(save, MAP, &room));
	kuPlayer* p = Player();
	EXPECT_EQ(p->usercmd.angles[0], 0);
	EXPECT_EQ(p->usercmd.angles[1], 0);
	EXPECT_EQ(p->usercmd.impulseSequence, 0);
	EXPECT_EQ(p->viewAngles, view);
	EXPECT_EQ(p->GetDeltaViewAngles(), view);
	// a first command from a generator started again keeps the same view
	cmd = usercmd_t();
	Run(1);
	EXPECT_TRUE(p->viewAngles.Compare(view, 0.01f)) << p->viewAngles.ToString() << " " << view.ToString();
}

TEST_F(PlayerSaveTest, TheDefinitionsMovementVariablesAndTheSavedStaminaComeBack) {
	const std::string walkSpeed = cvarSystem->GetCVarString("pm_walkspeed");
	Player()->spawnArgs.Set("pm_walkspeed", "123");
	pm_stamina.SetFloat(17.5f);
	const kuGameSaves::save_t save = kuGameSaves::Save();
	cvarSystem->SetCVarString("pm_walkspeed", "77");
	pm_stamina.SetFloat(3.0f);
	ASSERT_TRUE(kuGameSaves::RestoreInto(save, MAP, &room));
	EXPECT_STREQ(cvarSystem->GetCVarString("pm_walkspeed"), "123");
	EXPECT_FLOAT_EQ(pm_stamina.GetFloat(), 17.5f);
	kuPlayer::RestoreLevelCVars();
	cvarSystem->SetCVarString("pm_walkspeed", walkSpeed.c_str());
}

TEST_F(PlayerSaveTest, TheMembersTheRecordHoldsComeBackAsSaved) {
	kuPlayer* p = Player();
	// the toggle table, slots and counters as the save has them, whatever the definition says now
	p->spawnArgs.Set("weapontoggle7", "18 2");
	p->weaponToggles.Clear();
	kuPlayer::WeaponToggle_t toggle;
	toggle.lastUsed = 0;
	kuStr::Copynz(toggle.name, "weapontoggle2", kuPlayer::WeaponToggle_t::NAME_LEN);
	toggle.toggleList.Append(2);
	toggle.toggleList.Append(18);
	p->weaponToggles.Set(toggle.name, toggle);
	p->quickSlot[1] = 18;
	p->inventory.maxArmor = 125;
	p->numProjectilesFired = 41;
	p->playedTimeMs = 3723456;
	p->flashlightBattery = 1234;
	p->heartInfo.Init(gameLocal.time + 100, 2500, 70.0f, 110.0f);
	const int flashlightId = p->flashlight.GetSpawnId();
	ASSERT_NE(p->flashlight.GetEntity(), nullptr);
	const kuGameSaves::save_t save = kuGameSaves::Save();
	ASSERT_TRUE(kuGameSaves::RestoreInto(save, MAP, &room));
	p = Player();
	EXPECT_EQ(p->weaponToggles.Num(), 1);
	kuPlayer::WeaponToggle_t* back = nullptr;
	ASSERT_TRUE(p->weaponToggles.Get("weapontoggle2", &back));
	EXPECT_EQ(back->toggleList.Num(), 2);
	EXPECT_EQ(back->toggleList[1], 18);
	EXPECT_EQ(p->quickSlot[1], 18);
	EXPECT_EQ(p->weapon_fists, 0);
	EXPECT_EQ(p->weapon_pda, 3);
	EXPECT_EQ(p->inventory.maxArmor, 125);
	EXPECT_EQ(p->numProjectilesFired, 41);
	EXPECT_EQ(p->playedTimeMs, 3723456);
	EXPECT_EQ(p->flashlightBattery, 1234);
	EXPECT_EQ(p->heartInfo.duration, 2500);
	EXPECT_FLOAT_EQ(p->heartInfo.endValue, 110.0f);
	// the flashlight comes back as the player's, marked as the flashlight
	EXPECT_EQ(p->flashlight.GetSpawnId(), flashlightId);
	ASSERT_NE(p->flashlight.GetEntity(), nullptr);
	EXPECT_TRUE(p->flashlight.GetEntity()->isFlashlight);
	EXPECT_EQ(p->flashlight.GetEntity()->owner, p);
	// pickups keep working on the loaded game
	p->health = 10;
	EXPECT_TRUE(p->Give("health", "25", 3));
	EXPECT_EQ(p->health, 35);
}

// ---- the independent reader ----------------------------------------------------------------

TEST_F(PlayerSaveTest, TheIndependentReaderWalksTheRecordToTheByte) {
	Move(127, 0, BUTTON_RUN);
	Turn(0.0f, 20.0f);
	Run(40);
	kuPlayer* p = Player();
	kuPlayer::WeaponToggle_t toggle;
	toggle.lastUsed = 0;
	kuStr::Copynz(toggle.name, "weapontoggle2", kuPlayer::WeaponToggle_t::NAME_LEN);
	toggle.toggleList.Append(2);
	toggle.toggleList.Append(18);
	p->weaponToggles.Set(toggle.name, toggle);
	p->playedTimeMs = 65432;
	SaveFiles files;
	WriteRecord(files);
	const std::string out = kuPythonTool::ReadSave(files, "--player", "player_record");
	const kuVec3 o = Phys().GetOrigin();
	char physics[128];
	snprintf(physics, sizeof(physics), "\nphysics %g %g %g ", o.x, o.y, o.z);
	for (const std::string& line :
	     {std::string("\nflags noclip 0 god 0\n"), std::string("\nnamed weapon_pda=3 weapon_fists=0\n"),
	      std::string(physics), std::string("\ntoggles weapontoggle2:2,18\n"),
	      "\nweapons " + std::to_string(p->currentWeapon) + " " + std::to_string(p->idealWeapon.Get()),
	      "\nflashlight 0 " + std::to_string(p->flashlightBattery) + "\n",
	      "\naccel " + std::to_string(p->currentLoggedAccel) + "\n", std::string("\nplayed 65 432\n"),
	      std::string("\nend\n")}) {
		EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
	}
}

// ---- damaged records -----------------------------------------------------------------------

TEST_F(PlayerSaveTest, ARecordCutShortFailsThroughTheReadersError) {
	Run(20);
	SaveFiles files;
	WriteRecord(files);
	ASSERT_EQ(RestoreRecord(files), "<no error>");
	const bytes_t whole = StateBytes(files);
	// what the writer's close adds after the record: the same as after an empty object list alone
	SaveFiles empty;
	empty.Write([](kuSaveGame& save) { save.WriteObjectList(); });
	const size_t n = whole.size() - (StateBytes(empty).size() - 4);
	// into the command, the view, the inventory, the slots, the physics, the logs, the toggles and the last flags
	for (const size_t keep : {size_t(4), size_t(9), size_t(40), n / 8, n / 4, n / 3, n / 2, 2 * n / 3, 3 * n / 4,
	                          n - 500, n - 400, n - 100, n - 1}) {
		const bytes_t cut(whole.begin(), whole.begin() + static_cast<long>(keep));
		files.SetState(cut);
		const std::string error = RestoreRecord(files);
		EXPECT_NE(error, "<no error>") << keep << " of " << n;
		EXPECT_EQ(error.rfind("kuRestoreGame", 0), 0u) << keep << ": " << error;
	}
}

TEST_F(PlayerSaveTest, CountsAndSlotsOutsideTheirTablesFailThroughTheReadersError) {
	SaveFiles files;
	const offsets_t at = MarkAndWrite(files);
	ASSERT_EQ(RestoreRecord(files), "<no error>");
	const bytes_t whole = StateBytes(files);
	const size_t slotsAt = at.slots;
	const size_t locationsAt = at.locations;
	const size_t togglesAt = at.toggles;
	const size_t toggleSlotsAt = togglesAt + 8;

	struct case_t {
		size_t at;
		int value;
		const char* error;
		size_t keep = 0;  // bytes kept after the count; 0 all
	};
	const case_t cases[] = {
	    {slotsAt, 32, "kuPlayer::Restore: quick slot 32 is outside -1..31"},
	    {slotsAt + 12, -2, "kuPlayer::Restore: quick slot -2 is outside -1..31"},
	    {slotsAt + 16, 40, "kuPlayer::Restore: \"weapon_zevuriro\" slot 40 is outside -1..31"},
	    {slotsAt + 48, 1 << 30, "kuPlayer::Restore: \"weapon_vitalstone_active3\" slot 1073741824 is outside -1..31"},
	    {at.weapons, 32, "kuPlayer::Restore: current weapon slot 32 is outside -1..31"},
	    {at.weapons + 4, -5, "kuPlayer::Restore: ideal weapon slot -5 is outside -1..31"},
	    {at.weapons + 8, 99, "kuPlayer::Restore: previous weapon slot 99 is outside -1..31"},
	    {locationsAt, gameLocal.NumAAS() + 1, nullptr},
	    {locationsAt, -1, "kuRestoreGame: bad navigation location count -1"},
	    {locationsAt, 0x7fffffff, "kuRestoreGame: bad navigation location count 2147483647"},
	    {togglesAt, -3, "kuRestoreGame: bad weapon toggle count -3"},
	    {togglesAt, 257, "kuRestoreGame: bad weapon toggle count 257"},
	    {togglesAt, 20, "kuRestoreGame: bad weapon toggle count 20", 100},
	    {toggleSlotsAt, 30, "kuRestoreGame: bad weapon toggle slot count 30", 100},
	    {togglesAt + 4, -1, "kuPlayer::Restore: weapon toggle name of 0 characters"},
	    {toggleSlotsAt, 33, "kuRestoreGame: bad weapon toggle slot count 33"},
	    {toggleSlotsAt, -1, "kuRestoreGame: bad weapon toggle slot count -1"},
	    {toggleSlotsAt + 4, 32, "kuPlayer::Restore: weapon toggle 'weapontoggle2' slot 32 is outside 0..31"},
	    {toggleSlotsAt + 8, -1, "kuPlayer::Restore: weapon toggle 'weapontoggle2' slot -1 is outside 0..31"},
	};
	for (const case_t& c : cases) {
		bytes_t damaged = whole;
		kuSaveBytes::PutBE32(damaged, c.at, c.value);
		// a file cut after a count that the bytes left cannot hold
		if (c.keep != 0) {
			damaged.resize(c.at + 4 + c.keep);
		}
		files.SetState(damaged);
		const std::string expected =
		    c.error != nullptr ? c.error : "kuRestoreGame: bad navigation location count " + std::to_string(c.value);
		EXPECT_EQ(RestoreRecord(files), expected);
	}
	// and the whole record still reads afterwards
	files.SetState(whole);
	EXPECT_EQ(RestoreRecord(files), "<no error>");
}

TEST_F(PlayerSaveTest, AToggleNameLongerThanItsFieldFailsThroughTheReadersError) {
	SaveFiles files;
	const offsets_t at = MarkAndWrite(files);
	const bytes_t strings = kuSaveBytes::Bytes(files.strings);
	// the toggle's name pointed at a new last entry of the string file: as long as its field holds, and past it
	for (const int length : {kuPlayer::WeaponToggle_t::NAME_LEN - 1, kuPlayer::WeaponToggle_t::NAME_LEN, 200}) {
		bytes_t longer = strings;
		const int offset = static_cast<int>(longer.size());
		for (int i = 0; i < 4; i++) {
			longer.push_back(static_cast<unsigned char>(static_cast<uint32_t>(length) >> (8 * i)));
		}
		longer.insert(longer.end(), static_cast<size_t>(length), 'w');
		bytes_t state = StateBytes(files);
		kuSaveBytes::PutBE32(state, at.toggles + 4, offset);
		files.SetStrings(longer);
		files.SetState(state);
		const std::string expected =
		    length < kuPlayer::WeaponToggle_t::NAME_LEN
		        ? "<no error>"
		        : "kuPlayer::Restore: weapon toggle name of " + std::to_string(length) + " characters";
		EXPECT_EQ(RestoreRecord(files), expected);
	}
}

// ---- out of memory -------------------------------------------------------------------------

TEST_F(PlayerSaveTest, ARestoreUnderFailingAllocationsLeavesNothing) {
	Run(20);
	kuPlayer::WeaponToggle_t toggle;
	toggle.lastUsed = 0;
	kuStr::Copynz(toggle.name, "weapontoggle2", kuPlayer::WeaponToggle_t::NAME_LEN);
	toggle.toggleList.Append(2);
	Player()->weaponToggles.Set(toggle.name, toggle);
	SaveFiles files;
	WriteRecord(files);
	const int baseObjects = kuClass::NumObjects();
	const int runs = kuTestSweepAllocationFailures([&] {
		files.Reopen();
		// made as a load makes its objects: null when the heap is exhausted
		kuPlayer* player = static_cast<kuPlayer*>(kuPlayer::Type.CreateInstance());
		if (player == nullptr) {
			return false;
		}
		bool whole = false;
		try {
			kuRestoreGame restore = files.Reader();
			restore.CreateObjects();
			player->Restore(&restore);
			whole = player->weaponToggles.Num() == 1 && player->inventory.maxHealth == 100;
		} catch (...) {
			player->ForgetWeapons();
			delete player;
			throw;
		}
		player->ForgetWeapons();
		delete player;
		return whole;
	});
	EXPECT_GT(runs, 1);
	EXPECT_EQ(kuClass::NumObjects(), baseObjects);
}

}  // namespace
