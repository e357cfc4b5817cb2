/*
 * Keeps object states in order of first insertion; SetObjectState replaces a match in place, so an
 * identifier occurs once and its index holds until Clear.
 */
#include "sys/SnapShot.h"

void kuSnapShot::Clear() {
	time = 0;
	recvTime = 0;
	objects.clear();
}

int kuSnapShot::FindObjectIndexByID(int id) const {
	for (size_t i = 0; i < objects.size(); i++) {
		if (objects[i].id == id) {
			return (int)i;
		}
	}
	return -1;
}

int kuSnapShot::GetObjectMsgByIndex(int index, kuBitMsg& msg) const {
	if (index < 0 || index >= (int)objects.size()) {
		msg.InitRead(nullptr, 0);
		return -1;
	}
	const object_t& o = objects[index];
	msg.InitRead(o.data.empty() ? nullptr : o.data.data(), (int)o.data.size());
	return o.id;
}

void kuSnapShot::SetObjectState(int id, const void* data, int length) {
	const byte* bytes = static_cast<const byte*>(data);
	// Copied before the list changes, so data may point into this snapshot's own states; a zero or
	// negative length stores an empty state.
	const std::vector<byte> state(bytes, bytes + (length > 0 ? length : 0));
	const int index = FindObjectIndexByID(id);
	if (index >= 0) {
		objects[index].data = state;
		return;
	}
	objects.push_back({id, state});
}
