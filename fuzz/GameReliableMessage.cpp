// Arbitrary game reliable messages over the box map with two players bound to
// the lobby's users, the second holding a weapon. The input is a role byte
// (even: the host hears client 1; odd: a client hears the host), a type byte
// and the payload. The host never fails on a client's message; a client may
// end its game with the recoverable error of an unknown type. Due events are
// then delivered. The map is kept from one input to the next while an input
// leaves it as it loaded (the clocks, chat, match and synced variables set
// back, as a load sets them); one that changed anything else has it loaded
// afresh, where GameReliableMessageRead first sets it back with a client's
// snapshot read.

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
	const std::string outcome = kuFuzzNet::RunOnKeptMap(false, [&] {
		kuFuzzNet::net->lobby.host = host;
		kuFuzzNet::netCommon.server = host;
		kuBitMsg msg;
		msg.InitRead(data + 2, static_cast<int>(size - 2));
		const std::string thrown = kuFuzzNet::ProcessReliable(host, type, msg);
		kuFuzzNet::CheckGame();
		return thrown + kuFuzzNet::ChatLines() + kuFuzzNet::GameState();
	});
	KuFuzzSameOutcome::Check(data, size, outcome);
	return 0;
}
