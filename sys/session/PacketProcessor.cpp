/*
 * Turns payloads and queued reliable messages into datagrams for one peer, and that peer's
 * datagrams back into payloads and new reliable messages. Going out, ProcessOutgoing builds one
 * body in unsentBuffer, and GetSendFragment must drain it before another is accepted. Coming in,
 * ProcessIncoming checks the identifier and joins fragments, FinalizeRead applies an
 * acknowledgement, and ReadReliableBlock unpacks messages. The directions meet in the reliable
 * state: an accepted block sets queuedReliableAck for the next outgoing body, and a received
 * acknowledgement trims the send queue. Until trimmed, the queue is sent again from its first
 * message in later in-band bodies, which repairs losses without timers.
 */
#include "sys/session/PacketProcessor.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kulib/CVar.h"
#include "kulib/CmdSystem.h"
#include "sys/session/LZWCompressor.h"
#include "sys/session/SessionSettings.h"

kuCVar net_maxRate("net_maxRate", "50", CVAR_STATIC | CVAR_INTEGER, "max send rate in kilobytes per second");
kuCVar net_showReliableCompression("net_showReliableCompression", "0", CVAR_STATIC | CVAR_BOOL,
                                   "Show reliable compression ratio.", kuCmdSystem::ArgCompletion_Boolean);
kuCVar net_verifyReliableQueue("net_verifyReliableQueue", "2", CVAR_STATIC | CVAR_INTEGER,
                               "0: warn only, 1: error, 2: fixup, 3: fixup and verbose, 4: force test");

namespace {

// The reliable block's coder: one per process, as the layer runs on the main thread only.
lzwCompressionData_t reliableLZWData;
// Shared by ProcessOutgoing and ReadReliableBlock of all connections. Both call Start for each
// block, so neither may run while the other is in the middle of one.
kuLZWCompressor reliableLZW(&reliableLZWData);

// Totals of net_showReliableCompression since start-up.
int64_t totalUncompressed = 0;
int64_t totalCompressed = 0;

// Packs the type into bits 0-1 and the value into bits 2-7: type 1 with value 5 gives 1 | 20 = 21,
// which readers split with & 3 and >> 2. Values above 63 lose their high bits.
uint8_t HeaderByte(int type, int value) {
	return static_cast<uint8_t>(type | ((value & 63) << 2));
}

void WriteHeader(kuBitMsg& msg, int type, int value) {
	msg.WriteByte(HeaderByte(type, value));
}

// Low byte first, the order in which ReadReliableBlock puts the first sequence together again.
void WriteLZWLong(kuLZWCompressor& lzw, uint32_t value) {
	for (int i = 0; i < 4; i++) {
		lzw.WriteByte(static_cast<uint8_t>(value >> (i * 8)));
	}
}

// Bytes of msg not yet read, at the next byte boundary.
int RemainingBytes(const kuBitMsg& msg) {
	return msg.GetSize() - msg.GetReadCount();
}

// Copies what is left of src into out, as far as out has room.
void CopyRest(kuBitMsg& src, kuBitMsg& out) {
	// A payload larger than out's room is cut to fit without a report, yet src is still consumed
	// to its end, so the caller finds nothing left over in it.
	int length = RemainingBytes(src);
	int room = out.GetRemainingWriteBits() / 8;
	if (length > room) {
		length = room;
	}
	if (length > 0) {
		out.WriteData(src.GetReadData() + src.GetReadCount(), length);
	}
	src.ReadData(nullptr, RemainingBytes(src));
}

}  // namespace

kuPacketProcessor::kuPacketProcessor() {
	Reset();
}

