#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "sys/session/LZWCompressor.h"
#include "sys/session/SnapshotProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestCommon.h"

namespace {

using Bytes = std::vector<uint8_t>;
using SP = kuSnapshotProcessor;
const int PEER = 1;  // the visibility index of the peer the host sends to

std::string Describe(const kuSnapShot& s, bool visibleOnly, int visIndex) {
	std::string text;
	for (int i = 0; i < s.NumObjects(); i++) {
		const objectState_t& o = s.GetObjectStateByIndex(i);
		if (o.buffer.size == 0 || (visibleOnly && ((o.visMask & (1u << visIndex)) == 0 || o.stale))) {
			continue;
		}
		text += std::to_string(o.objectNum) + ":";
		for (int b = 0; b < o.buffer.size; b++) {
			text += " " + std::to_string(o.buffer.data[b]);
		}
		text += "\n";
	}
	return text;
}

// What the peer shows of the objects the host lets it see, in Describe's
// form, and any object it still shows that the host no longer has. (A new
// object goes out once in full even when hidden; it goes stale after.)
std::string PeerView(const kuSnapShot& peerSnap, const kuSnapShot& hostSnap) {
	std::string text;
	for (int i = 0; i < hostSnap.NumObjects(); i++) {
		const objectState_t& o = hostSnap.GetObjectStateByIndex(i);
		if (o.buffer.size == 0 || (o.visMask & (1u << PEER)) == 0) {
			continue;
		}
		const objectState_t* p = peerSnap.FindObjectByID(o.objectNum);
		text += std::to_string(o.objectNum) + ":";
		if (p == nullptr || p->stale) {
			text += " missing or stale\n";
			continue;
		}
		for (int b = 0; b < p->buffer.size; b++) {
			text += " " + std::to_string(p->buffer.data[b]);
		}
		text += "\n";
	}
	for (int i = 0; i < peerSnap.NumObjects(); i++) {
		const objectState_t& p = peerSnap.GetObjectStateByIndex(i);
		const objectState_t* o = hostSnap.FindObjectByID(p.objectNum);
		if (p.buffer.size > 0 && !p.stale && (o == nullptr || o->buffer.size == 0)) {
			text += "extra " + std::to_string(p.objectNum) + "\n";
		}
	}
	return text;
}

bool SameBytes(const objectState_t& a, const objectState_t& b) {
	return a.buffer.size == b.buffer.size && memcmp(a.buffer.data, b.buffer.data, a.buffer.size) == 0;
}

// Whether Describe(a, false, 0) and Describe(b, false, 0) are the same text, without writing them: the loss test
// below compares both ends at nearly every one of its thousands of steps.
bool SameObjects(const kuSnapShot& a, const kuSnapShot& b) {
	for (int i = 0, j = 0;; i++, j++) {
		while (i < a.NumObjects() && a.GetObjectStateByIndex(i).buffer.size == 0) {
			i++;
		}
		while (j < b.NumObjects() && b.GetObjectStateByIndex(j).buffer.size == 0) {
			j++;
		}
		if (i == a.NumObjects() || j == b.NumObjects()) {
			return i == a.NumObjects() && j == b.NumObjects();
		}
		const objectState_t &x = a.GetObjectStateByIndex(i), &y = b.GetObjectStateByIndex(j);
		if (x.objectNum != y.objectNum || !SameBytes(x, y)) {
			return false;
		}
	}
}

// Whether PeerView(peerSnap, hostSnap) is Describe(hostSnap, true, PEER), without writing them: each object the
// host lets the peer see and keeps fresh is on the peer, fresh and alike, and the peer shows nothing more.
bool PeerShowsHost(const kuSnapShot& peerSnap, const kuSnapShot& hostSnap) {
	for (int i = 0; i < hostSnap.NumObjects(); i++) {
		const objectState_t& o = hostSnap.GetObjectStateByIndex(i);
		if (o.buffer.size == 0 || (o.visMask & (1u << PEER)) == 0) {
			continue;
		}
		const objectState_t* p = peerSnap.FindObjectByID(o.objectNum);
		if (o.stale || p == nullptr || p->stale || !SameBytes(*p, o)) {
			return false;
		}
	}
	for (int i = 0; i < peerSnap.NumObjects(); i++) {
		const objectState_t& p = peerSnap.GetObjectStateByIndex(i);
		const objectState_t* o = hostSnap.FindObjectByID(p.objectNum);
		if (p.buffer.size > 0 && !p.stale && (o == nullptr || o->buffer.size == 0)) {
			return false;
		}
	}
	return true;
}

// The lobby's share of a host connection: object memory, coder state, the datagram.
struct HostScratch {
	uint8_t objMemory[131072];
	lzwCompressionData_t lzwData;
	uint8_t delta[8192];
};

class SnapshotProcessorTest : public ::testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		cvarSystem->SetCVarInteger("net_optimalSnapDeltaSize", 1000);
	}
	void TearDown() override { cvarSystem->SetCVarInteger("net_optimalSnapDeltaSize", 1000); }

	// Submits the pending snapshot and returns the delta to send (empty for none).
	Bytes Produce() {
		if (!host->HasPendingSnap()) {
			return {};
		}
		host->SubmitPendingSnap(PEER, scratch->objMemory, sizeof(scratch->objMemory), &scratch->lzwData);
		int n = host->GetPendingSnapDelta(scratch->delta, sizeof(scratch->delta));
		if (n < 0) {
			n = -n;
		}
		return Bytes(scratch->delta, scratch->delta + n);
	}

	std::unique_ptr<SP> host = std::make_unique<SP>();
	std::unique_ptr<SP> peer = std::make_unique<SP>();
	std::unique_ptr<HostScratch> scratch = std::make_unique<HostScratch>();
};

