// Arbitrary bytes as the serialised player profile. A profile that reads must
// write and read back to the same record.

#include <cstdlib>
#include <vector>

#include "framework/PlayerProfile.h"
#include "fuzz/support/Fuzz.h"
#include "kulib/BitMsg.h"

namespace {

// Covers stats, achievements, key bindings, config, lefty flip and cvars; the cvar dictionaries
// are matched by checksum alone, so a difference there shows only as differing checksums.
bool Same(const kuPlayerProfile& a, const kuPlayerProfile& b) {
	for (int i = 0; i < kuPlayerProfile::MAX_PLAYER_PROFILE_STATS; i++) {
		if (a.StatGetInt(i) != b.StatGetInt(i)) {
			return false;
		}
	}
	for (int n = 0; n < kuPlayerProfile::MAX_ACHIEVEMENTS; n++) {
		if (a.GetAchievement(n) != b.GetAchievement(n)) {
			return false;
		}
	}
	for (int k = 0; k < K_LAST_KEY; k++) {
		if (a.GetStoredBinding(k).Cmp(b.GetStoredBinding(k).c_str()) != 0) {
			return false;
		}
	}
	return a.GetConfig() == b.GetConfig() && a.GetLeftyFlip() == b.GetLeftyFlip() &&
	       a.HasCustomBindings() == b.HasCustomBindings() && a.GetCVarDict().Checksum() == b.GetCVarDict().Checksum();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (size_t)kuPlayerProfile::MAX_PROFILE_SIZE) {
		return 0;
	}
	kuBitMsg msg;
	msg.InitRead(data, static_cast<int>(size));
	kuSerializer reader(msg, false);
	// Static, so it outlives this input: a field that Serialize leaves unwritten would carry over
	// into the next one.
	static kuPlayerProfileLocal profile;
	if (!profile.Serialize(reader)) {
		return 0;
	}
	// bytes above 127 travel as "." once: the second trip must then be exact
	static std::vector<byte> buffer(kuPlayerProfile::MAX_PROFILE_SIZE * 2);
	static kuPlayerProfileLocal again;
	static kuPlayerProfileLocal third;
	for (kuPlayerProfile* target : {static_cast<kuPlayerProfile*>(&again), static_cast<kuPlayerProfile*>(&third)}) {
		// The first pass copies profile into again, the second copies again into third, so the
		// order of the targets matters.
		kuPlayerProfile& source = target == &again ? static_cast<kuPlayerProfile&>(profile) : again;
		kuBitMsg out;
		out.InitWrite(buffer.data(), (int)buffer.size());
		kuSerializer writer(out, true);
		source.Serialize(writer);
		kuBitMsg in;
		// Reading stops at the size just written, which keeps leftovers of a longer earlier pass
		// out of the shared buffer's reader.
		in.InitRead(buffer.data(), out.GetSize());
		kuSerializer back(in, false);
		if (!target->Serialize(back)) {
			abort();
		}
	}
	// Comparing with profile would be too strict: a byte 200 it still held is "." in both again
	// and third.
	if (!Same(again, third)) {
		abort();
	}
	return 0;
}