// Only counts, sequences and rates are cleared. The byte buffers keep old contents, which is
// harmless because the lengths decide what is valid.
void kuPacketProcessor::Reset() {
	fragmentAccumulator = 0;
	fragmentSequence = 0;
	droppedFragments = 0;
	fragmentedSend = false;
	reliableCount = 0;
	memset(reliableMsgs, 0, sizeof(reliableMsgs));
	reliableDataLen = 0;
	// Sending starts at 1 while the received mark starts at 0, so the very first message already
	// satisfies the "sequence > reliableSequenceRecv" test on the other side.
	reliableSequenceSend = 1;
	reliableSequenceRecv = 0;
	recvReliableCount = 0;
	memset(recvReliablePtrs, 0, sizeof(recvReliablePtrs));
	memset(recvReliableSizes, 0, sizeof(recvReliableSizes));
	queuedReliableAck = -1;
	unsentMsg.InitWrite(unsentBuffer, MAX_MSG_SIZE);
	lastGetFragmentTime = 0;
	outgoingRateTime = 0;
	outgoingRateBytes = 0.0f;
	incomingRateTime = 0;
	incomingRateBytes = 0.0f;
	outgoingBytes = 0;
	incomingBytes = 0;
	outgoingBytesPerSec = 0;
	lastOutgoingSampleTime = 0;
	outgoingBytesAtSample = 0;
	incomingBytesPerSec = 0;
	lastIncomingSampleTime = 0;
	incomingBytesAtSample = 0;
	fragmentsSent = 0;
	fragmentSendSequence = 0;
	droppedPackets = 0;
}

// Prints, counts the datagram and returns RETURN_TYPE_NONE, so a parser can reject its input with
// a single return statement. Text beyond 1023 characters is cut by vsnprintf.
int kuPacketProcessor::Drop(const char* fmt, ...) {
	char text[1024];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	kuLib::Printf("%s", text);
	droppedPackets++;
	return RETURN_TYPE_NONE;
}

/*
===============================================================================
    Reliable queue
===============================================================================
*/

bool kuPacketProcessor::QueueReliableMessage(uint8_t type, const uint8_t* data, int size) {
	// The extra 1 is the type byte stored in front of the data. The count stops at 63 although the
	// array has 64 entries, because the in-band header has six bits for it.
	if (size < 0 || reliableCount >= MAX_QUEUED_RELIABLES || reliableDataLen + size + 1 > MAX_RELIABLE_DATA) {
		return false;
	}
	reliableMsg_t& m = reliableMsgs[reliableCount++];
	m.sequence = reliableSequenceSend++;
	m.dataLen = size + 1;
	// Messages lie back to back in reliableData in queue order. FinalizeRead relies on this when
	// it drops acknowledged ones from the front with a single move.
	m.dataOffset = reliableDataLen;
	reliableData[reliableDataLen++] = type;
	if (data != nullptr && size > 0) {
		memcpy(reliableData + reliableDataLen, data, size);
	}
	reliableDataLen += size;
	return true;
}

void kuPacketProcessor::QueueReliableAck(int sequence) {
	// An equal sequence is let through so that the same acknowledgement can be sent again; an
	// older one must not move the mark back.
	if (sequence >= reliableSequenceRecv) {
		reliableSequenceRecv = sequence;
		queuedReliableAck = sequence;
	}
}

