// Network play across the engine's two threads: the main thread writes or
// applies snapshots and hands reliable messages to the game while the game
// thread is idle, and the game thread runs the ticks in between, each side
// waiting for the other as the engine's frame does.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "game/tests/support/NetGame.h"

namespace {

using namespace kuNet;

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuNet::Environment);

// Hands the turn between the main thread and the game thread.
class Turns {
public:
	void Give(bool toGame) {
		std::lock_guard<std::mutex> lock(mutex);
		gameTurn = toGame;
		changed.notify_all();
	}
	void Wait(bool forGame) {
		std::unique_lock<std::mutex> lock(mutex);
		changed.wait(lock, [&] { return gameTurn == forGame; });
	}

private:
	std::mutex mutex;
	std::condition_variable changed;
	bool gameTurn = false;
};

class NetworkThreadTest : public NetGameTest {};

TEST_F(NetworkThreadTest, SnapshotsAndMessagesOnTheMainThreadTicksOnTheGameThread) {
	const int frames = 40;
	StartHost();
	kuNetBox* box = Spawn("net_box", "value=1");
	std::vector<kuSnapShot> capture(frames);
	{
		Turns turns;
		std::thread gameThread([&] {
			for (int f = 0; f < frames; f++) {
				turns.Wait(true);
				box->value = f;
				Tick();
				turns.Give(false);
			}
		});
		for (int f = 0; f < frames; f++) {
			Message m;
			m.msg.WriteString("x", -1, true);
			m.msg.WriteString("hi", -1, false);
			gameLocal.ProcessReliableMessage(1, GAME_RELIABLE_MESSAGE_CHAT, m.Read());
			turns.Give(true);
			turns.Wait(false);
			gameLocal.ServerWriteSnapshot(capture[f]);
		}
		gameThread.join();
	}
	EXPECT_EQ(gameLocal.mpGame.chatHistoryIndex, frames + 2);  // the two join lines first
	const int n = box->entityNumber;

	StartClient();
	kuNetBox* listener = Spawn("net_local");
	listener->BecomeActive(TF_THINK);
	{
		Turns turns;
		std::thread gameThread([&] {
			for (int f = 0; f < frames; f++) {
				turns.Wait(true);
				gameLocal.ClientRunFrame(cmds, f == frames - 1, ret);
				turns.Give(false);
			}
		});
		for (int f = 0; f < frames; f++) {
			Message line;
			line.msg.WriteByte(f);
			gameLocal.ProcessReliableMessage(-1, GAME_RELIABLE_MESSAGE_TOURNEYLINE, line.Read());
			gameLocal.ClientReadSnapshot(capture[f]);
			turns.Give(true);
			turns.Wait(false);
		}
		gameThread.join();
	}
	ASSERT_NE(Box(n), nullptr);
	EXPECT_EQ(Box(n)->value, frames - 1);
	EXPECT_EQ(gameLocal.GetLocalPlayer()->tourneyLine, frames - 1);
	EXPECT_EQ(listener->clientThinks, frames);
	EXPECT_EQ(gameLocal.frameNumber, frames);
}

}  // namespace
