// A peer's snapshot processor over arbitrary bytes: the input is a run of
// deltas, each with a 16-bit little-endian length, handed to
// ReceiveSnapshotDelta in turn; each is also applied straight onto a base
// snapshot with templates. Whatever a delta says, the snapshots stay sorted
// and every state stays within the 16-bit size a sender can write.

#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/support/Fuzz.h"
#include "sys/session/SnapshotProcessor.h"

namespace {

void CheckSnapshot(const kuSnapShot& s) {
	for (int i = 0; i < s.NumObjects(); i++) {
		const objectState_t& o = s.GetObjectStateByIndex(i);
		if ((i > 0 && s.GetObjectStateByIndex(i - 1).objectNum >= o.objectNum) || o.objectNum == 0xffff ||
		    o.buffer.size < 0 || o.buffer.size > kuSnapShot::MAX_STATE_SIZE) {
			abort();
		}
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	auto peer = std::make_unique<kuSnapshotProcessor>();
	const uint8_t spawn[] = {1, 2, 3, 4, 5, 6, 7, 8};
	kuBitMsg msg;
	msg.InitRead(spawn, sizeof(spawn));
	for (int num : {0, 2, 9}) {
		peer->AddSnapObjTemplate(num, msg);
	}
	kuSnapShot base;
	base.S_AddObject(1, ~0u, "base state", 10, "");
	base.S_AddObject(2, ~2u, "hidden", 6, "");

	size_t at = 0;
	while (at + 2 <= size) {
		size_t length = data[at] | (data[at + 1] << 8);
		at += 2;
		if (length > size - at) {
			length = size - at;
		}
		std::vector<uint8_t> delta(data + at, data + at + length);
		at += length;

		kuSnapShot result;
		int sequence = 0, baseSequence = 0;
		bool complete = false;
		if (peer->ReceiveSnapshotDelta(delta.data(), static_cast<int>(delta.size()), 0, sequence, baseSequence, result,
		                               complete)) {
			CheckSnapshot(result);
		}
		CheckSnapshot(peer->GetBaseState());
		kuSnapShot applied = base;
		applied.ReadDeltaForJob(reinterpret_cast<const char*>(delta.data()), static_cast<int>(delta.size()), 1,
		                        &peer->GetTemplateStates());
		CheckSnapshot(applied);
	}
	return 0;
}