void kuPacketProcessor::VerifyEmptyReliableQueue(uint8_t keepBelowType, uint8_t replaceType) {
	int mode = net_verifyReliableQueue.GetInteger();
	// Mode 4 fills the queue with one message of a type that is dropped below and one that already
	// has the replacement type, then runs the fixup on them.
	if (mode == 4) {
		kuLib::Printf("pushing a fake game reliable\n");
		const char garbage[] = "garbage";
		QueueReliableMessage(static_cast<uint8_t>(keepBelowType + 4), reinterpret_cast<const uint8_t*>(garbage),
		                     sizeof(garbage));
		QueueReliableMessage(replaceType, nullptr, 0);
	}
	if (reliableCount == 0) {
		return;
	}
	if (mode == 1) {
		kuLib::Error("reliable queue is not empty: %d messages", reliableCount);
	}
	kuLib::Warning("reliable queue is not empty: %d messages", reliableCount);
	if (mode < 2) {
		return;
	}
	if (mode > 2) {
		kuLib::Printf("rollback send sequence from %d to %d\n", reliableSequenceSend, reliableMsgs[0].sequence);
	}
	// Rebuilt in place: each kept message moves down or stays, a replaced one shrinks.
	int newLen = 0;
	// Entries are replaced and not removed because the wire carries only the first sequence and
	// the receiver counts up from it; a removed entry would renumber those after it. With lengths
	// 10, 20 and 5 and the middle one replaced, the offsets become 0, 10 and 11 and the total is
	// 16.
	for (int i = 0; i < reliableCount; i++) {
		reliableMsg_t& m = reliableMsgs[i];
		uint8_t type = reliableData[m.dataOffset];
		if (type < keepBelowType) {
			if (mode > 2) {
				kuLib::Printf("keeping %d\n", type);
			}
			// Source and target can overlap, hence memmove. newLen never passes m.dataOffset, so
			// messages not yet visited are still intact.
			memmove(reliableData + newLen, reliableData + m.dataOffset, m.dataLen);
		} else {
			if (mode > 2) {
				kuLib::Printf("dropping %d\n", type);
			}
			reliableData[newLen] = replaceType;
			m.dataLen = 1;
		}
		m.dataOffset = newLen;
		newLen += m.dataLen;
	}
	reliableDataLen = newLen;
}

/*
===============================================================================
    Sending
===============================================================================
*/

