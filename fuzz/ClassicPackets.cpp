// Arbitrary bytes as the packets a transport hands to a classic node of a
// four-node game: each record is a node byte, a two-byte length and the
// packet's bytes. They are consumed, then a few frames of the tic loop run
// over them, and a listener's start reads them as setup packets.

#include <cstring>
#include <deque>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/d_net.h"
#include "classic/i_system.h"
#include "classic/m_misc.h"
#include "fuzz/support/Fuzz.h"

namespace {

struct record_t {
	int node;
	int length;
	std::vector<uint8_t> bytes;
};
std::deque<record_t> records;

void FuzzGet() {
	if (records.empty()) {
		g->netcomm.remoteNode = -1;
		return;
	}
	const record_t r = records.front();
	records.pop_front();
	memset(&g->netcomm.data, 0, sizeof(g->netcomm.data));
	if (!r.bytes.empty()) {
		memcpy(&g->netcomm.data, r.bytes.data(), r.bytes.size());
	}
	g->netcomm.remoteNode = int16_t(r.node);
	g->netcomm.dataLength = int16_t(r.length);
}

void FuzzSend() {}

// The instance's globals live outside the heap, so that each input allocates and frees the same.
alignas(16) unsigned char instanceBlock[sizeof(Globals)];

void Join(int player) {
	VorkLib::InitGlobals(instanceBlock);
	M_LoadDefaults();
	g->netGame = 1;
	g->netcomm.numNodes = 4;
	g->netcomm.netNumPlayers = 4;
	g->netcomm.netConsolePlayer = int16_t(player);
	g->consolePlayer = player;
	for (int i = 0; i < 4; i++) {
		g->nodeInGame[i] = g->playerInGame[i] = 1;
	}
	g->gameState = GS_INTERMISSION;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	netSend = FuzzSend;
	netGet = FuzzGet;
	globalNetworking = size > 0 && (data[0] & 1);
	// nothing of an earlier input's network state may reach this one: fresh globals, no packets left over
	VorkLib::SetPlayer(0);
	VorkLib::InitGlobals(instanceBlock);
	std::deque<record_t>().swap(records);

	auto load = [&] {
		records.clear();
		size_t at = 1;
		while (at + 3 <= size) {
			record_t r;
			r.node = int8_t(data[at]);
			r.length = data[at + 1] | (data[at + 2] << 8);
			at += 3;
			const size_t n = std::min<size_t>({size - at, size_t(r.length), sizeof(netpacket_t)});
			r.bytes.assign(data + at, data + at + n);
			at += n;
			records.push_back(r);
		}
	};
	try {
		load();
		Join(0);
		g->makeTic = size > 1 ? data[1] : 0;
		GetPackets();
		load();
		Join(size > 2 ? data[2] & 3 : 0);
		for (int t = 1; t <= 6 && !records.empty(); t++) {
			I_SetTime(t);
			TryRunTics(nullptr);
		}
		load();
		Join(1);
		I_SetTime(1);
		D_ArbitrateNetStart();
	} catch (const kuException&) {
		// a fatal classic error reported as such
	}
	std::deque<record_t>().swap(records);
	return 0;
}
