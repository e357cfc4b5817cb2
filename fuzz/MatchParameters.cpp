// Arbitrary bytes as a peer's match parameters with their server settings.
// A record read whole must write back and read again, and then write the
// same bytes; a refused one leaves the receiving record as it was.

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
	if (!again.Serialize(writer2) || out2.GetSize() != out.GetSize() || memcmp(first, second, out.GetSize()) != 0) {
		abort();
	}
	return 0;
}
