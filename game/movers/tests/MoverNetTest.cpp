// A scripted mover between a host and a client over the stand-in session: the
// host's snapshots carry the mover's stages, and a client replaying a capture
// of a whole move plays each stage's sounds once, when the stage changes, and
// none for a stage value past the last; a door team's state from the host
// restarts the client's team move at the client's own time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/movers/Mover.h"
#include "game/tests/support/NetGame.h"

namespace {

std::vector<std::string>& Sounds() {
	static std::vector<std::string> log;
	return log;
}

}  // namespace

// A mover that logs the stage sounds it starts and stops.
class kuNetSoundMover : public kuMover {
public:
	CLASS_PROTOTYPE(kuNetSoundMover);
	bool StartSound(const char* soundName, int channel, int, bool, int*) override {
		Sounds().push_back("start " + std::string(soundName) + " " + std::to_string(channel));
		return true;
	}
	void StopSound(int channel, bool) override { Sounds().push_back("stop " + std::to_string(channel)); }
};
CLASS_DECLARATION(kuMover, kuNetSoundMover)
END_CLASS

// A door that logs its sounds with its name.
class kuNetSoundDoor : public kuDoor {
public:
	CLASS_PROTOTYPE(kuNetSoundDoor);
	bool StartSound(const char* soundName, int, int, bool, int*) override {
		Sounds().push_back(std::string(name.c_str()) + " " + soundName);
		return true;
	}
};
CLASS_DECLARATION(kuDoor, kuNetSoundDoor)
END_CLASS

namespace {

using namespace kuNet;

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuNet::Environment(
    "def/movernet.def",
    "entityDef net_mover { \"spawnclass\" \"kuNetSoundMover\" \"mins\" \"-8 -8 -8\" \"maxs\" \"8 8 8\" "
    "\"accel_time\" \"0.25\" \"decel_time\" \"0.25\" \"move_time\" \"1\" }\n"
    "entityDef net_door { \"spawnclass\" \"kuNetSoundDoor\" \"mins\" \"-3 -31 -47\" \"maxs\" \"3 31 47\" "
    "\"team\" \"netpair\" \"movedir\" \"90\" \"time\" \"0.5\" \"wait\" \"1\" \"no_touch\" \"1\" }\n"));

class MoverNetTest : public NetGameTest {};

TEST_F(MoverNetTest, AClientPlaysEachStagesSoundsOnceWhenTheStageChanges) {
	StartHost();
	kuDict args;
	args.Set("classname", "net_mover");
	args.Set("origin", "100 0 0");
	kuEntity* ent = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
	kuMover* mover = static_cast<kuMover*>(ent);
	const int num = mover->entityNumber;

	std::vector<kuSnapShot> capture(1);
	gameLocal.ServerWriteSnapshot(capture[0]);
	mover->MoveToPos(kuVec3(100, 0, 64));
	for (int i = 0; i < 75; i++) {
		Tick();
		capture.emplace_back();
		gameLocal.ServerWriteSnapshot(capture.back());
	}
	EXPECT_EQ(mover->GetMoverPhysics().GetLinearExtrapolationType(), EXTRAPOLATE_NONE) << "the move is over";

	StartClient();
	Sounds().clear();
	gameLocal.ClientReadSnapshot(capture[0]);
	ASSERT_NE(gameLocal.entities[num], nullptr);
	ASSERT_TRUE(gameLocal.entities[num]->IsType(kuMover::Type));
	EXPECT_TRUE(Sounds().empty()) << "the first snapshot changes no stage";
	// past the first snapshot the client's mover reaches each new pose by interpolating in its frames
	for (size_t i = 1; i < capture.size(); i++) {
		gameLocal.ClientReadSnapshot(Delivered(capture[i - 1], capture[i]));
		gameLocal.entities[num]->ClientThink(gameLocal.time, 1.0f, false);
	}
	const std::vector<std::string> want = {
	    "start snd_accel 4",
	    "start snd_move 3",  // the acceleration the host started
	    "start snd_move 3",  // the linear stage
	    "stop 3",
	    "start snd_decel 4",  // the deceleration
	};
	EXPECT_EQ(Sounds(), want);
	kuMover* client = static_cast<kuMover*>(gameLocal.entities[num]);
	EXPECT_EQ(client->GetLinearMove().stage, kuMover::STAGE_FINISHED);
	EXPECT_EQ(client->GetPhysics()->GetOrigin(), kuVec3(100, 0, 64));
}

TEST_F(MoverNetTest, AClientsDoorTeamStartsEachMoveTheHostSendsAtItsOwnTime) {
	StartHost();
	int nums[2];
	for (int i = 0; i < 2; i++) {
		kuDict args;
		args.Set("classname", "net_door");
		args.Set("name", i == 0 ? "left" : "right");
		args.Set("origin", i == 0 ? "0 -32 0" : "0 32 0");
		kuEntity* ent = nullptr;
		ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		nums[i] = ent->entityNumber;
	}
	kuDoor* hostLeft = static_cast<kuDoor*>(gameLocal.entities[nums[0]]);
	Tick();
	std::vector<kuSnapShot> capture(1);
	gameLocal.ServerWriteSnapshot(capture[0]);
	hostLeft->Open();
	for (int i = 0; i < 100; i++) {
		Tick();
		capture.emplace_back();
		gameLocal.ServerWriteSnapshot(capture.back());
		// what the session's delta does: an object whose bytes came again counts a change
		kuSnapShot& ss = capture.back();
		for (int k = 0; k < ss.NumObjects(); k++) {
			objectState_t& state = ss.GetObjectStateByIndex(k);
			const kuSnapShot& last = capture[capture.size() - 2];
			const objectState_t* old = last.FindObjectByID(state.objectNum);
			const bool same = old != nullptr && ObjectBytes(last, state.objectNum) == ObjectBytes(ss, state.objectNum);
			state.changedCount = same ? old->changedCount : i + 1;
		}
	}
	EXPECT_EQ(hostLeft->GetMoverState(), MOVER_2TO1) << "opened, waited and closing";

	StartClient();
	gameLocal.ClientReadSnapshot(capture[0]);
	ASSERT_NE(gameLocal.entities[nums[0]], nullptr);
	ASSERT_TRUE(gameLocal.entities[nums[0]]->IsType(kuDoor::Type));
	kuDoor* left = static_cast<kuDoor*>(gameLocal.entities[nums[0]]);
	kuDoor* right = static_cast<kuDoor*>(gameLocal.entities[nums[1]]);
	std::vector<moverState_t> states;
	Sounds().clear();
	for (size_t i = 1; i < capture.size(); i++) {
		gameLocal.time += 16;
		gameLocal.slowTimeGroup.time = gameLocal.time;
		const moverState_t before = left->GetMoverState();
		gameLocal.ClientReadSnapshot(Delivered(capture[i - 1], capture[i]));
		if (left->GetMoverState() != before) {
			states.push_back(left->GetMoverState());
			EXPECT_EQ(left->GetStateStartTime(), gameLocal.slowTimeGroup.time) << "the client's own time";
			EXPECT_EQ(right->GetMoverState(), left->GetMoverState()) << "the whole team";
		}
	}
	EXPECT_EQ(states, (std::vector<moverState_t>{MOVER_1TO2, MOVER_POS2, MOVER_2TO1}));
	// the sound is started once by the state change and once by the team's restart, by the master alone
	const std::string master = left->GetName();  // the client's copy has no name of its own
	EXPECT_EQ(Sounds(), (std::vector<std::string>{master + " snd_open", master + " snd_open", master + " snd_close",
	                                              master + " snd_close"}));
}

}  // namespace
