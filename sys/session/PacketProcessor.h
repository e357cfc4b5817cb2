#ifndef SYS_SESSION_PACKETPROCESSOR_H
#define SYS_SESSION_PACKETPROCESSOR_H

// kuPacketProcessor: the packet layer of one connection. A datagram is a
// 16-bit session identifier and either a packet body or a fragment of one.
// A body is an optional acknowledgement, a header byte (type in bits 0-1, a
// 6-bit value above) and, in-band, every reliable message not yet
// acknowledged (LZW-compressed) before the caller's payload. Bodies over 1192
// bytes go out as numbered fragments and are put back together on arrival.
// Connectionless datagrams carry the lobby type + 1 (1..3) in place of a
// session identifier.
//
// Every datagram is outside input: each field is bounded before use and a
// bad one is dropped with a print and counted. All buffers are inside the
// object; nothing is allocated per packet. Main thread only.

#include <cstdint>

#include "kulib/BitMsg.h"

class kuPacketProcessor {
public:
	static const int MAX_MSG_SIZE = 8000;           // a body, a reassembly, the reliable stores
	static const int MAX_PACKET_SIZE = 1192;        // a body that goes out whole; a fragment's piece
	static const int MAX_FINAL_PACKET_SIZE = 1200;  // the largest datagram
	static const int MAX_OOB_SIZE = 1191;           // before the out-of-band header
	static const int MAX_RELIABLE_QUEUE = 64;
	static const int MAX_QUEUED_RELIABLES = 63;  // what a 6-bit count carries
	static const int MAX_RELIABLE_DATA = 7999;

	enum packetType_t {
		PACKET_TYPE_INBAND = 0,
		PACKET_TYPE_OOB = 1,
		PACKET_TYPE_RELIABLE_ACK = 2,
		PACKET_TYPE_FRAGMENTED = 3
	};
	enum fragmentKind_t { FRAGMENT_START = 0, FRAGMENT_MIDDLE = 1, FRAGMENT_END = 2 };
	enum returnType_t { RETURN_TYPE_NONE = 0, RETURN_TYPE_OOB = 1, RETURN_TYPE_INBAND = 2 };

	kuPacketProcessor();
	void Reset();

	// Appends a reliable message (type byte then size bytes of data, none for
	// null); false, changing nothing, when the queue or its store is full.
	bool QueueReliableMessage(uint8_t type, const uint8_t* data, int size);
	void QueueReliableAck(int sequence);

	// Builds the next body from msg's bytes; false when the last one has not
	// gone out yet or it cannot be built. Then GetSendFragment until false.
	bool ProcessOutgoing(int time, const kuBitMsg& msg, bool oob, int userData);
	// Writes the next datagram (out must hold MAX_FINAL_PACKET_SIZE bytes); false when nothing is left.
	bool GetSendFragment(int time, uint16_t sessionID, kuBitMsg& out);
	// Consumes one datagram of the connection. For OOB and INBAND the payload
	// is in out and userData holds the header's value (0 in-band); after INBAND
	// the recvReliable* fields hold the reliable messages that are new.
	int ProcessIncoming(int time, uint16_t sessionID, kuBitMsg& msg, kuBitMsg& out, int& userData, int peerNum);

	static bool ProcessConnectionlessOutgoing(kuBitMsg& msg, kuBitMsg& out, int lobbyType, int userData);
	static bool ProcessConnectionlessIncoming(kuBitMsg& msg, kuBitMsg& out, int& userData);
	// The first 16 bits, read without moving the read position; -1 for a shorter message.
	static int GetSessionID(kuBitMsg& msg);

	bool CanSendMoreData() const;
	void UpdateOutgoingRate(int time, int size);
	void UpdateIncomingRate(int time, int size);

	// At a match's end: messages of a type below keepBelowType stay, the rest
	// become one-byte replaceType messages under their sequence numbers.
	void VerifyEmptyReliableQueue(uint8_t keepBelowType, uint8_t replaceType);

	// Bytes of the current body not yet handed to GetSendFragment.
	int NumQueuedBytes() const { return unsentMsg.GetRemainingReadBits() / 8; }
	int GetReliableDataSize() const { return reliableDataLen; }
	int GetNumReliables() const { return reliableCount; }
	int GetNumRecvReliables() const { return recvReliableCount; }
	const uint8_t* GetRecvReliable(int i) const { return recvReliablePtrs[i]; }
	int GetRecvReliableSize(int i) const { return recvReliableSizes[i]; }

	struct reliableMsg_t {
		int sequence;
		int dataLen;     // type byte + payload
		int dataOffset;  // into reliableData
	};

	uint8_t fragmentBuffer[MAX_MSG_SIZE];
	int fragmentAccumulator;
	int fragmentSequence;  // last fragment accepted; -1 after a loss
	int droppedFragments;
	bool fragmentedSend;

	int reliableCount;
	reliableMsg_t reliableMsgs[MAX_RELIABLE_QUEUE];
	int reliableDataLen;
	uint8_t reliableData[MAX_MSG_SIZE];
	int reliableSequenceSend;
	int reliableSequenceRecv;

	int recvReliableCount;
	uint8_t recvReliableData[MAX_MSG_SIZE];
	const uint8_t* recvReliablePtrs[MAX_RELIABLE_QUEUE];
	int recvReliableSizes[MAX_RELIABLE_QUEUE];

	int queuedReliableAck;  // -1 none

	uint8_t unsentBuffer[MAX_MSG_SIZE];
	kuBitMsg unsentMsg;

	int lastGetFragmentTime;
	int outgoingRateTime;
	float outgoingRateBytes;
	int incomingRateTime;
	float incomingRateBytes;
	int outgoingBytes;
	int incomingBytes;
	int outgoingBytesPerSec;
	int lastOutgoingSampleTime;
	int outgoingBytesAtSample;
	int incomingBytesPerSec;
	int lastIncomingSampleTime;
	int incomingBytesAtSample;
	int fragmentsSent;

	// Numbers the fragments sent, apart from those followed on arrival, so
	// that sending and receiving fragmented bodies at once do not upset each other.
	int fragmentSendSequence;
	// Datagrams dropped as malformed or unexpected.
	int droppedPackets;

private:
	int FinalizeRead(kuBitMsg& body, kuBitMsg& out, int& userData);
	int ReadReliableBlock(kuBitMsg& body, int count);
	int Drop(const char* fmt, ...) KU_PRINTF(2, 3);
};

#endif
