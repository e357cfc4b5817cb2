// Arbitrary bytes as a peer's match parameters with their server settings.
// A record read whole must write back and read again, and from the second
// round on write the same bytes; a refused one leaves the receiving record as it was.

#include <cstdlib>
#include <cstring>

#include "fuzz/support/Fuzz.h"
#include "kulib/BitMsg.h"
#include "sys/Session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 1200) {
		return 0;
	}
	kuBitMsg in;
	in.InitRead(data, (int)size);
	kuSerializer reader(in, false);
	kuMatchParameters parms;
	parms.mapName = "untouched";
	if (!parms.Serialize(reader)) {
		if (parms.mapName.Cmp("untouched") != 0 || parms.serverInfo.GetNumKeyVals() != 0) {
			abort();
		}
		return 0;
	}
	// names travel seven-bit: after one write the form is settled and writes the same bytes again
	static byte first[1 << 17];
	static byte second[1 << 17];
	kuBitMsg out;
	out.InitWrite(first, sizeof(first));
	kuSerializer writer(out, true);
	if (!parms.Serialize(writer)) {
		abort();  // whatever was read fits again
	}
	kuBitMsg back;
	back.InitRead(first, out.GetSize());
	kuSerializer reread(back, false);
	kuMatchParameters again;
	if (!again.Serialize(reread)) {
		abort();
	}
	kuBitMsg out2;
	out2.InitWrite(second, sizeof(second));
	kuSerializer writer2(out2, true);
	if (!again.Serialize(writer2)) {
		abort();
	}
	// keys that differed only in their eighth bits are one key once written seven-bit, so the first round
	// may merge them; from the second round on the bytes are settled
	kuBitMsg back2;
	back2.InitRead(second, out2.GetSize());
	kuSerializer reread2(back2, false);
	kuMatchParameters settled;
	if (!settled.Serialize(reread2)) {
		abort();
	}
	kuBitMsg out3;
	out3.InitWrite(first, sizeof(first));
	kuSerializer writer3(out3, true);
	if (!settled.Serialize(writer3) || out3.GetSize() != out2.GetSize() || memcmp(first, second, out2.GetSize()) != 0) {
		abort();
	}
	return 0;
}