void Add(kuSnapShot& s, int num, const Bytes& bytes, uint32_t mask = ~0u) {
	s.S_AddObject(num, mask, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), "");
}

TEST_F(SnapshotProcessorTest, FirstDeltaAfterResetAndUnchangedSnapshots) {
	kuSnapShot ss;
	ss.SetTime(500);
	Add(ss, 4, {1, 2, 3});
	ASSERT_TRUE(host->TrySetPendingSnapshot(ss));
	EXPECT_FALSE(host->TrySetPendingSnapshot(ss));
	const Bytes first = Produce();
	int sequence = 0, base = 0;
	ASSERT_TRUE(SP::PeekDeltaSequence(reinterpret_cast<const char*>(first.data()), static_cast<int>(first.size()),
	                                  sequence, base));
	EXPECT_EQ(sequence, 43);
	EXPECT_EQ(base, -1);
	EXPECT_FALSE(host->HasPendingSnap());
	EXPECT_EQ(host->NumQueuedDeltas(), 1);

	kuSnapShot result;
	bool complete = false;
	ASSERT_TRUE(
	    peer->ReceiveSnapshotDelta(first.data(), static_cast<int>(first.size()), 0, sequence, base, result, complete));
	EXPECT_TRUE(complete);
	EXPECT_EQ(Describe(result, false, 0), "4: 1 2 3\n");
	EXPECT_EQ(result.GetTime(), 500);
	// The same delta again is old.
	EXPECT_FALSE(
	    peer->ReceiveSnapshotDelta(first.data(), static_cast<int>(first.size()), 0, sequence, base, result, complete));

	ASSERT_TRUE(host->ApplySnapshotDelta(PEER, 43));
	EXPECT_EQ(host->GetBaseSequence(), 43);
	EXPECT_EQ(host->GetFullSnapBaseSequence(), 43);
	EXPECT_EQ(host->NumQueuedDeltas(), 0);
	EXPECT_FALSE(host->ApplySnapshotDelta(PEER, 43));  // already applied

	// No change since the base: the header and the end marker only.
	ASSERT_TRUE(host->TrySetPendingSnapshot(ss));
	const Bytes second = Produce();
	lzwCompressionData_t data;
	kuLZWCompressor lzw(&data);
	Bytes copy = second;
	lzw.Start(copy.data(), static_cast<int>(copy.size()));
	Bytes plain;
	for (int b = lzw.ReadByte(); b >= 0; b = lzw.ReadByte()) {
		plain.push_back(static_cast<uint8_t>(b));
	}
	EXPECT_EQ(plain, (Bytes{44, 0, 0, 0, 43, 0, 0, 0, 0xf4, 1, 0, 0, 0xff, 0xff}));
	EXPECT_FALSE(host->HasPendingSnap());

	host->Reset();
	EXPECT_EQ(host->GetSnapSequence(), 42);
	EXPECT_EQ(host->GetBaseSequence(), -1);
	EXPECT_EQ(host->NumQueuedDeltas(), 0);
}

