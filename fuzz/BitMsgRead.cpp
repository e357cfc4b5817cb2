// Arbitrary bytes read through every kind of bit-message read. The first
// bytes choose the reads, the rest is the message.

#include <cstdlib>

#include "fuzz/support/Fuzz.h"
#include "kulib/BitMsg.h"
#include "kulib/Dict.h"
#include "kulib/Str.h"

// The first byte modulo 16 gives the number of reads, one opcode byte follows for each, and the
// remaining bytes form the message they share. An opcode's low three bits pick the read and its
// higher bits vary the width or arguments.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1 || size > 65536) {
		return 0;
	}
	const int numOps = data[0] % 16;
	// Keeps the length given to InitRead from going negative; equality leaves an empty message.
	if (size < static_cast<size_t>(1 + numOps)) {
		return 0;
	}
	const uint8_t* ops = data + 1;
	kuBitMsg msg;
	msg.InitRead(data + 1 + numOps, static_cast<int>(size - 1 - numOps));
	char text[64];
	kuStr str;
	kuDict dict;
	kuDict base;
	base.Set("a", "1");
	netadr_t adr = {};
	for (int i = 0; i < numOps; i++) {
		const int op = ops[i];
		const int width = 1 + (op >> 3) % 32;
		int c, b;
		msg.SaveReadState(c, b);
		switch (op & 7) {
			case 0:
				msg.ReadBits(width);
				break;
			case 1:
				// Negative counts read signed values, here at most 31 bits: opcode 0xF9 gives
				// width 32, so -31 is passed.
				msg.ReadBits(width > 31 ? -31 : -width);
				break;
			case 2:
				msg.ReadString(text, 1 + op % static_cast<int>(sizeof(text)));
				break;
			case 3:
				msg.ReadString(str);
				break;
			case 4:
				msg.ReadDeltaDict(dict, (op & 8) ? &base : nullptr);
				break;
			case 5:
				msg.ReadNetadr(&adr);
				break;
			case 6:
				msg.ReadDir(6 + op % 27);
				msg.ReadFloat();
				msg.ReadFloat(5, 10);
				break;
			case 7:
				msg.ReadData((op & 8) ? nullptr : text, op % static_cast<int>(sizeof(text)));
				break;
		}
		if (msg.GetReadCount() > msg.GetMaxSize() || msg.GetRemainingReadBits() < 0) {
			abort();  // reading never goes past the data
		}
		// 0xFF is also a case 7 read, of 63 bytes into null; rewinding makes the next opcode read
		// the same bits.
		if (op == 0xFF) {
			msg.RestoreReadState(c, b);
		}
	}
	return 0;
}
