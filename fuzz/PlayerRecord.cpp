// Arbitrary bytes read as a run of player entity records on a client: each a
// length byte and that many bytes, even ones read by a remote player and odd
// ones by the client's own. Every record leaves both players with finite
// positions and view, a followed client among the slots and handles that name
// live entities or none.

#include "fuzz/support/GameInput.h"
#include "fuzz/support/NetPlayers.h"
#include "fuzz/support/SameOutcome.h"

using namespace kuNetPlayersFuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	Start();
	size_t at = 0;
	for (int n = 0; at < size && n < 64; n++) {
		const size_t length = std::min<size_t>(data[at], size - at - 1);
		kuPlayer& p = *Player(n % 2 == 0 ? 1 : 0);
		ReadMessage(data + at + 1, length, [&](kuBitMsg& msg) { p.ReadFromSnapshot(msg); });
		CheckPlayer(p);
		KuFuzzCheck(p.weapon.GetEntity() == nullptr || p.weapon.GetEntity()->IsType(kuWeapon::Type));
		KuFuzzCheck(p.idealWeapon.Get() >= -32 && p.idealWeapon.Get() < 32);
		at += 1 + length;
	}
	KuFuzzSameOutcome::Check(data, size, Outcome());
	return 0;
}
