// Arbitrary bytes as the serializer form of a dictionary.

#include <cstdlib>

#include "fuzz/support/Fuzz.h"
#include "kulib/BitMsg.h"
#include "kulib/Dict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 65536) {
		return 0;
	}
	kuBitMsg msg;
	msg.InitRead(data, static_cast<int>(size));
	kuSerializer reader(msg, false);
	kuDict dict;
	dict.Serialize(reader);
	// What was read travels again unchanged (its bytes are 7-bit only after one trip).
	static uint8_t buffer[4 * 65536 + 16];
	kuBitMsg out;
	out.InitWrite(buffer, sizeof(buffer));
	kuSerializer writer(out, true);
	dict.Serialize(writer);
	kuSerializer back(out, false);
	kuDict again;
	again.Serialize(back);
	kuBitMsg out2;
	static uint8_t buffer2[4 * 65536 + 16];
	out2.InitWrite(buffer2, sizeof(buffer2));
	kuSerializer writer2(out2, true);
	again.Serialize(writer2);
	kuSerializer back2(out2, false);
	kuDict third;
	third.Serialize(back2);
	if (third.Checksum() != again.Checksum()) {
		abort();
	}
	return 0;
}
