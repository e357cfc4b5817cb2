// Arbitrary game reliable messages over the box map, the map (its two players
// bound to the lobby's users, the second holding a weapon) loaded once a
// process: the input is as GameReliableMessage's (a role byte, even: the host
// hears client 1, odd: a client hears the host; a type byte and the payload).
// The host never fails on a client's message; a client may end its game with
// the recoverable error of an unknown type. Due events are then delivered, and
// the game goes back to the map as it loaded, with a client's snapshot read
// first where GameReliableMessage loads it afresh.

#include "fuzz/GameNetCommon.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/SameOutcome.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	if (size < 2 || size > 16384) {
		return 0;
	}
	kuFuzzNet::KeepMap(kuFuzzNet::GiveClientAWeapon);
	const bool host = (data[0] & 1) == 0;
	const int type = data[1];
	kuFuzzNet::net->lobby.host = host;
	kuFuzzNet::netCommon.server = host;
	kuBitMsg msg;
	msg.InitRead(data + 2, static_cast<int>(size - 2));
	const std::string outcome = kuFuzzNet::ProcessReliable(host, type, msg);
	kuFuzzNet::CheckGame();
	KuFuzzSameOutcome::Check(data, size, outcome + kuFuzzNet::ChatLines() + kuFuzzNet::GameState());
	kuFuzzNet::RestoreKeptMap();
	return 0;
}