bool kuPacketProcessor::ProcessOutgoing(int time, const kuBitMsg& msg, bool oob, int userData) {
	(void)time;
	// A new body would overwrite unsentBuffer, so it is refused until GetSendFragment has handed
	// out all of the previous one.
	if (fragmentedSend) {
		kuLib::Warning("ProcessOutgoing: fragmentedSend == true!");
		return false;
	}
	if (NumQueuedBytes() > 0) {
		kuLib::Warning("ProcessOutgoing: unsentMsg.GetRemainingData() > 0!");
		return false;
	}
	unsentMsg.InitWrite(unsentBuffer, MAX_MSG_SIZE);

	// The acknowledgement takes 5 bytes ahead of the real header and travels with either kind of
	// body. It is cleared once written, so it goes out once unless it is queued again.
	if (queuedReliableAck >= 0) {
		WriteHeader(unsentMsg, PACKET_TYPE_RELIABLE_ACK, 0);
		unsentMsg.WriteLong(queuedReliableAck);
		queuedReliableAck = -1;
	}

	const int payloadSize = msg.GetSize();
	if (oob) {
		// The limit leaves room for the header byte: 1191 + 1 = 1192 still goes out whole, so an
		// out-of-band body is never fragmented. With an acknowledgement in front the payload can
		// be at most 1186 bytes.
		if (unsentMsg.GetSize() + payloadSize > MAX_OOB_SIZE) {
			kuLib::Printf("Out-of-band packet too large %i\n", unsentMsg.GetSize());
			unsentMsg.InitWrite(unsentBuffer, MAX_MSG_SIZE);
			return false;
		}
		WriteHeader(unsentMsg, PACKET_TYPE_OOB, userData);
		if (payloadSize > 0) {
			unsentMsg.WriteData(msg.GetReadData(), payloadSize);
		}
		return true;
	}

	// The position is kept because the count in this byte may have to be lowered once it is known
	// how many messages fit.
	const int headerAt = unsentMsg.GetSize();
	WriteHeader(unsentMsg, PACKET_TYPE_INBAND, reliableCount);
	if (reliableCount > 0) {
		unsentMsg.WriteByteAlign();
		// Two bytes are held back for the compressed size, which is known only after End; the
		// stream is then written straight into unsentBuffer behind them.
		byte* sizeBytes = unsentMsg.GetByteSpace(2);
		int used = unsentMsg.GetSize();
		// messages that do not compress may not all fit in one body: the first ones that do go now, the
		// rest stay queued for the packets after their acknowledgement
		int count = reliableCount;
		int uncompressed = 0;
		int compressed = -1;
		// Each pass compresses the first count messages from scratch, since an overflowed stream
		// cannot be shortened. If 40 were tried and 25 went in whole before the overflow, the next
		// pass tries 25.
		while (count > 0) {
			reliableLZW.Start(unsentBuffer + used, MAX_MSG_SIZE - used, false);
			uncompressed = 4;
			WriteLZWLong(reliableLZW, static_cast<uint32_t>(reliableMsgs[0].sequence));
			int whole = 0;
			for (int i = 0; i < count && !reliableLZW.IsOverflowed(); i++) {
				const reliableMsg_t& m = reliableMsgs[i];
				reliableLZW.WriteByte(static_cast<uint8_t>(m.dataLen & 0xff));
				reliableLZW.WriteByte(static_cast<uint8_t>(m.dataLen >> 8));
				for (int j = 0; j < m.dataLen && !reliableLZW.IsOverflowed(); j++) {
					reliableLZW.WriteByte(reliableData[m.dataOffset + j]);
				}
				uncompressed += 2 + m.dataLen;
				whole += reliableLZW.IsOverflowed() ? 0 : 1;
			}
			compressed = reliableLZW.End();
			if (!reliableLZW.IsOverflowed() && compressed >= 0) {
				break;
			}
			// When all messages went in but End itself overflowed, whole equals count. Taking one
			// off then makes sure the loop comes to an end.
			count = whole < count ? whole : count - 1;
		}
		if (count == 0) {
			unsentMsg.InitWrite(unsentBuffer, MAX_MSG_SIZE);
			kuLib::Error("reliable msg compressor overflow.");
		}
		if (count < reliableCount) {
			unsentBuffer[headerAt] = HeaderByte(PACKET_TYPE_INBAND, count);
		}
		// Low byte first, to be read back with ReadShort. The size cannot exceed MAX_MSG_SIZE
		// (8000), so it stays positive as a signed 16-bit number.
		sizeBytes[0] = static_cast<byte>(compressed & 0xff);
		sizeBytes[1] = static_cast<byte>((compressed >> 8) & 0xff);
		// The compressor wrote behind the message's back. Claiming the same bytes here moves the
		// write position past them, so the payload lands after the stream and GetSize counts it.
		unsentMsg.GetByteSpace(compressed);
		if (net_showReliableCompression.GetBool()) {
			totalUncompressed += uncompressed;
			totalCompressed += compressed;
			kuLib::Printf(
			    "Uncompressed: %i, Compressed: %i, TotalUncompressed: %i, TotalCompressed: %i, (%2.2f / %2.2f )\n",
			    uncompressed, compressed, static_cast<int>(totalUncompressed), static_cast<int>(totalCompressed),
			    static_cast<float>(compressed) / uncompressed,
			    static_cast<float>(totalCompressed) / static_cast<float>(totalUncompressed));
		}
	}

	// The body is given up but the reliable messages are not: they leave the queue only on an
	// acknowledgement or Reset, so the next in-band body carries them again.
	if (payloadSize > unsentMsg.GetRemainingWriteBits() / 8) {
		kuLib::Warning("ProcessOutgoing: payload of %i bytes does not fit after the reliable messages", payloadSize);
		unsentMsg.InitWrite(unsentBuffer, MAX_MSG_SIZE);
		return false;
	}
	if (payloadSize > 0) {
		unsentMsg.WriteData(msg.GetReadData(), payloadSize);
	}
	if (unsentMsg.GetSize() > MAX_PACKET_SIZE) {
		fragmentedSend = true;
	}
	return true;
}

