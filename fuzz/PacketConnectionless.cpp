// One connectionless datagram from a stranger, and the session identifier peek.

#include "fuzz/support/Fuzz.h"
#include "sys/session/PacketProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 4096) {
		return 0;
	}
	kuBitMsg in;
	in.InitRead(data, static_cast<int>(size));
	int id = kuPacketProcessor::GetSessionID(in);
	// The peek must consume nothing, so the parse below starts at the first byte; bytes 34 12 must
	// give 0x1234, low byte first.
	if (in.GetReadCount() != 0 || (size >= 2 && id != (data[0] | (data[1] << 8)))) {
		abort();
	}
	uint8_t buffer[kuPacketProcessor::MAX_FINAL_PACKET_SIZE];
	kuBitMsg out;
	out.InitWrite(buffer, sizeof(buffer));
	// Starts outside 0..63, so an accepted datagram that leaves it unset aborts below.
	int userData = -1;
	if (kuPacketProcessor::ProcessConnectionlessIncoming(in, out, userData)) {
		if (id < 1 || id > 3 || userData < 0 || userData > 63) {
			abort();
		}
	}
	return 0;
}
