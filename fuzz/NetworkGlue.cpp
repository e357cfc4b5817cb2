// Arbitrary records through the engine core's network glue: user-command
// messages from a client, snapshots (their objects and times), reliable
// messages, and the snapshot frame that interpolates between them. Each record
// is a kind byte, a length byte and that many bytes of message.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/CommonLocal.h"
#include "framework/console/UserCmdMgr.h"
#include "fuzz/support/Fuzz.h"
#include "kulib/BitMsg.h"
#include "sys/session/SnapShot.h"

namespace {

char redirect[4096];

// The commands kept for each player only ever move forward in time.
void CheckRings() {
	kuUserCmdMgr& cmdMgr = commonLocal.UserCmdMgr();
	for (int p = 0; p < USERCMD_PLAYERS; p++) {
		const int written = cmdMgr.writeFrame[p];
		if (written < 0) {
			abort();
		}
		const int first = written > 64 ? written - 64 : 0;
		for (int k = first + 1; k < written; k++) {
			if (cmdMgr.cmdBuffer[k % USERCMD_RING][p].clientGameMs <=
			    cmdMgr.cmdBuffer[(k - 1) % USERCMD_RING][p].clientGameMs) {
				abort();
			}
		}
	}
}

void Snapshot(const uint8_t* data, int length) {
	if (length < 4) {
		return;
	}
	kuSnapShot ss;
	int32_t time;
	memcpy(&time, data, 4);
	ss.SetTime(time);
	// objects: a 16-bit identifier, a length byte, the state
	for (int at = 4; at + 3 <= length;) {
		// 0xffff marks the end of a snapshot's objects: the game never numbers an object so
		const int id = (data[at] | (data[at + 1] << 8)) % 0xffff;
		const int n = data[at + 2] < length - at - 3 ? data[at + 2] : length - at - 3;
		ss.SetObjectState(id, data + at + 3, n);
		at += 3 + n;
	}
	commonLocal.NetReceiveSnapshot(ss);
	if (commonLocal.snapWriteCount - commonLocal.snapReadCount > kuCommonLocal::RECEIVE_SNAPSHOT_BUFFER_SIZE ||
	    commonLocal.snapReadCount > commonLocal.snapWriteCount) {
		abort();
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 4096) {
		return 0;
	}
	// the core's own prints go nowhere: only faults matter here
	commonLocal.BeginRedirect(redirect, sizeof(redirect), [](const char*) {});
	commonLocal.ResetNetworkingState();
	for (size_t at = 0; at + 2 <= size;) {
		const int kind = data[at] % 4;
		const int length = data[at + 1] < (int)(size - at - 2) ? data[at + 1] : (int)(size - at - 2);
		const uint8_t* body = data + at + 2;
		at += 2 + length;
		kuBitMsg msg;
		msg.InitRead(body, length);
		switch (kind) {
			case 0:
				if (length > 0) {
					// the first byte names the client, valid or not
					msg.ReadByte();
					commonLocal.NetReadUsercmds((int8_t)body[0], msg);
				}
				break;
			case 1:
				Snapshot(body, length);
				break;
			case 2:
				if (length > 0) {
					msg.ReadByte();
					commonLocal.NetReceiveReliable(body[0] & 15, body[0] >> 4, msg);
				}
				break;
			case 3:
				commonLocal.RunNetworkSnapshotFrame();
				break;
		}
		CheckRings();
	}
	for (const auto& reliable : commonLocal.pendingReliable) {
		if (reliable.dataSize < 0 || reliable.dataSize > (int)size) {
			abort();
		}
	}
	commonLocal.ExecuteReliableMessages();
	commonLocal.ResetNetworkingState();
	commonLocal.EndRedirect();
	return 0;
}
