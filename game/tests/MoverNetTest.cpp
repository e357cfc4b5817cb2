// A scripted mover between a host and a client over the stand-in session: the
// host's snapshots carry the mover's stages, and a client replaying a capture
// of a whole move plays each stage's sounds once, when the stage changes, and
// none for a stage value past the last.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/Mover.h"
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

namespace {

using namespace kuNet;

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuNet::Environment(
    "def/movernet.def",
    "entityDef net_mover { \"spawnclass\" \"kuNetSoundMover\" \"mins\" \"-8 -8 -8\" \"maxs\" \"8 8 8\" "
    "\"accel_time\" \"0.25\" \"decel_time\" \"0.25\" \"move_time\" \"1\" }\n"));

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

}  // namespace
