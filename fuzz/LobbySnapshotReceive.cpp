// Snapshot deltas from the host into its peer's game lobby, each sent as the
// in-band body of a real packet, received, acknowledged and handed to the
// engine core as the peer's lobby does: the input is a run of deltas, each a
// 16-bit little-endian length and its bytes. Whatever arrives, the peer stays
// connected to its host, every snapshot it hands on is sorted with states a
// sender can write, and no acknowledgement the host gets back breaks it.

#include <cstdlib>
#include <cstring>

#include "fuzz/support/Fuzz.h"
#include "sys/session/tests/LobbyNet.h"

using namespace lobbynet;

namespace {

class SnapCommon : public kuTestCommon {
public:
	int snapshots = 0;
	void NetReceiveSnapshot(kuSnapShot& s) override {
		for (int i = 0; i < s.NumObjects(); i++) {
			const objectState_t& o = s.GetObjectStateByIndex(i);
			KuFuzzCheck(i == 0 || s.GetObjectStateByIndex(i - 1).objectNum < o.objectNum);
			KuFuzzCheck(o.buffer.size >= 0 && o.buffer.size <= kuSnapShot::MAX_STATE_SIZE);
		}
		snapshots++;
	}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	SnapCommon core;
	kuCommon* previous = kuLib::common;
	kuLib::common = &core;
	{
		int now = 1000;
		Network net(&now);
		Machine host(net, "10.0.0.1", &now);
		Machine joiner(net, "10.0.0.2", &now);
		KuFuzzCheck(JoinGameLobby(now, net, host, joiner));
		kuLobby& hostLobby = host.Lobby(kuLobby::TYPE_GAME);
		kuLobby& joinerLobby = joiner.Lobby(kuLobby::TYPE_GAME);
		// loading: the peer acknowledges what it receives
		LoadMatch(host, joiner, SESSION_LOADING);
		const uint8_t spawn[] = {1, 2, 3, 4, 5, 6, 7, 8};
		for (int num : {0, 2, 9}) {
			kuBitMsg msg;
			msg.InitRead(spawn, sizeof(spawn));
			joinerLobby.GetPeer(joinerLobby.PeerIndexForHost()).snapProc->AddSnapObjTemplate(num, msg);
		}

		size_t at = 0;
		while (at + 2 <= size) {
			const int length = data[at] | (data[at + 1] << 8);
			at += 2;
			const int n = (int)(at + (size_t)length <= size ? (size_t)length : size - at);
			// what one packet body holds
			const int body = n < 7872 ? n : 7872;
			RunUntil(now, net, {&host, &joiner}, 200,
			         [&] { return hostLobby.GetPeer(0).packetProc->NumQueuedBytes() == 0; });
			if (body > 0 && hostLobby.GetPeer(0).GetConnectionState() == kuLobby::CONNECTION_ESTABLISHED) {
				hostLobby.ProcessOutgoingMsg(0, data + at, body, false, 0);
			}
			at += (size_t)n;
			RunUntil(now, net, {&host, &joiner}, 30, [&] {
				hostLobby.UpdateSnaps();
				hostLobby.ProcessSnapAckQueue();
				return false;
			});
			KuFuzzCheck(joinerLobby.IsPeer());
			KuFuzzCheck(joinerLobby.receivingSnapshot == nullptr);
		}
	}
	kuLib::common = previous;
	return 0;
}
