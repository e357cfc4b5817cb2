// The ammunition part of a player's snapshot read from arbitrary bytes: the
// first byte is the owning player's entity number, the rest the fields. What
// is read is a count the next snapshot can carry: written again and read back
// it comes out the same.

#include <cstring>

#include "fuzz/support/Fuzz.h"
#include "game/Game_local.h"
#include "game/player/Player.h"
#include "kulib/BitMsg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1 || size > 4096) {
		return 0;
	}
	kuInventory inv;
	kuBitMsg in;
	in.InitRead(data + 1, static_cast<int>(size) - 1);
	inv.ReadAmmoFromSnapshot(in, static_cast<int8_t>(data[0]));

	byte out[128];
	kuBitMsg msg;
	msg.InitWrite(out, sizeof(out));
	inv.WriteAmmoToSnapshot(msg);
	KuFuzzCheck(!msg.IsOverflowed());
	kuInventory again;
	kuBitMsg back;
	back.InitRead(out, msg.GetSize());
	again.ReadAmmoFromSnapshot(back, -1);
	for (int i = 0; i < kuInventory::MAX_AMMO; i++) {
		KuFuzzCheck(again.ammo[i] == (inv.ammo[i] < 0 ? -1 : inv.ammo[i]));
	}
	for (int i = 0; i < kuInventory::MAX_WEAPONS; i++) {
		KuFuzzCheck(again.clip[i] == inv.clip[i]);
	}
	return 0;
}