TEST_F(SnapshotProcessorTest, PartialSnapshotsGoOutInPieces) {
	kuSnapShot ss;
	std::mt19937 random(3);
	for (int i = 0; i < 200; i++) {
		Bytes state(30);
		for (uint8_t& b : state) {
			b = static_cast<uint8_t>(random());
		}
		Add(ss, i, state);
	}
	ASSERT_TRUE(host->TrySetPendingSnapshot(ss));
	kuSnapShot result;
	int pieces = 0;
	bool complete = false;
	while (host->HasPendingSnap() && pieces < 20) {
		const Bytes delta = Produce();
		ASSERT_FALSE(delta.empty());
		pieces++;
		EXPECT_LT(delta.size(), 1100u);
		if (host->HasPendingSnap()) {
			EXPECT_GE(delta.size(), 1000u);
			// busy from the first piece with a base on (the first has none, -1)
			EXPECT_EQ(host->IsBusyConfirmingPartialSnap(), pieces > 1);
		}
		int sequence = 0, base = 0;
		ASSERT_TRUE(peer->ReceiveSnapshotDelta(delta.data(), static_cast<int>(delta.size()), 0, sequence, base, result,
		                                       complete));
		EXPECT_EQ(complete, !host->HasPendingSnap());
		// The peer acknowledges; the next piece goes against that base.
		ASSERT_TRUE(host->ApplySnapshotDelta(PEER, sequence));
		EXPECT_FALSE(host->IsBusyConfirmingPartialSnap());
	}
	EXPECT_GT(pieces, 3);
	EXPECT_TRUE(complete);
	EXPECT_EQ(Describe(result, false, 0), Describe(ss, false, 0));
	EXPECT_EQ(Describe(host->GetBaseState(), false, 0), Describe(ss, false, 0));
}

TEST_F(SnapshotProcessorTest, FullQueueSendsTheNewestAgain) {
	kuSnapShot ss;
	Bytes last;
	for (int i = 0; i < 64; i++) {
		Add(ss, 1, {static_cast<uint8_t>(i + 1)});
		ASSERT_TRUE(host->TrySetPendingSnapshot(ss));
		host->SubmitPendingSnap(PEER, scratch->objMemory, sizeof(scratch->objMemory), &scratch->lzwData);
		const int n = host->GetPendingSnapDelta(scratch->delta, sizeof(scratch->delta));
		ASSERT_GT(n, 0);
		last.assign(scratch->delta, scratch->delta + n);
	}
	EXPECT_EQ(host->NumQueuedDeltas(), 64);
	Add(ss, 1, {200});
	ASSERT_TRUE(host->TrySetPendingSnapshot(ss));
	host->SubmitPendingSnap(PEER, scratch->objMemory, sizeof(scratch->objMemory), &scratch->lzwData);
	const int n = host->GetPendingSnapDelta(scratch->delta, sizeof(scratch->delta));
	EXPECT_EQ(n, -static_cast<int>(last.size()));
	EXPECT_EQ(Bytes(scratch->delta, scratch->delta + last.size()), last);
	EXPECT_EQ(host->NumQueuedDeltas(), 64);
	// Nothing produced: nothing to hand out.
	EXPECT_EQ(host->GetPendingSnapDelta(scratch->delta, sizeof(scratch->delta)), 0);
	// A delta longer than the caller's room stops the session.
	host->SubmitPendingSnap(PEER, scratch->objMemory, sizeof(scratch->objMemory), &scratch->lzwData);
	EXPECT_THROW(host->GetPendingSnapDelta(scratch->delta, 4), kuException);
	EXPECT_NE(testCommon.errors.back().find("GetPendingSnapDelta: Size overflow."), std::string::npos);
}

TEST_F(SnapshotProcessorTest, AFirstObjectBiggerThanTheStreamFailsTheDelta) {
	kuSnapShot ss;
	std::mt19937 random(9);
	Bytes noise(20000);
	for (uint8_t& b : noise) {
		b = static_cast<uint8_t>(random());
	}
	Add(ss, 1, noise);
	ASSERT_TRUE(host->TrySetPendingSnapshot(ss));
	host->SubmitPendingSnap(PEER, scratch->objMemory, sizeof(scratch->objMemory), &scratch->lzwData);
	EXPECT_THROW(host->GetPendingSnapDelta(scratch->delta, sizeof(scratch->delta)), kuException);
	EXPECT_NE(testCommon.errors.back().find("GetPendingSnapDelta: Delta failed."), std::string::npos);
	// Behind a smaller one it is dropped whole and goes in the next delta.
	Add(ss, 0, {1});
	host->Reset();
	ASSERT_TRUE(host->TrySetPendingSnapshot(ss));
	host->SubmitPendingSnap(PEER, scratch->objMemory, sizeof(scratch->objMemory), &scratch->lzwData);
	EXPECT_GT(host->GetPendingSnapDelta(scratch->delta, sizeof(scratch->delta)), 0);
	EXPECT_TRUE(host->HasPendingSnap());
}

