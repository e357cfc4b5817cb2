#ifndef SYS_SNAPSHOT_H
#define SYS_SNAPSHOT_H

// A snapshot: the state of game objects at one server time, each object's
// state a block of bytes under a 16-bit identifier. The session sends them as
// deltas between peers; the engine core queues the ones it receives.

#include <cstdint>
#include <vector>

#include "kulib/BitMsg.h"

class kuSnapShot {
public:
	void Clear();

	int32_t GetTime() const { return time; }
	void SetTime(int32_t t) { time = t; }
	// The local time it arrived, stamped by the engine core.
	int32_t GetRecvTime() const { return recvTime; }
	void SetRecvTime(int32_t t) { recvTime = t; }

	int NumObjects() const { return (int)objects.size(); }
	// -1 when the snapshot holds no object of that identifier.
	int FindObjectIndexByID(int id) const;
	// Points msg at the state of object index (read-only) and returns its identifier; -1 for a bad index.
	int GetObjectMsgByIndex(int index, kuBitMsg& msg) const;
	// Replaces or adds the state of object id.
	void SetObjectState(int id, const void* data, int length);

private:
	struct object_t {
		int id;
		std::vector<byte> data;
	};
	int32_t time = 0;
	int32_t recvTime = 0;
	std::vector<object_t> objects;
};

#endif
