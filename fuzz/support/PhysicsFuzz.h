#ifndef FUZZ_SUPPORT_PHYSICSFUZZ_H
#define FUZZ_SUPPORT_PHYSICSFUZZ_H

// The actor physics targets' common steps: a restore from state and string files (fuzz/support/SaveInput.h)
// that either reads through to an object whose snapshot can be written or fails with the reader's error, and
// a run of snapshots read back to back.

#include <cmath>

#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/SaveInput.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "kulib/BitMsg.h"

inline bool KuFuzzFinite(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

template <class Physics>
int KuFuzzRestorePhysics(const uint8_t* data, size_t size) {
	KuFuzzReset();
	static bool started = false;
	if (!started) {
		kuEvent::Init();
		kuClass::Init();
		started = true;
	}
	KuFuzzSaveParts parts;
	if (!KuFuzzSplitSave(data, size, 1 << 16, parts)) {
		return 0;
	}
	kuFile_Memory stringFile("strings", parts.strings, parts.stringBytes);
	kuFile_Memory stateFile("state", parts.state, parts.stateBytes);
	declManager->Init();
	declManager->Init2();
	{
		Physics phys;
		kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
		try {
			restore.CreateObjects();
			restore.ReadStaticObject(phys);
			unsigned char buffer[64];
			kuBitMsg out;
			out.InitWrite(buffer, sizeof(buffer));
			phys.WriteToSnapshot(out);
		} catch (const kuException&) {
		}
	}
	kuClipModel::ClearTraceModelCache();
	declManager->Shutdown();
	return 0;
}

// Reads snapshots of snapshotBits each while whole ones remain, calling check after each.
template <class Physics, class Check>
int KuFuzzReadSnapshots(const uint8_t* data, size_t size, int snapshotBits, Check check) {
	KuFuzzReset();
	if (size > 4096) {
		return 0;
	}
	kuBitMsg msg;
	msg.InitRead(data, static_cast<int>(size));
	Physics phys;
	while (msg.GetRemainingReadBits() >= snapshotBits) {
		phys.ReadFromSnapshot(msg);
		check(phys);
	}
	return 0;
}

#endif