bool kuPacketProcessor::GetSendFragment(int time, uint16_t sessionID, kuBitMsg& out) {
	lastGetFragmentTime = time;
	int remaining = NumQueuedBytes();
	if (remaining <= 0) {
		return false;
	}
	// The largest datagram made here is a fragment: 2 bytes of identifier, 1 of header, 4 of
	// sequence and 1192 of body, 1199 in all.
	if (kuNever(out.GetMaxSize() < MAX_FINAL_PACKET_SIZE)) {
		return false;
	}
	out.InitWrite(out.GetWriteData(), out.GetMaxSize());
	out.WriteUShort(sessionID);

	const byte* readPos = unsentMsg.GetReadData() + unsentMsg.GetReadCount();
	if (!fragmentedSend) {
		out.WriteData(readPos, remaining);
		unsentMsg.ReadData(nullptr, remaining);
	} else {
		// A body of 3000 bytes leaves as 1192 (start), 1192 (middle) and 616 (end). Only bodies
		// over 1192 bytes get here, so there are at least two pieces and the first is never also
		// the last.
		int length = remaining < MAX_PACKET_SIZE ? remaining : MAX_PACKET_SIZE;
		int kind = FRAGMENT_MIDDLE;
		if (unsentMsg.GetReadCount() == 0) {
			kind = FRAGMENT_START;
		} else if (remaining - length == 0) {
			kind = FRAGMENT_END;
		}
		WriteHeader(out, PACKET_TYPE_FRAGMENTED, kind);
		out.WriteLong(fragmentSendSequence);
		out.WriteData(readPos, length);
		unsentMsg.ReadData(nullptr, length);
		// The number runs on across bodies and is not restarted, which lets the receiver notice a
		// gap between any two fragments.
		fragmentSendSequence++;
		fragmentsSent++;
		// Cleared with the last piece; ProcessOutgoing refuses new bodies until then.
		fragmentedSend = NumQueuedBytes() > 0;
	}
	UpdateOutgoingRate(time, out.GetSize());
	return true;
}

bool kuPacketProcessor::ProcessConnectionlessOutgoing(kuBitMsg& msg, kuBitMsg& out, int lobbyType, int userData) {
	const int payloadSize = msg.GetSize();
	// The 3 bytes are the 16-bit identifier and the header. Unlike GetSendFragment, this appends
	// to out without starting it afresh, so room is measured from its current write position.
	if (payloadSize + 3 > out.GetRemainingWriteBits() / 8) {
		kuLib::Warning("ProcessConnectionlessOutgoing: payload of %i bytes does not fit", payloadSize);
		return false;
	}
	out.WriteUShort(lobbyType + 1);
	WriteHeader(out, PACKET_TYPE_OOB, userData);
	if (payloadSize > 0) {
		out.WriteData(msg.GetReadData(), payloadSize);
	}
	return true;
}

/*
===============================================================================
    Receiving
===============================================================================
*/

int kuPacketProcessor::GetSessionID(kuBitMsg& msg) {
	int c, b;
	msg.SaveReadState(c, b);
	int id = RemainingBytes(msg) >= 2 ? msg.ReadUShort() : -1;
	msg.RestoreReadState(c, b);
	return id;
}

bool kuPacketProcessor::ProcessConnectionlessIncoming(kuBitMsg& msg, kuBitMsg& out, int& userData) {
	// A refused message has been read in part and userData is left as it was, so the caller must
	// use neither after false.
	if (RemainingBytes(msg) < 3) {
		kuLib::Printf("ProcessConnectionlessIncoming: packet of %i bytes is too short\n", RemainingBytes(msg));
		return false;
	}
	int id = msg.ReadUShort();
	if (id < 1 || id > 3) {
		kuLib::Printf("ProcessConnectionlessIncoming: Invalid session ID - %d\n", id);
		return false;
	}
	int header = msg.ReadByte();
	if ((header & 3) != PACKET_TYPE_OOB) {
		kuLib::Printf("ProcessConnectionlessIncoming: header.Type() != PACKET_TYPE_OOB\n");
		return false;
	}
	userData = header >> 2;
	CopyRest(msg, out);
	return true;
}

