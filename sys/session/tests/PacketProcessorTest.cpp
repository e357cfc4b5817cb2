/*
 * Exercises a packet processor from outside, by comparing its datagrams byte for byte, and from
 * inside, by reading its counters and queues. Send turns a body into datagrams and Receive feeds
 * one of them to a processor, so a test creates loss, repetition or interleaving by choosing what
 * it passes on and when. An acknowledgement travels only when the side that owes it sends a body
 * of its own. One test instead runs two processors against each other over a simulated line with
 * random faults. Console variables and testCommon are shared between tests, so the fixture sets
 * them before each one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "kulib/Common.h"
#include "sys/session/PacketProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestCommon.h"

namespace {

using Bytes = std::vector<uint8_t>;
using PP = kuPacketProcessor;

// Goes on the wire low byte first, so datagrams for this session begin 0x34 0x12.
const uint16_t SESSION = 0x1234;

class PacketProcessorTest : public ::testing::Test {
protected:
	// Tests change these variables, for instance net_maxRate to 1, and the values would otherwise
	// carry over into the next test. gtest constructs the fixture first, so a and b already exist
	// when this runs.
	void SetUp() override {
		testCommon.Clear();
		cvarSystem->SetCVarInteger("net_maxRate", 50);
		cvarSystem->SetCVarInteger("net_verifyReliableQueue", 2);
	}
	void TearDown() override {
		cvarSystem->SetCVarInteger("net_maxRate", 50);
		cvarSystem->SetCVarInteger("net_verifyReliableQueue", 2);
	}

	std::unique_ptr<PP> a = std::make_unique<PP>();
	std::unique_ptr<PP> b = std::make_unique<PP>();
};

// A payload message over bytes.
struct Payload {
	// The extra byte gives msg a real buffer even when the payload is empty. The bytes are in data
	// already, but writing them through msg is what makes its size cover them. msg works on the
	// storage of data, so data must not be resized or moved while msg is in use.
	explicit Payload(const Bytes& bytes) : data(bytes) {
		data.resize(bytes.size() + 1);
		msg.InitWrite(data.data(), static_cast<int>(data.size()));
		if (!bytes.empty()) {
			msg.WriteData(bytes.data(), static_cast<int>(bytes.size()));
		}
	}
	Bytes data;
	kuBitMsg msg;
};

// Every datagram of the next body.
std::vector<Bytes> Send(PP& pp, const Bytes& payload, bool oob = false, int userData = 0, uint16_t id = SESSION) {
	Payload p(payload);
	std::vector<Bytes> datagrams;
	// A refused body gives an empty list. Callers that index [0] rely on the body having been
	// accepted.
	if (!pp.ProcessOutgoing(0, p.msg, oob, userData)) {
		return datagrams;
	}
	uint8_t buffer[PP::MAX_FINAL_PACKET_SIZE];
	kuBitMsg out;
	out.InitWrite(buffer, sizeof(buffer));
	// Runs until no fragment is left, because a processor with fragments pending refuses its next
	// body. Each call starts the message over, so out needs no reset between datagrams.
	while (pp.GetSendFragment(0, id, out)) {
		datagrams.emplace_back(buffer, buffer + out.GetSize());
	}
	return datagrams;
}

struct Received {
	int result;
	int userData;
	Bytes payload;
	std::vector<Bytes> reliables;
};

// Feeds one datagram to the processor and copies out what it delivered. Reliables are read only
// after an in-band result, and each copy begins with the message's type byte. A body sent in
// fragments gives RETURN_TYPE_NONE until its last fragment arrives.
Received Receive(PP& pp, const Bytes& datagram, uint16_t id = SESSION) {
	kuBitMsg in;
	in.InitRead(datagram.data(), static_cast<int>(datagram.size()));
	uint8_t buffer[PP::MAX_MSG_SIZE];
	kuBitMsg out;
	out.InitWrite(buffer, sizeof(buffer));
	Received r;
	r.userData = -1;
	r.result = pp.ProcessIncoming(0, id, in, out, r.userData, 0);
	r.payload.assign(buffer, buffer + out.GetSize());
	if (r.result == PP::RETURN_TYPE_INBAND) {
		for (int i = 0; i < pp.GetNumRecvReliables(); i++) {
			r.reliables.emplace_back(pp.GetRecvReliable(i), pp.GetRecvReliable(i) + pp.GetRecvReliableSize(i));
		}
	}
	return r;
}

Bytes Text(const char* s) {
	return Bytes(s, s + strlen(s));
}

// The byte after the session id holds a kind in its low two bits and a value in the upper six.
// Kind 0 is in-band with the number of reliables, 1 is out-of-band with the user value, 2 is an
// acknowledgement and 3 is a fragment. User value 5 out-of-band therefore gives (5 << 2) | 1 =
// 0x15.
TEST_F(PacketProcessorTest, DatagramLayouts) {
	// out-of-band with user value 5
	EXPECT_EQ(Send(*a, Text("hi"), true, 5), (std::vector<Bytes>{{0x34, 0x12, 0x15, 'h', 'i'}}));

	// a queued acknowledgement comes first
	a->QueueReliableAck(7);
	// The acknowledgement waits for the next body, even an out-of-band one. It takes its own kind
	// byte 0x02 and four bytes, low byte first, and the normal header follows it.
	EXPECT_EQ(Send(*a, Text("hi"), true, 5),
	          (std::vector<Bytes>{{0x34, 0x12, 0x02, 0x07, 0x00, 0x00, 0x00, 0x15, 'h', 'i'}}));

	// in-band with one reliable: count 1, size 9, the LZW block, the payload
	ASSERT_TRUE(a->QueueReliableMessage(9, reinterpret_cast<const uint8_t*>("ab"), 2));
	EXPECT_EQ(Send(*a, Text("P")), (std::vector<Bytes>{{0x34, 0x12, 0x04, 0x09, 0x00, 0x01, 0x00, 0x04, 0x1c, 0x00,
	                                                    0x20, 0x41, 0x18, 0x31, 'P'}}));

	// two reliables from sequence 5 after an acknowledgement of 3, no payload
	b->reliableSequenceSend = 5;
	b->QueueReliableAck(3);
	ASSERT_TRUE(b->QueueReliableMessage(7, nullptr, 0));
	ASSERT_TRUE(b->QueueReliableMessage(8, reinterpret_cast<const uint8_t*>("z"), 1));
	// After the acknowledgement, 0x08 is 2 << 2 for two reliables, and 0x0c 0x00 says that twelve
	// coded bytes follow. With no payload the datagram ends where the block ends.
	EXPECT_EQ(Send(*b, {}, false, 0, 0x0204),
	          (std::vector<Bytes>{{0x04, 0x02, 0x02, 0x03, 0x00, 0x00, 0x00, 0x08, 0x0c, 0x00, 0x05,
	                               0x00, 0x04, 0x0c, 0x00, 0xe0, 0x80, 0x00, 0x00, 0x08, 0xf4, 0x00}}));

	// connectionless: lobby type + 1, then the out-of-band header
	Payload p(Text("x"));
	uint8_t buffer[16];
	kuBitMsg out;
	out.InitWrite(buffer, sizeof(buffer));
	ASSERT_TRUE(PP::ProcessConnectionlessOutgoing(p.msg, out, 1, 3));
	// Lobby type 1 is sent as session id 2, and user value 3 gives the header (3 << 2) | 1 = 0x0d.
	EXPECT_EQ(Bytes(buffer, buffer + out.GetSize()), (Bytes{0x02, 0x00, 0x0d, 'x'}));
}

TEST_F(PacketProcessorTest, FragmentsAtTheBodyLimit) {
	// A body of 1192 bytes (header + 1191) goes whole; one more byte makes two fragments.
	std::vector<Bytes> whole = Send(*a, Bytes(1191, 'w'));
	ASSERT_EQ(whole.size(), 1u);
	EXPECT_EQ(whole[0].size(), 2u + 1192u);

	// The body is now 1193 bytes with its header, so the fragments carry 1192 and 1. Each adds
	// seven bytes in front: two for the session id, one for the fragment kind and four for the
	// fragment number.
	std::vector<Bytes> split = Send(*a, Bytes(1192, 's'));
	ASSERT_EQ(split.size(), 2u);
	EXPECT_EQ(split[0].size(), 2u + 1 + 4 + 1192);
	EXPECT_EQ(split[0][2], 0x03 | (PP::FRAGMENT_START << 2));
	EXPECT_EQ(split[1].size(), 2u + 1 + 4 + 1);
	EXPECT_EQ(split[1][2], 0x03 | (PP::FRAGMENT_END << 2));
	EXPECT_EQ(split[1][3], split[0][3] + 1);  // consecutive fragment numbers

	EXPECT_EQ(Receive(*b, split[0]).result, PP::RETURN_TYPE_NONE);
	Received r = Receive(*b, split[1]);
	EXPECT_EQ(r.result, PP::RETURN_TYPE_INBAND);
	EXPECT_EQ(r.payload, Bytes(1192, 's'));
}

// Queueing comes before the counter starts, so only sending and receiving are measured. Send and
// Receive can't be used here because their vectors allocate. No acknowledgement goes back to a, so
// the reliables stay queued and later bodies carry them again.
TEST_F(PacketProcessorTest, NothingIsAllocatedPerPacket) {
	for (int i = 0; i < 20; i++) {
		a->QueueReliableMessage(static_cast<uint8_t>(i), reinterpret_cast<const uint8_t*>("reliable"), 8);
	}
	static uint8_t payload[3000];
	static uint8_t datagram[PP::MAX_FINAL_PACKET_SIZE];
	static uint8_t received[PP::MAX_MSG_SIZE];
	kuBitMsg msg, out, in, got;
	if (!kuAllocationCounter::Available()) {
		GTEST_SKIP() << "allocations are counted through the sanitizer";
	}
	kuAllocationCounter::Start();
	int results = 0;
	for (int round = 0; round < 3; round++) {
		msg.InitWrite(payload, sizeof(payload));
		// Reserves payload bytes without writing them, since their contents don't matter here.
		// Rounds 0 and 2 send 100 bytes, and round 1 sends 3000 to go through the fragment path.
		msg.GetByteSpace(round == 1 ? 3000 : 100);  // one body in fragments
		ASSERT_TRUE(a->ProcessOutgoing(0, msg, false, 0));
		out.InitWrite(datagram, sizeof(datagram));
		while (a->GetSendFragment(0, SESSION, out)) {
			in.InitRead(datagram, out.GetSize());
			got.InitWrite(received, sizeof(received));
			int userData = 0;
			results += b->ProcessIncoming(0, SESSION, in, got, userData, 0);
		}
	}
	const int allocations = kuAllocationCounter::Stop();
	EXPECT_EQ(allocations, 0);
	// One in-band result is expected for each of the three bodies. The earlier fragments of the
	// split body must add nothing to the sum.
	EXPECT_EQ(results, 3 * PP::RETURN_TYPE_INBAND);
}

TEST_F(PacketProcessorTest, NewBodyRefusedWhileFragmentsRemain) {
	Payload big(Bytes(3000, 1));
	// No GetSendFragment call follows, so all fragments of this body are still pending when the
	// small one is offered.
	ASSERT_TRUE(a->ProcessOutgoing(0, big.msg, false, 0));
	Payload small(Text("x"));
	EXPECT_FALSE(a->ProcessOutgoing(0, small.msg, false, 0));
	EXPECT_GT(a->NumQueuedBytes(), 0);
	// An out-of-band body longer than one datagram is refused.
	auto c = std::make_unique<PP>();
	// A fresh processor is needed because a still holds fragments. With its header byte a body of
	// 1191 fills the 1192-byte limit exactly. One byte more would have to be split, which is done
	// for in-band bodies only.
	EXPECT_EQ(Send(*c, Bytes(1191, 1), true).size(), 1u);
	EXPECT_TRUE(Send(*c, Bytes(1192, 1), true).empty());
	EXPECT_NE(testCommon.prints.find("Out-of-band packet too large"), std::string::npos);
}

TEST_F(PacketProcessorTest, LostMiddleFragmentDropsTheRestOfItsBody) {
	// The body is 4001 bytes with its header: three fragments of 1192 and one of 425.
	std::vector<Bytes> first = Send(*a, Bytes(4000, 'a'));
	ASSERT_EQ(first.size(), 4u);
	Receive(*b, first[0]);
	// first[1] is lost
	testCommon.Clear();
	EXPECT_EQ(Receive(*b, first[2]).result, PP::RETURN_TYPE_NONE);
	EXPECT_EQ(Receive(*b, first[3]).result, PP::RETURN_TYPE_NONE);
	// Counts fragments that arrived but had to be thrown away, here numbers 2 and 3, and not the
	// one that was lost. The gap at number 2 resets the expected sequence to -1, which is why the
	// second print shows -1 and the last fragment can't join the broken body.
	EXPECT_EQ(b->droppedFragments, 2);
	EXPECT_NE(testCommon.prints.find("Dropped Fragments - PeerNum: 0 FragmentSeq: 0, ReadSeq: 2, Total: 1"),
	          std::string::npos)
	    << testCommon.prints;
	EXPECT_NE(testCommon.prints.find("Dropped Fragments - PeerNum: 0 FragmentSeq: -1, ReadSeq: 3, Total: 2"),
	          std::string::npos);
	// The next body starts over.
	std::vector<Bytes> second = Send(*a, Bytes(2000, 'b'));
	Receive(*b, second[0]);
	EXPECT_EQ(Receive(*b, second[1]).payload, Bytes(2000, 'b'));
}

TEST_F(PacketProcessorTest, SendingFragmentsDoesNotUpsetReassembly) {
	// Both ends send large bodies at once, fragments interleaved.
	std::vector<Bytes> fromA = Send(*a, Bytes(3000, 'a'));
	std::vector<Bytes> fromB = Send(*b, Bytes(3000, 'b'));
	ASSERT_EQ(fromA.size(), fromB.size());
	Received ra, rb;
	for (size_t i = 0; i < fromA.size(); i++) {
		// Each call overwrites the result, so after the loop ra and rb hold the outcome of the
		// last fragment, the one that completes the body.
		rb = Receive(*b, fromA[i]);
		ra = Receive(*a, fromB[i]);
		if (i + 1 < fromA.size()) {
			// The datagrams are discarded on purpose. Only the work of sending matters, because it
			// must not touch the state a keeps for its half-received body.
			Send(*a, Bytes(2000, 'c'));  // a sends more fragments while it reassembles
		}
	}
	EXPECT_EQ(rb.payload, Bytes(3000, 'a'));
	EXPECT_EQ(ra.payload, Bytes(3000, 'b'));
	EXPECT_EQ(a->droppedFragments + b->droppedFragments, 0);
}

TEST_F(PacketProcessorTest, RepeatedReliablesAreAcknowledgedButNotDelivered) {
	ASSERT_TRUE(a->QueueReliableMessage(1, reinterpret_cast<const uint8_t*>("one"), 3));
	Bytes datagram = Send(*a, {})[0];
	Received first = Receive(*b, datagram);
	ASSERT_EQ(first.reliables.size(), 1u);
	EXPECT_EQ(first.reliables[0], (Bytes{1, 'o', 'n', 'e'}));
	EXPECT_EQ(b->queuedReliableAck, 1);

	Send(*b, {});  // the acknowledgement goes out
	EXPECT_EQ(b->queuedReliableAck, -1);
	// The same datagram stands for a resend after a lost acknowledgement. The receiver must queue
	// its acknowledgement again, or the sender would keep the message in its queue and go on
	// repeating it.
	Received again = Receive(*b, datagram);
	EXPECT_EQ(again.result, PP::RETURN_TYPE_INBAND);
	EXPECT_TRUE(again.reliables.empty());
	EXPECT_EQ(b->queuedReliableAck, 1);
}

// Each message stores its type byte and two payload bytes, so four of them take 12 bytes.
// Sequences start at 1: acknowledging 0 removes nothing, 2 removes the first two, and 100, beyond
// anything sent, empties the queue.
TEST_F(PacketProcessorTest, AcknowledgementEmptiesTheQueueUpToItsSequence) {
	for (int i = 0; i < 4; i++) {
		uint8_t payload[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
		ASSERT_TRUE(a->QueueReliableMessage(static_cast<uint8_t>(10 + i), payload, 2));
	}
	struct Case {
		int ack;
		int left;
		int dataLeft;
	} cases[] = {{0, 4, 12}, {2, 2, 6}, {100, 0, 0}};
	for (const Case& c : cases) {
		b->QueueReliableAck(c.ack);
		Receive(*a, Send(*b, {})[0]);
		EXPECT_EQ(a->GetNumReliables(), c.left) << c.ack;
		EXPECT_EQ(a->GetReliableDataSize(), c.dataLeft) << c.ack;
		if (c.left > 0) {
			EXPECT_EQ(a->reliableMsgs[0].dataOffset, 0);
			// The remaining data must move to the front of the buffer. With two messages left the
			// first byte is 10 + 4 - 2 = 12, the type of the third message.
			EXPECT_EQ(a->reliableData[0], 10 + 4 - c.left);
		}
	}
}

TEST_F(PacketProcessorTest, SessionIdentifiers) {
	struct Case {
		uint16_t id;
		bool connection;
		bool connectionless;
	} cases[] = {{1, false, true}, {2, false, true}, {3, false, true}, {4, true, false}, {0x1235, false, false}};
	for (const Case& c : cases) {
		Bytes datagram = {static_cast<uint8_t>(c.id), static_cast<uint8_t>(c.id >> 8), 0x01 | (9 << 2), 'q'};
		// The processor expects session 4. Ids 1 to 3 belong to connectionless traffic, and 0x1235
		// is a connection id that doesn't match, so neither path takes it.
		Received r = Receive(*a, datagram, 4);
		EXPECT_EQ(r.result != PP::RETURN_TYPE_NONE, c.connection) << c.id;

		kuBitMsg in;
		in.InitRead(datagram.data(), static_cast<int>(datagram.size()));
		EXPECT_EQ(PP::GetSessionID(in), c.id);
		uint8_t buffer[16];
		kuBitMsg out;
		out.InitWrite(buffer, sizeof(buffer));
		int userData = -1;
		EXPECT_EQ(PP::ProcessConnectionlessIncoming(in, out, userData), c.connectionless) << c.id;
		if (c.connectionless) {
			EXPECT_EQ(userData, 9);
			EXPECT_EQ(Bytes(buffer, buffer + out.GetSize()), Text("q"));
		}
	}
	// A connectionless datagram must be out-of-band.
	Bytes inband = {0x02, 0x00, 0x00};
	kuBitMsg in;
	in.InitRead(inband.data(), 3);
	uint8_t buffer[16];
	kuBitMsg out;
	out.InitWrite(buffer, sizeof(buffer));
	int userData = 0;
	EXPECT_FALSE(PP::ProcessConnectionlessIncoming(in, out, userData));
}

// Malformed datagrams from a stranger: dropped, counted, nothing delivered, nothing thrown.
TEST_F(PacketProcessorTest, MalformedDatagramsAreDroppedAndCounted) {
	// A new processor each time gives the message sequence 1, so the block is always the next one
	// a expects and a drop can come only from the damage done to it.
	auto goodBlock = [&]() {
		auto pp = std::make_unique<PP>();
		pp->QueueReliableMessage(9, reinterpret_cast<const uint8_t*>("ab"), 2);
		return Send(*pp, Text("P"))[0];  // 34 12 04 | 09 00 | 9 LZW bytes | P
	};
	Bytes noSize = {0x34, 0x12, 0x04, 0x09};
	Bytes zeroSize = goodBlock();
	zeroSize[3] = 0;
	Bytes negativeSize = goodBlock();
	negativeSize[3] = 0xff;
	negativeSize[4] = 0xff;
	Bytes pastEnd = goodBlock();
	// Ten bytes follow the size field, nine of the block and the payload byte, so 11 reaches one
	// past the end.
	pastEnd[3] = 11;  // the block and the payload byte and one more
	Bytes countTooHigh = goodBlock();
	countTooHigh[2] = 0x00 | (2 << 2);  // two messages, one in the stream
	Bytes ackCut = {0x34, 0x12, 0x02, 0x01, 0x00};
	Bytes ackThenFragment = {0x34, 0x12, 0x02, 0x01, 0x00, 0x00, 0x00, 0x03};
	Bytes tooShort = {0x34, 0x12};
	Bytes fragmentCut = {0x34, 0x12, 0x03, 0x00, 0x00};
	Bytes badKind = {0x34, 0x12, 0x03 | (5 << 2), 1, 0, 0, 0, 'x'};  // in sequence, no such kind

	const Bytes* cases[] = {&noSize, &zeroSize,        &negativeSize, &pastEnd,     &countTooHigh,
	                        &ackCut, &ackThenFragment, &tooShort,     &fragmentCut, &badKind};
	int expectedDrops = 0;
	for (const Bytes* datagram : cases) {
		Received r = Receive(*a, *datagram);
		EXPECT_EQ(r.result, PP::RETURN_TYPE_NONE) << expectedDrops;
		EXPECT_EQ(a->GetNumRecvReliables(), 0);
		// Must stay 0 even for countTooHigh, whose first message is intact: a block is taken whole
		// or not at all. If the sequence moved on, the good datagram at the end would count as a
		// repeat and deliver nothing.
		EXPECT_EQ(a->reliableSequenceRecv, 0);
		EXPECT_EQ(a->droppedPackets, ++expectedDrops);
	}
	// The good one still gets through.
	Received r = Receive(*a, goodBlock());
	EXPECT_EQ(r.result, PP::RETURN_TYPE_INBAND);
	EXPECT_EQ(r.reliables.size(), 1u);
}

TEST_F(PacketProcessorTest, ReassemblyOverflowDropsTheBodyInsteadOfStopping) {
	// START and six MIDDLEs of 1192 bytes: 8344 bytes, more than a body may hold.
	std::vector<Bytes> datagrams;
	for (int i = 0; i < 7; i++) {
		// Built by hand because a processor wouldn't send a body this large. Kind 0 is START and 1
		// is MIDDLE, and i is the low byte of the fragment number.
		Bytes d = {0x34, 0x12, static_cast<uint8_t>(0x03 | ((i == 0 ? 0 : 1) << 2)), static_cast<uint8_t>(i), 0, 0, 0};
		d.resize(d.size() + 1192, 'f');
		datagrams.push_back(d);
	}
	for (const Bytes& d : datagrams) {
		EXPECT_EQ(Receive(*a, d).result, PP::RETURN_TYPE_NONE);
	}
	// Six fragments make 7152 bytes and still fit, so only the seventh is dropped, and the
	// accumulated bytes go with it.
	EXPECT_EQ(a->droppedFragments, 1);
	EXPECT_EQ(a->fragmentAccumulator, 0);
	EXPECT_NE(testCommon.prints.find("Fragmented msg buffer overflow"), std::string::npos);
	// A real body afterwards is whole.
	std::vector<Bytes> body = Send(*b, Bytes(2500, 'g'));
	Received r;
	for (const Bytes& d : body) {
		r = Receive(*a, d);
	}
	EXPECT_EQ(r.payload, Bytes(2500, 'g'));
}

TEST_F(PacketProcessorTest, QueueLimits) {
	for (int i = 0; i < PP::MAX_QUEUED_RELIABLES; i++) {
		ASSERT_TRUE(a->QueueReliableMessage(1, nullptr, 0)) << i;
	}
	EXPECT_FALSE(a->QueueReliableMessage(1, nullptr, 0));
	// A refused message must not use up a sequence number, or the receiver would wait for one that
	// never comes.
	EXPECT_EQ(a->reliableSequenceSend, 1 + PP::MAX_QUEUED_RELIABLES);

	Bytes big(7997, 3);
	ASSERT_TRUE(b->QueueReliableMessage(1, big.data(), 7997));  // 7998 bytes stored
	EXPECT_FALSE(b->QueueReliableMessage(1, nullptr, 1));       // 8000 > 7999
	EXPECT_TRUE(b->QueueReliableMessage(1, nullptr, 0));        // 7999 fits
	// The type byte and a size of -1 add up to nothing, so the capacity sum alone would let this
	// through. A negative size needs a check of its own.
	EXPECT_FALSE(b->QueueReliableMessage(1, nullptr, -1));
}

TEST_F(PacketProcessorTest, RatesAndTheSendCap) {
	cvarSystem->SetCVarInteger("net_maxRate", 0);
	// With net_maxRate at 0 there is no cap, however many bytes have been charged.
	a->UpdateOutgoingRate(0, 1000000);
	EXPECT_TRUE(a->CanSendMoreData());

	cvarSystem->SetCVarInteger("net_maxRate", 1);  // 1024 bytes
	auto c = std::make_unique<PP>();
	c->UpdateOutgoingRate(0, 2000);
	EXPECT_FALSE(c->CanSendMoreData());
	c->UpdateOutgoingRate(500, 0);  // half a second drains half the bucket
	// The drain is a share of what is in the bucket, not a fixed amount: 2000 bytes lose half in
	// 500 ms. The 1000 left are under the cap of 1024, so sending is allowed again.
	EXPECT_FLOAT_EQ(c->outgoingRateBytes, 1000.0f);
	EXPECT_TRUE(c->CanSendMoreData());
	// The measured rate is sampled after more than 250 ms.
	EXPECT_EQ(c->outgoingBytesPerSec, 2000 * 1000 / 500);
	c->UpdateOutgoingRate(2000, 0);  // floored at zero
	EXPECT_FLOAT_EQ(c->outgoingRateBytes, 0.0f);
	EXPECT_EQ(c->outgoingBytesPerSec, 0);
	// The running total keeps its value while the bucket and the measured rate fall to zero.
	EXPECT_EQ(c->outgoingBytes, 2000);

	// Every datagram counts: out at the sender, in at the receiver.
	std::vector<Bytes> datagrams = Send(*a, Bytes(100, 1));
	Receive(*b, datagrams[0]);
	EXPECT_EQ(b->incomingBytes, static_cast<int>(datagrams[0].size()));
}

// Types below keepBelow survive and the others are replaced by a bare replace byte, so 5 and 33
// stay and 40 becomes 32. Mode 0 only warns, 1 throws and leaves the queue alone, 2 rewrites it, 3
// also prints each step, and 4 adds two more replace messages.
TEST_F(PacketProcessorTest, VerifyEmptyReliableQueueModes) {
	const uint8_t keepBelow = 34, replace = 32;
	auto fill = [](PP& pp) {
		pp.QueueReliableMessage(5, reinterpret_cast<const uint8_t*>("abc"), 3);    // kept
		pp.QueueReliableMessage(40, reinterpret_cast<const uint8_t*>("game"), 4);  // replaced
		pp.QueueReliableMessage(33, reinterpret_cast<const uint8_t*>("z"), 1);     // kept
	};
	struct Case {
		int mode;
		bool throws;
		std::vector<Bytes> queue;  // type byte and payload of each message afterwards
		const char* print;
	} cases[] = {
	    {0, false, {{5, 'a', 'b', 'c'}, {40, 'g', 'a', 'm', 'e'}, {33, 'z'}}, nullptr},
	    {1, true, {{5, 'a', 'b', 'c'}, {40, 'g', 'a', 'm', 'e'}, {33, 'z'}}, nullptr},
	    {2, false, {{5, 'a', 'b', 'c'}, {32}, {33, 'z'}}, nullptr},
	    {3,
	     false,
	     {{5, 'a', 'b', 'c'}, {32}, {33, 'z'}},
	     "rollback send sequence from 4 to 1\nkeeping 5\ndropping 40\n"},
	    {4, false, {{5, 'a', 'b', 'c'}, {32}, {33, 'z'}, {32}, {32}}, "pushing a fake game reliable\n"},
	};
	for (const Case& c : cases) {
		cvarSystem->SetCVarInteger("net_verifyReliableQueue", c.mode);
		testCommon.Clear();
		auto pp = std::make_unique<PP>();
		fill(*pp);
		if (c.throws) {
			EXPECT_THROW(pp->VerifyEmptyReliableQueue(keepBelow, replace), kuException);
		} else {
			pp->VerifyEmptyReliableQueue(keepBelow, replace);
		}
		ASSERT_EQ(pp->GetNumReliables(), static_cast<int>(c.queue.size())) << c.mode;
		for (size_t i = 0; i < c.queue.size(); i++) {
			const PP::reliableMsg_t& m = pp->reliableMsgs[i];
			// Rewriting must keep the sequences at 1, 2, 3 without a gap, because the receiver
			// takes reliables strictly in order. That is why a message is replaced and not
			// removed.
			EXPECT_EQ(m.sequence, static_cast<int>(i) + 1) << c.mode;
			EXPECT_EQ(Bytes(pp->reliableData + m.dataOffset, pp->reliableData + m.dataOffset + m.dataLen), c.queue[i])
			    << c.mode << " message " << i;
		}
		if (c.print != nullptr) {
			EXPECT_NE(testCommon.prints.find(c.print), std::string::npos) << testCommon.prints;
		}
		if (c.mode != 1) {
			ASSERT_EQ(testCommon.warnings.size(), 1u) << c.mode;
			// Mode 4 reports five messages because its two extra ones are pushed before the
			// warning is built.
			EXPECT_EQ(testCommon.warnings[0],
			          "reliable queue is not empty: " + std::to_string(c.mode == 4 ? 5 : 3) + " messages");
		}
	}
	// An empty queue says nothing.
	testCommon.Clear();
	cvarSystem->SetCVarInteger("net_verifyReliableQueue", 1);
	// Mode 1 throws on a queue that isn't empty, so a normal return shows that the empty case is
	// handled first.
	a->VerifyEmptyReliableQueue(keepBelow, replace);
	EXPECT_TRUE(testCommon.warnings.empty());
}

/*
===============================================================================
    Two processors over a bad line
===============================================================================
*/

