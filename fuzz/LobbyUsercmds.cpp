// A peer's user-command blocks into its host's game lobby, each sent as the
// in-band body of a real packet: the input is a run of blocks, each a flag
// byte, a 16-bit little-endian length and its bytes. With flag bit 0 the
// bytes are the block before compression (snapshot number, rate, commands)
// and are compressed as the session does; otherwise they go as they are, for
// the host's decompression to meet. Whatever arrives, the host stays host,
// keeps its peer and hands on at most 1200 command bytes.

#include <cstdlib>

#include "fuzz/support/Fuzz.h"
#include "sys/session/LZWCompressor.h"
#include "sys/session/tests/LobbyNet.h"

using namespace lobbynet;

namespace {

class UsercmdCommon : public kuTestCommon {
public:
	int blocks = 0;
	void NetReceiveUsercmds(int peer, kuBitMsg& msg) override {
		KuFuzzCheck(peer == 0);
		KuFuzzCheck(msg.GetSize() >= 0 && msg.GetSize() <= 1200);
		blocks++;
	}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 16384) {
		return 0;
	}
	UsercmdCommon core;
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
		LoadMatch(host, joiner, SESSION_INGAME);

		size_t at = 0;
		while (at + 3 <= size) {
			const bool compress = (data[at] & 1) != 0;
			const int length = data[at + 1] | (data[at + 2] << 8);
			at += 3;
			const int n = (int)(at + (size_t)length <= size ? (size_t)length : size - at);
			uint8_t packet[1200];
			int packetSize = 0;
			if (compress) {
				lzwCompressionData_t lzwData;
				kuLZWCompressor lzw(&lzwData);
				lzw.Start(packet, sizeof(packet));
				for (int i = 0; i < n && !lzw.IsOverflowed(); i++) {
					lzw.WriteByte(data[at + i]);
				}
				packetSize = lzw.End();
			} else {
				packetSize = n < (int)sizeof(packet) ? n : (int)sizeof(packet);
				memcpy(packet, data + at, (size_t)packetSize);
			}
			at += (size_t)n;
			const int hostSlot = joinerLobby.PeerIndexForHost();
			// a body goes once the previous one's fragments are out
			RunUntil(now, net, {&host, &joiner}, 200,
			         [&] { return joinerLobby.GetPeer(hostSlot).packetProc->NumQueuedBytes() == 0; });
			if (packetSize > 0 && joinerLobby.IsPeer()) {
				joinerLobby.ProcessOutgoingMsg(hostSlot, packet, packetSize, false, 0);
			}
			RunUntil(now, net, {&host, &joiner}, 20, nullptr);
			KuFuzzCheck(hostLobby.IsHost());
			KuFuzzCheck(hostLobby.NumPeers() <= kuLobby::MAX_PEERS);
		}
		KuFuzzCheck(hostLobby.GetNumConnectedPeers() == 1);
	}
	kuLib::common = previous;
	return 0;
}
