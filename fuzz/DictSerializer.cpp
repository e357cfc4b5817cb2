// Arbitrary bytes as the serializer form of a dictionary.

#include <cstdlib>

#include "fuzz/support/Fuzz.h"
#include "kulib/BitMsg.h"
#include "kulib/Dict.h"

namespace {

// Writes from into a message over buffer and reads it back into to.
void Travel(kuDict& from, kuDict& to, uint8_t* buffer, int size) {
	kuBitMsg msg;
	msg.InitWrite(buffer, size);
	kuSerializer writer(msg, true);
	from.Serialize(writer);
	kuSerializer reader(msg, false);
	to.Serialize(reader);
}

}  // namespace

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
	kuDict again;
	Travel(dict, again, buffer, sizeof(buffer));
	kuDict third;
	Travel(again, third, buffer, sizeof(buffer));
	if (third.Checksum() != again.Checksum()) {
		abort();
	}
	return 0;
}