int kuPacketProcessor::ProcessIncoming(int time, uint16_t sessionID, kuBitMsg& msg, kuBitMsg& out, int& userData,
                                       int peerNum) {
	// Counted before any check, so dropped datagrams are part of the incoming rate too.
	UpdateIncomingRate(time, msg.GetSize());
	if (RemainingBytes(msg) < 3) {
		return Drop("ProcessIncoming: packet of %i bytes is too short\n", RemainingBytes(msg));
	}
	int id = msg.ReadUShort();
	// 1 to 3 are taken by connectionless datagrams and must not pass as a connection's identifier.
	if (id >= 1 && id <= 3) {
		return Drop("Expected non connectionless ID, but got a connectionless one\n");
	}
	if (id != sessionID) {
		return Drop("Expected session id: %8x but got %8x instead\n", sessionID, id);
	}

	int c, b;
	msg.SaveReadState(c, b);
	int header = msg.ReadByte();
	if ((header & 3) != PACKET_TYPE_FRAGMENTED) {
		// The header was only peeked at; FinalizeRead expects to read it itself, just as it does
		// from a reassembled body.
		msg.RestoreReadState(c, b);
		return FinalizeRead(msg, out, userData);
	}

	int kind = header >> 2;
	if (RemainingBytes(msg) < 4) {
		return Drop("ProcessIncoming: Invalid packet.\n");
	}
	int sequence = msg.ReadLong();
	if (kind != FRAGMENT_START) {
		// The test for -1 is needed by itself: after a loss, a stray fragment numbered 0 would
		// otherwise match -1 + 1. Once the sequence is lost, middle and end fragments are ignored
		// until a start fragment arrives, which is accepted under any number. The 64-bit sum
		// avoids overflow at the largest int.
		if (fragmentSequence == -1 || static_cast<int64_t>(sequence) != static_cast<int64_t>(fragmentSequence) + 1) {
			droppedFragments++;
			kuLib::Printf("Dropped Fragments - PeerNum: %i FragmentSeq: %i, ReadSeq: %i, Total: %i\n", peerNum,
			              fragmentSequence, sequence, droppedFragments);
			fragmentSequence = -1;
			return RETURN_TYPE_NONE;
		}
	} else {
		fragmentAccumulator = 0;
	}
	if (kind > FRAGMENT_END) {
		return Drop("ProcessIncoming: Invalid packet.\n");
	}

	int length = RemainingBytes(msg);
	if (fragmentAccumulator + length > MAX_MSG_SIZE - 1) {
		// A peer must not be able to end the game: this body is lost, its reliables come again.
		droppedFragments++;
		fragmentAccumulator = 0;
		fragmentSequence = -1;
		return Drop("ProcessIncoming: Fragmented msg buffer overflow.\n");
	}
	fragmentSequence = sequence;
	msg.ReadData(fragmentBuffer + fragmentAccumulator, length);
	fragmentAccumulator += length;
	if (kind != FRAGMENT_END) {
		return RETURN_TYPE_NONE;
	}

	kuBitMsg body;
	body.InitRead(fragmentBuffer, fragmentAccumulator);
	// Cleared before parsing so that every outcome leaves the accumulator empty. The bytes stay in
	// fragmentBuffer, which body reads in place.
	fragmentAccumulator = 0;
	return FinalizeRead(body, out, userData);
}