struct Line {
	double loss;
	double duplicate;
	double reorder;  // chance that a datagram waits behind the next one
	int maxMessage;  // largest reliable payload
	const char* name;
};

class Link {
public:
	// The seed is fixed, so a failing run can be repeated exactly.
	Link(const Line& line, uint32_t seed) : line(line), rng(seed) {}

	void Push(const Bytes& d) {
		if (Chance(line.loss)) {
			return;
		}
		queue.push_back(d);
		if (Chance(line.duplicate)) {
			queue.push_back(d);
		}
		if (queue.size() >= 2 && Chance(line.reorder)) {
			std::swap(queue[queue.size() - 1], queue[queue.size() - 2]);
		}
	}
	// The draw is below 1.0 and never negative, so a chance of 0 never happens and the clean line
	// loses nothing.
	bool Chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; }
	// Both ends of the range are included: Next(40) gives 0 to 40.
	int Next(int n) { return std::uniform_int_distribution<int>(0, n)(rng); }

	Line line;
	std::mt19937 rng;
	std::deque<Bytes> queue;
};

// One side: sends messages numbered in their payload and checks what arrives.
struct End {
	std::unique_ptr<PP> pp = std::make_unique<PP>();
	int nextToSend = 0;
	int nextExpected = 0;
	bool failed = false;