TEST_F(SnapshotProcessorTest, PeerRefusesWhatItCannotPlace) {
	kuSnapShot ss, result;
	Add(ss, 1, {1});
	ASSERT_TRUE(host->TrySetPendingSnapshot(ss));
	const Bytes first = Produce();
	int sequence = 0, base = 0;
	bool complete = false;
	cvarSystem->SetCVarBool("net_skipClientDeltaAppend", true);
	EXPECT_FALSE(
	    peer->ReceiveSnapshotDelta(first.data(), static_cast<int>(first.size()), 0, sequence, base, result, complete));
	EXPECT_NE(testCommon.prints.find("NET: ReceiveSnapshotDelta: No room to append delta 43/-1"), std::string::npos);
	cvarSystem->SetCVarBool("net_skipClientDeltaAppend", false);
	EXPECT_EQ(peer->GetSnapSequence(), 42);
	// A few bytes that are no delta at all.
	const uint8_t noise[] = {1, 2};
	EXPECT_FALSE(peer->ReceiveSnapshotDelta(noise, sizeof(noise), 0, sequence, base, result, complete));
	EXPECT_TRUE(
	    peer->ReceiveSnapshotDelta(first.data(), static_cast<int>(first.size()), 0, sequence, base, result, complete));
}

TEST_F(SnapshotProcessorTest, TemplatesServeAsBasesOnBothEnds) {
	const uint8_t spawn[] = {5, 6, 7, 8, 9, 10, 11, 12};
	kuBitMsg msg;
	msg.InitRead(spawn, sizeof(spawn));
	host->AddSnapObjTemplate(9, msg);
	peer->AddSnapObjTemplate(9, msg);
	EXPECT_EQ(host->GetTemplateStates().FindObjectByID(9)->expectedSequence, 42);
	kuSnapShot ss, result;
	Add(ss, 9, {5, 6, 7, 8, 9, 10, 11, 13});
	ASSERT_TRUE(host->TrySetPendingSnapshot(ss));
	const Bytes delta = Produce();
	int sequence = 0, base = 0;
	bool complete = false;
	ASSERT_TRUE(
	    peer->ReceiveSnapshotDelta(delta.data(), static_cast<int>(delta.size()), 0, sequence, base, result, complete));
	EXPECT_EQ(Describe(result, false, 0), Describe(ss, false, 0));
	EXPECT_TRUE(result.FindObjectByID(9)->createdFromTemplate);
	EXPECT_LT(delta.size(), 24u);  // one changed byte against the template
}