int kuPacketProcessor::FinalizeRead(kuBitMsg& body, kuBitMsg& out, int& userData) {
	userData = 0;
	if (RemainingBytes(body) < 1) {
		return Drop("ProcessIncoming: empty packet body.\n");
	}
	int header = body.ReadByte();
	int type = header & 3;
	if (type == PACKET_TYPE_FRAGMENTED) {
		return Drop("Received invalid fragmented packet.\n");
	}
	if (type == PACKET_TYPE_RELIABLE_ACK) {
		// 4 bytes of sequence and at least the header byte that must follow it.
		if (RemainingBytes(body) < 5) {
			return Drop("ProcessIncoming: acknowledgement cut short.\n");
		}
		int64_t acked = body.ReadLong();
		int removed = 0;
		// An acknowledgement covers everything up to its number. With 5, 6 and 7 queued, 6 removes
		// two; the offset of 7 is then the number of bytes to drop, and the offsets that remain
		// are lowered by as much. This holds even if the rest of the body is refused.
		while (removed < reliableCount && reliableMsgs[removed].sequence <= acked) {
			removed++;
		}
		if (removed > 0) {
			int dropBytes = removed == reliableCount ? reliableDataLen : reliableMsgs[removed].dataOffset;
			memmove(reliableData, reliableData + dropBytes, reliableDataLen - dropBytes);
			reliableDataLen -= dropBytes;
			reliableCount -= removed;
			memmove(reliableMsgs, reliableMsgs + removed, reliableCount * sizeof(reliableMsg_t));
			for (int i = 0; i < reliableCount; i++) {
				reliableMsgs[i].dataOffset -= dropBytes;
			}
		}
		header = body.ReadByte();
		type = header & 3;
		// One acknowledgement per body: a second one in a row is refused here.
		if (type != PACKET_TYPE_INBAND && type != PACKET_TYPE_OOB) {
			return Drop("In-band packet expected, received type %i instead.\n", type);
		}
	}
	if (type == PACKET_TYPE_OOB) {
		userData = header >> 2;
	} else {
		// Only an in-band body clears the received list; an out-of-band one leaves the previous
		// messages readable.
		recvReliableCount = 0;
		int count = header >> 2;
		if (count > 0 && ReadReliableBlock(body, count) == RETURN_TYPE_NONE) {
			// The block may have failed after some messages were stored, and those must not be
			// seen as received.
			recvReliableCount = 0;
			return RETURN_TYPE_NONE;
		}
	}
	CopyRest(body, out);
	return type == PACKET_TYPE_OOB ? RETURN_TYPE_OOB : RETURN_TYPE_INBAND;
}

// The reliable block of an in-band body: a signed 16-bit size N and N bytes
// of LZW stream holding the first sequence and count length-prefixed messages.
int kuPacketProcessor::ReadReliableBlock(kuBitMsg& body, int count) {
	body.ReadByteAlign();
	if (RemainingBytes(body) < 2) {
		return Drop("ProcessIncoming: reliable block cut short.\n");
	}
	int size = body.ReadShort();
	// Sizes with the top bit set read as negative and fail the first test; the second keeps the
	// stream inside the body.
	if (size < 1 || size > RemainingBytes(body)) {
		return Drop("ProcessIncoming: reliable block of %i bytes in %i.\n", size, RemainingBytes(body));
	}
	const uint8_t* start = body.GetReadData() + body.GetReadCount();
	reliableLZW.Start(const_cast<uint8_t*>(start), size, false);  // reading only

	uint32_t first = 0;
	for (int i = 0; i < 4; i++) {
		first |= static_cast<uint32_t>(reliableLZW.ReadByte() & 0xff) << (i * 8);
	}
	int used = 0;
	int blockBytes = 4;
	for (int i = 0; i < count && !reliableLZW.IsOverflowed(); i++) {
		int low = reliableLZW.ReadByte();
		int high = reliableLZW.ReadByte();
		if (reliableLZW.IsOverflowed()) {
			break;
		}
		int length = low | (high << 8);
		int64_t sequence = static_cast<int64_t>(static_cast<int32_t>(first)) + i;
		if (length < 1) {
			return Drop("ProcessIncoming: empty reliable message.\n");
		}
		// No sender queues more than this, so a longer block is noise (and costly to skip).
		blockBytes += 2 + length;
		// The length is a 16-bit number from the peer and the stream is compressed, so a small
		// datagram could ask for a lot of work. The total is capped at 4 + 63 * 2 + 7999 = 8129
		// bytes.
		if (length > MAX_RELIABLE_DATA || blockBytes > 4 + MAX_QUEUED_RELIABLES * 2 + MAX_RELIABLE_DATA) {
			return Drop("Reliable msg size overflow.\n");
		}
		// Peers repeat whatever is not yet acknowledged. With 11 received and a block of 10 to 13,
		// messages 10 and 11 are read only to move the stream along, while 12 and 13 are stored.
		if (sequence > reliableSequenceRecv) {
			if (used + length > MAX_MSG_SIZE) {
				return Drop("Reliable msg size overflow.\n");
			}
			if (recvReliableCount >= MAX_RELIABLE_QUEUE) {
				return Drop("Reliable msg count overflow.\n");
			}
			uint8_t* dest = recvReliableData + used;
			for (int j = 0; j < length; j++) {
				dest[j] = static_cast<uint8_t>(reliableLZW.ReadByte());
			}
			// Points into recvReliableData, so it is valid only until the next in-band body is
			// parsed.
			recvReliablePtrs[recvReliableCount] = dest;
			recvReliableSizes[recvReliableCount] = length;
			recvReliableCount++;
			used += length;
		} else {
			if (net_verboseReliable.GetBool()) {
				kuLib::Printf("Ignoring reliable msg %i because %i was already acked\n", static_cast<int>(sequence),
				              reliableSequenceRecv);
			}
			for (int j = 0; j < length && !reliableLZW.IsOverflowed(); j++) {
				reliableLZW.ReadByte();
			}
		}
	}
	// One damaged message refuses the block as a whole. reliableSequenceRecv has not moved yet, so
	// the messages are still new when the peer repeats them.
	if (reliableLZW.IsOverflowed()) {
		return Drop("lzwCompressor.IsOverflowed() == true.\n");
	}
	// The coder read from the buffer directly, so the body's own position is moved by hand to the
	// start of the payload.
	body.ReadData(nullptr, size);
	int64_t last = static_cast<int64_t>(static_cast<int32_t>(first)) + count - 1;
	// Equality counts as well: a block holding nothing new suggests that our acknowledgement got
	// lost, so it is queued again.
	if (last >= reliableSequenceRecv && last <= INT32_MAX) {
		reliableSequenceRecv = static_cast<int>(last);
		queuedReliableAck = reliableSequenceRecv;
	}
	return RETURN_TYPE_INBAND;
}