	void Queue(Link& rng, int maxMessage) {
		// Keeps a backlog queued, so that each body has reliables to carry and to repeat until
		// they are acknowledged.
		while (pp->GetReliableDataSize() < 2500) {
			// text-like contents keep the block compressible, as game messages are
			int size = 4 + rng.Next(maxMessage);
			Bytes m(size);
			for (int i = 0; i < size; i++) {
				m[i] = static_cast<uint8_t>('a' + (i * 7 + nextToSend) % 13);
			}
			// The number overwrites the first four bytes, which is why a message is never shorter
			// than four. A refused message leaves nextToSend as it was, so the numbers on the line
			// have no gaps.
			memcpy(m.data(), &nextToSend, 4);
			if (!pp->QueueReliableMessage(static_cast<uint8_t>(nextToSend & 0x3f), m.data(), size)) {
				break;
			}
			nextToSend++;
		}
	}
	void Tick(int time, Link& out, int payloadSize) {
		Payload p(Bytes(payloadSize, 'u'));
		if (!pp->ProcessOutgoing(time, p.msg, false, 0)) {
			return;
		}
		uint8_t buffer[PP::MAX_FINAL_PACKET_SIZE];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		while (pp->GetSendFragment(time, SESSION, msg)) {
			out.Push(Bytes(buffer, buffer + msg.GetSize()));
		}
	}
	void Deliver(int time, Link& in) {
		while (!in.queue.empty()) {
			Bytes d = in.queue.front();
			in.queue.pop_front();
			kuBitMsg msg;
			msg.InitRead(d.data(), static_cast<int>(d.size()));
			uint8_t buffer[PP::MAX_MSG_SIZE];
			kuBitMsg out;
			out.InitWrite(buffer, sizeof(buffer));
			int userData = 0;
			if (pp->ProcessIncoming(time, SESSION, msg, out, userData, 0) != PP::RETURN_TYPE_INBAND) {
				continue;
			}
			for (int i = 0; i < pp->GetNumRecvReliables(); i++) {
				int number = 0;
				memcpy(&number, pp->GetRecvReliable(i) + 1, 4);
				// Checks the number in the payload and the type byte, which is its low six bits. A
				// lost, repeated or swapped message shows up as a mismatch.
				if (number != nextExpected || pp->GetRecvReliable(i)[0] != (number & 0x3f)) {
					failed = true;
				}
				nextExpected++;
			}
		}
	}
};