// Host and peer over a lossy line under random churn: at every step the
// processors keep their invariants, every complete snapshot the peer rebuilds
// is the one the host sent, and once loss stops the peer's objects come to
// equal the host's.
TEST_F(SnapshotProcessorTest, HostAndPeerAgreeUnderLoss) {
	struct Line {
		const char* name;
		int deltaLoss;  // percent
		int ackLoss;
		bool visibility;  // objects drop out of the peer's view and come back
		int optimal;
	};
	const Line lines[] = {
	    {"clean", 0, 0, false, 1000},
	    {"delta loss", 30, 0, false, 1000},
	    {"ack loss", 0, 50, false, 1000},
	    {"both", 25, 25, true, 1000},
	    {"heavy, small deltas", 60, 40, true, 300},
	    {"all acks lost a while", 10, 90, true, 1000},
	};
	for (const Line& line : lines) {
		SCOPED_TRACE(line.name);
		host = std::make_unique<SP>();
		peer = std::make_unique<SP>();
		cvarSystem->SetCVarInteger("net_optimalSnapDeltaSize", line.optimal);
		std::mt19937 random(11);
		auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
		kuSnapShot game;
		std::map<int, kuSnapShot> sent;  // delta sequence -> the snapshot it was made from
		int time = 0;
		bool peerHasFull = false;
		kuSnapShot latest;
		kuSnapShot pendingCopy;

		const int steps = 400;
		for (int step = 0; step < steps + 60; step++) {
			const bool lossy = step < steps;
			if (lossy) {
				// churn: change, add, remove and hide some objects
				for (int k = 0; k < 12; k++) {
					const int num = static_cast<int>(random() % 120) * 3;
					const int what = static_cast<int>(random() % 10);
					if (what == 0) {
						const int index = game.FindObjectIndexByID(num);
						if (index >= 0) {
							game.FreeObjectState(index);
						}
						continue;
					}
					Bytes state(1 + random() % 60);
					for (uint8_t& b : state) {
						b = static_cast<uint8_t>(random() % 4);  // small values: runs of zeros
					}
					uint32_t mask = ~0u;
					if (line.visibility && what == 1) {
						mask &= ~(1u << PEER);
					}
					Add(game, num, state, mask);
				}
			}
			game.SetTime(time += 16);
			if (host->TrySetPendingSnapshot(game)) {
				sent[host->GetSnapSequence() + 1] = game;
				pendingCopy = game;
			}
			const bool pending = host->HasPendingSnap();
			const Bytes delta = Produce();
			ASSERT_EQ(delta.empty(), !pending);
			if (delta.empty()) {
				continue;
			}
			int sequence = 0, deltaBase = 0;
			ASSERT_TRUE(SP::PeekDeltaSequence(reinterpret_cast<const char*>(delta.data()),
			                                  static_cast<int>(delta.size()), sequence, deltaBase));
			EXPECT_EQ(deltaBase, host->GetBaseSequence());
			EXPECT_LE(host->NumQueuedDeltas(), 64);
			EXPECT_LE(delta.size(), 8192u);
			// partial snapshots stay pending, each a new sequence of the same snapshot
			if (host->HasPendingSnap()) {
				EXPECT_EQ(host->GetPartialBaseSequence(), deltaBase);
				sent[host->GetSnapSequence() + 1] = pendingCopy;
			}
			for (int i = 1; i < host->NumQueuedDeltas(); i++) {
				EXPECT_LT(host->QueuedDeltaSequence(i - 1), host->QueuedDeltaSequence(i));
			}
			if (lossy && chance(line.deltaLoss)) {
				continue;
			}
			kuSnapShot result;
			bool complete = false;
			int gotSequence = 0, gotBase = 0;
			if (peer->ReceiveSnapshotDelta(delta.data(), static_cast<int>(delta.size()), 0, gotSequence, gotBase,
			                               result, complete)) {
				EXPECT_EQ(gotSequence, sequence);
				EXPECT_EQ(gotBase, deltaBase);
				if (complete) {
					ASSERT_TRUE(sent.count(sequence));
					EXPECT_TRUE(PeerShowsHost(result, sent[sequence]))
					    << "sequence " << sequence << "\n"
					    << PeerView(result, sent[sequence]) << "against\n"
					    << Describe(sent[sequence], true, PEER);
					peerHasFull = true;
					latest = result;
				}
			}
			// Equal sequences mean equal bases.
			if (peer->GetBaseSequence() == host->GetBaseSequence()) {
				EXPECT_TRUE(SameObjects(peer->GetBaseState(), host->GetBaseState()))
				    << Describe(peer->GetBaseState(), false, 0) << "against\n"
				    << Describe(host->GetBaseState(), false, 0);
			}
			if (peer->NumQueuedDeltas() > 0 && !(lossy && chance(line.ackLoss))) {
				host->ApplySnapshotDelta(PEER, peer->QueuedDeltaSequence(peer->NumQueuedDeltas() - 1));
			}
		}
		EXPECT_TRUE(peerHasFull);
		EXPECT_EQ(PeerView(latest, game), Describe(game, true, PEER));
		EXPECT_TRUE(testCommon.errors.empty());
	}
}

TEST_F(SnapshotProcessorTest, ProducingADeltaAllocatesNothingOnceWarm) {
	kuSnapShot ss;
	for (int i = 0; i < 100; i++) {
		Add(ss, i, Bytes(20, static_cast<uint8_t>(i)));
	}
	kuSnapShot result;
	int sequence = 0, base = 0;
	bool complete = false;
	// Warm up: the copies' record pools and lists reach their size.
	for (int round = 0; round < 3; round++) {
		ASSERT_TRUE(host->TrySetPendingSnapshot(ss));
		const Bytes delta = Produce();
		ASSERT_TRUE(peer->ReceiveSnapshotDelta(delta.data(), static_cast<int>(delta.size()), 0, sequence, base, result,
		                                       complete));
		host->ApplySnapshotDelta(PEER, sequence);
	}
	if (!kuAllocationCounter::Available()) {
		GTEST_SKIP() << "allocations are counted through the sanitizer";
	}
	for (int i = 0; i < 100; i += 7) {
		Add(ss, i, Bytes(20, static_cast<uint8_t>(i + 1)));  // same sizes: written in place
	}
	ASSERT_TRUE(host->TrySetPendingSnapshot(ss));
	kuAllocationCounter::Start();
	host->SubmitPendingSnap(PEER, scratch->objMemory, sizeof(scratch->objMemory), &scratch->lzwData);
	const int n = host->GetPendingSnapDelta(scratch->delta, sizeof(scratch->delta));
	const int allocations = kuAllocationCounter::Stop();
	EXPECT_GT(n, 0);
	EXPECT_EQ(allocations, 0);
}

}  // namespace