/*
===============================================================================
    Rates
===============================================================================
*/

namespace {

// Keeps two measures of one direction. The bucket loses a share equal to the elapsed part of a
// second: 2000 bytes are 1500 after 250 ms and 0 after a second or more. perSec is a plain average
// over windows longer than 250 ms: 5000 bytes in 500 ms give 10000.
void UpdateRate(int time, int size, int& total, int& bucketTime, float& bucket, int& perSec, int& sampleTime,
                int& totalAtSample) {
	total = static_cast<int>(static_cast<uint32_t>(total) + static_cast<uint32_t>(size));
	if (time > bucketTime) {
		bucket -= static_cast<float>(static_cast<int64_t>(time) - bucketTime) * bucket / 1000.0f;
		if (bucket < 0.0f) {
			bucket = 0.0f;
		}
	}
	bucketTime = time;
	bucket += static_cast<float>(size);
	int64_t elapsed = static_cast<int64_t>(time) - sampleTime;
	if (elapsed > 250) {
		perSec = static_cast<int>((static_cast<int64_t>(total) - totalAtSample) * 1000 / elapsed);
		sampleTime = time;
		totalAtSample = total;
	}
}

}  // namespace

void kuPacketProcessor::UpdateOutgoingRate(int time, int size) {
	UpdateRate(time, size, outgoingBytes, outgoingRateTime, outgoingRateBytes, outgoingBytesPerSec,
	           lastOutgoingSampleTime, outgoingBytesAtSample);
}

void kuPacketProcessor::UpdateIncomingRate(int time, int size) {
	UpdateRate(time, size, incomingBytes, incomingRateTime, incomingRateBytes, incomingBytesPerSec,
	           lastIncomingSampleTime, incomingBytesAtSample);
}

// A limit of 0 means none; the default 50 allows a bucket of 51200 bytes. Nothing in the send path
// enforces this, so the caller has to ask. The bucket ages only in UpdateOutgoingRate, so the
// answer dates from the last such call.
bool kuPacketProcessor::CanSendMoreData() const {
	int maxRate = net_maxRate.GetInteger();
	return maxRate == 0 || outgoingRateBytes <= static_cast<float>(maxRate) * 1024.0f;
}