TEST_F(PacketProcessorTest, EveryReliableArrivesOnceAndInOrderOverABadLine) {
	const Line lines[] = {
	    {0.0, 0.0, 0.0, 40, "clean"},       {0.25, 0.0, 0.0, 40, "loss"},
	    {0.0, 0.3, 0.0, 40, "duplicates"},  {0.0, 0.0, 0.4, 40, "reordering"},
	    {0.15, 0.15, 0.3, 40, "all three"}, {0.1, 0.1, 0.2, 900, "all three, large bodies in fragments"},
	};
	for (const Line& line : lines) {
		End x, y;
		Link toY(line, 1), toX(line, 2);
		int time = 0;
		for (int tick = 0; tick < 300; tick++, time += 16) {
			x.Queue(toY, line.maxMessage);
			y.Queue(toX, line.maxMessage);
			// Every tenth payload from x is larger than one datagram, so even the lines with small
			// messages carry fragments and the link has several datagrams to swap within one tick.
			x.Tick(time, toY, tick % 10 == 0 ? 1500 : 20);
			y.Tick(time, toX, 20);
			// Both sides send before either receives, so an acknowledgement leaves one tick after
			// the message arrived.
			x.Deliver(time, toX);
			y.Deliver(time, toY);
		}
		// A clean line drains what is left.
		Line clean = {0, 0, 0, 0, "drain"};
		toX.line = clean;
		toY.line = clean;
		// Nothing new is queued here. Without loss the remaining messages and their
		// acknowledgements get through, so the counters can be compared exactly.
		for (int tick = 0; tick < 20; tick++, time += 16) {
			x.Tick(time, toY, 0);
			y.Tick(time, toX, 0);
			x.Deliver(time, toX);
			y.Deliver(time, toY);
		}
		EXPECT_FALSE(x.failed) << line.name;
		EXPECT_FALSE(y.failed) << line.name;
		EXPECT_EQ(y.nextExpected, x.nextToSend) << line.name;
		EXPECT_EQ(x.nextExpected, y.nextToSend) << line.name;
		EXPECT_EQ(x.pp->GetNumReliables(), 0) << line.name;
		// Guards against a run that passes only because hardly anything was sent.
		EXPECT_GT(x.nextToSend, 100) << line.name;
		if (line.maxMessage > 100) {
			EXPECT_GT(x.pp->fragmentsSent, 0) << line.name;
		}
	}
}

