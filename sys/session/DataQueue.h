#ifndef SYS_SESSION_DATAQUEUE_H
#define SYS_SESSION_DATAQUEUE_H

// kuDataQueue<maxItems, maxBuffer>: a queue of byte strings, each with a
// sequence number, in one store held by value. Append refuses (false) when
// maxItems are queued or when the store would pass maxBuffer - 1 bytes.
// Nothing allocates. One thread at a time.

#include <cstdint>
#include <cstring>

template <int maxItems, int maxBuffer>
class kuDataQueue {
public:
	int Num() const { return count; }
	int ItemSequence(int i) const { return items[i].sequence; }
	int ItemLength(int i) const { return items[i].dataLen; }
	const uint8_t* ItemData(int i) const { return data + items[i].dataOffset; }
	int DataLength() const { return dataLength; }

	bool Append(int sequence, const uint8_t* bytes, int length) {
		if (count >= maxItems || length < 0 || dataLength + length >= maxBuffer) {
			return false;
		}
		item_t& item = items[count++];
		item.sequence = sequence;
		item.dataLen = length;
		item.dataOffset = dataLength;
		memcpy(data + dataLength, bytes, length);
		dataLength += length;
		return true;
	}

	// Drops every item from the front whose sequence is below the given one.
	void RemoveOlderThan(int sequence) {
		int drop = 0;
		while (drop < count && items[drop].sequence < sequence) {
			drop++;
		}
		RemoveFront(drop);
	}

	// Drops the first n items.
	void RemoveFront(int n) {
		if (n <= 0) {
			return;
		}
		if (n >= count) {
			Clear();
			return;
		}
		const int offset = items[n].dataOffset;
		memmove(data, data + offset, dataLength - offset);
		dataLength -= offset;
		for (int i = n; i < count; i++) {
			items[i - n] = items[i];
			items[i - n].dataOffset -= offset;
		}
		count -= n;
	}

	// Empties the queue and zeroes the store.
	void Clear() {
		count = 0;
		dataLength = 0;
		memset(items, 0, sizeof(items));
		memset(data, 0, sizeof(data));
	}

private:
	struct item_t {
		int sequence;
		int dataLen;
		int dataOffset;
	};
	int count = 0;
	item_t items[maxItems] = {};
	int dataLength = 0;
	uint8_t data[maxBuffer] = {};
};

#endif
