// A sequence of datagrams from a stranger into one connection's packet
// processor, with its own sends in between so that acknowledgements meet a
// queue. The input is cut into datagrams by a length before each.

#include "sys/session/PacketProcessor.h"

#include <cstring>
#include <memory>

#include "fuzz/support/Fuzz.h"
#include "kulib/Common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 15)) {
		return 0;
	}
	static kuPacketProcessor* pp = new kuPacketProcessor;
	pp->Reset();
	const uint8_t reliable[] = "a reliable message";
	uint8_t buffer[kuPacketProcessor::MAX_MSG_SIZE];
	uint8_t send[kuPacketProcessor::MAX_FINAL_PACKET_SIZE];
	size_t at = 0;
	int time = 0;
	int datagrams = 0;
	while (at < size) {
		// 0..254 bytes, or 255 and a 16-bit length
		size_t length = data[at++];
		if (length == 255) {
			if (size - at < 2) {
				break;
			}
			length = data[at] | (data[at + 1] << 8);
			at += 2;
		}
		if (length > size - at) {
			length = size - at;
		}
		kuBitMsg in;
		in.InitRead(data + at, static_cast<int>(length));
		at += length;
		kuBitMsg out;
		out.InitWrite(buffer, sizeof(buffer));
		int userData = 0;
		time += 7;
		int result = pp->ProcessIncoming(time, 0x1234, in, out, userData, 0);
		if (result == kuPacketProcessor::RETURN_TYPE_INBAND) {
			for (int i = 0; i < pp->GetNumRecvReliables(); i++) {
				if (pp->GetRecvReliableSize(i) < 1 || pp->GetRecvReliable(i) < pp->recvReliableData ||
				    pp->GetRecvReliable(i) + pp->GetRecvReliableSize(i) >
				        pp->recvReliableData + sizeof(pp->recvReliableData)) {
					abort();
				}
			}
		}
		if (pp->fragmentAccumulator < 0 || pp->fragmentAccumulator >= kuPacketProcessor::MAX_MSG_SIZE) {
			abort();
		}

		// Our own traffic now and then: a reliable, and a body out.
		if (++datagrams % 4 != 0) {
			continue;
		}
		if (pp->GetNumReliables() < 4) {
			pp->QueueReliableMessage(static_cast<uint8_t>(length), reliable, sizeof(reliable));
		}
		kuBitMsg payload;
		payload.InitWrite(send, sizeof(send));
		payload.WriteData(data + at - length, static_cast<int>(length < 64 ? length : 64));
		try {
			if (pp->ProcessOutgoing(time, payload, (length & 1) != 0, static_cast<int>(length & 63))) {
				kuBitMsg datagram;
				datagram.InitWrite(send, sizeof(send));
				while (pp->GetSendFragment(time, 0x1234, datagram)) {
				}
			}
		} catch (kuException&) {
			// our own queue outgrew the body: the engine leaves the game
			pp->Reset();
		}
	}
	return 0;
}