TEST_F(PacketProcessorTest, ReliablesThatDoNotCompressGoAsManyAsFitAndTheRestAfterTheirAcknowledgement) {
	// three bodies of noise fit the queue but grow past a body when coded
	std::mt19937 rng(7);
	std::vector<Bytes> sent;
	for (int i = 0; i < 3; i++) {
		Bytes m(2600);
		for (uint8_t& byte : m) {
			byte = static_cast<uint8_t>(rng());
		}
		// The queue counts raw bytes, and three times 2601 is 7803, which fits. Noise grows under
		// LZW coding, so the three together no longer fit one body.
		ASSERT_TRUE(a->QueueReliableMessage(static_cast<uint8_t>(40 + i), m.data(), static_cast<int>(m.size())));
		// Received reliables begin with their type byte, so it is added here to make the lists
		// comparable.
		m.insert(m.begin(), static_cast<uint8_t>(40 + i));
		sent.push_back(m);
	}
	std::vector<Bytes> got;
	size_t firstBody = 0;
	for (int round = 0; round < 6 && a->GetNumReliables() > 0; round++) {
		const std::vector<Bytes> datagrams = Send(*a, {});
		ASSERT_FALSE(datagrams.empty()) << round;
		for (const Bytes& d : datagrams) {
			const Received r = Receive(*b, d);
			got.insert(got.end(), r.reliables.begin(), r.reliables.end());
		}
		firstBody = round == 0 ? got.size() : firstBody;
		// b's empty body carries the acknowledgement. It frees the delivered messages, so the next
		// round starts with the ones that were left out.
		Receive(*a, Send(*b, {})[0]);  // the acknowledgement
	}
	EXPECT_GE(firstBody, 1u);
	EXPECT_LT(firstBody, 3u) << "not all of them fit one body";
	EXPECT_EQ(got, sent) << "each whole, once and in order";
	EXPECT_EQ(a->GetNumReliables(), 0);

	// one message that can never fit still stops the session
	std::unique_ptr<PP> c = std::make_unique<PP>();
	Bytes noise(PP::MAX_RELIABLE_DATA - 1);
	for (uint8_t& byte : noise) {
		byte = static_cast<uint8_t>(rng());
	}
	// Queueing succeeds because it looks only at the raw size. The failure comes in Send, when the
	// block is coded and not even this first message fits, so waiting for an acknowledgement could
	// never help.
	ASSERT_TRUE(c->QueueReliableMessage(40, noise.data(), static_cast<int>(noise.size())));
	EXPECT_THROW(Send(*c, {}), kuException);
}

}  // namespace
