// Writing eight players' entity records and "Player State" objects, as the
// host does for every snapshot, as a ratio to writing the same fields with the
// same widths into one message.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/GameBench.h"
#include "game/player/Player.h"
#include "kulib/BitMsg.h"

namespace {

const int NUM_PLAYERS = 8;
const char* const MAP_NAME = "maps/bench_players.map";
// The object's name has to agree with the scriptobject key of both player definitions in main.
const char* const SCRIPT = R"(
object player_bench {
	boolean AI_FORWARD; boolean AI_BACKWARD; boolean AI_STRAFE_LEFT; boolean AI_STRAFE_RIGHT;
	boolean AI_ATTACK_HELD; boolean AI_WEAPON_FIRED; boolean AI_JUMP; boolean AI_DEAD; boolean AI_CROUCH;
	boolean AI_ONGROUND; boolean AI_ONLADDER; boolean AI_HARDLANDING; boolean AI_SOFTLANDING; boolean AI_RUN;
	boolean AI_PAIN; boolean AI_RELOAD; boolean AI_TELEPORT; boolean AI_TURN_LEFT; boolean AI_TURN_RIGHT;
	void init();
};
void player_bench::init() {
}
)";

std::string MapText() {
	return "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 "
	       "0\"\n}\n";
}

void KuPlayerRecords(benchmark::State& state) {
	kuRoomWorld world;
	world.AddRoom(kuVec3(-1024, -1024, -1024), kuVec3(1024, 1024, 1024));
	// The script goes out before InitFromNewMap, so it is on disk when the map of the same base
	// name loads.
	kuBenchWrite("maps/bench_players.script", SCRIPT);
	gameLocal.InitFromNewMap(MAP_NAME, &world, nullptr, -2, 0);
	for (int i = 0; i < NUM_PLAYERS; i++) {
		gameLocal.SpawnPlayer(i);
		// Leaving early skips the shutdown at the end of the function, so the map is closed here
		// too, while the world it was given still exists.
		if (gameLocal.entities[i] == nullptr) {
			state.SkipWithError("the players did not spawn");
			gameLocal.MapShutdown();
			return;
		}
	}
	byte buffer[2048];
	kuBitMsg msg;
	for (auto _ : state) {
		int bytes = 0;
		for (int i = 0; i < NUM_PLAYERS; i++) {
			const kuPlayer* p = static_cast<const kuPlayer*>(gameLocal.entities[i]);
			// InitWrite starts the message over in the same buffer. The size therefore has to be
			// added to bytes before the next InitWrite, once for the record and once for the
			// state.
			msg.InitWrite(buffer, sizeof(buffer));
			p->WriteToSnapshot(msg);
			bytes += msg.GetSize();
			msg.InitWrite(buffer, sizeof(buffer));
			p->WritePlayerStateToSnapshot(msg);
			bytes += msg.GetSize();
		}
		benchmark::DoNotOptimize(bytes);
	}
	gameLocal.MapShutdown();
}

// The record's fields: 15 floats, then the integer fields by width; the state's: one float and its integers.
void StdPlayerRecords(benchmark::State& state) {
	const int recordFloats = 3 + 3 + 3 + 3 + 3;
	// Bit counts, where a negative one means a signed value of that many bits: -16 takes 16 bits.
	// The magnitudes add up to 265 bits; with 15 floats of 32 bits that makes 745 bits, which
	// reach into 94 bytes.
	const int recordWidths[] = {24, -16, -8, 9, -16, -6, 32, 32, 32, 4, 1,  1,  1, -16,
	                            3,  1,   32, 1, 1,   1,  1,  1,  1,  8, -8, -8, 1};
	byte buffer[2048];
	kuBitMsg msg;
	float f = 1.5f;
	for (auto _ : state) {
		int bytes = 0;
		for (int i = 0; i < NUM_PLAYERS; i++) {
			msg.InitWrite(buffer, sizeof(buffer));
			for (int k = 0; k < recordFloats; k++) {
				msg.WriteFloat(f);
			}
			for (int w : recordWidths) {
				msg.WriteBits(0, w);
			}
			bytes += msg.GetSize();
			msg.InitWrite(buffer, sizeof(buffer));
			// The fixed part of the state takes 8 + 32 + 32 + 32 + 8 = 112 bits, or 14 bytes,
			// before the ammo and clip arrays.
			msg.WriteBits(0, 8);
			msg.WriteBits(0, 32);
			msg.WriteFloat(f);
			msg.WriteBits(0, 32);
			msg.WriteBits(0, 8);
			for (int k = 0; k < kuInventory::MAX_AMMO; k++) {
				msg.WriteBits(k, kuInventory::AMMO_BITS);
			}
			for (int k = 0; k < kuInventory::MAX_WEAPONS; k++) {
				// The minus sign asks for a signed field, unlike the ammo counts above.
				msg.WriteBits(k, -kuInventory::CLIP_BITS);
			}
			bytes += msg.GetSize();
		}
		// Changing the value on each pass (1.5, 1.75, 2.0 and so on) keeps the float writes from
		// being the same work every time.
		f += 0.25f;
		benchmark::DoNotOptimize(bytes);
	}
}

BENCHMARK(KuPlayerRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdPlayerRecords)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	// Both player definitions name the same class and script object, so either one gives the same
	// kind of player.
	return kuBenchGameMain(argc, argv, "def/bench.def",
	                       "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	                       "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	                       "entityDef player_vorkmarine { \"spawnclass\" \"kuPlayer\" \"scriptobject\" "
	                       "\"player_bench\" }\n"
	                       "entityDef player_vorkmarine_mp { \"spawnclass\" \"kuPlayer\" \"scriptobject\" "
	                       "\"player_bench\" }\n",
	                       MAP_NAME, MapText(),
	                       "eight players' records and states / the same fields in one message:", 18);
}
