/*
 * Builds small snapshots by hand and checks the deltas written between them, both the job form
 * (LZW packed) and the plain file form. Most tests take the same path: Add fills a base and a new
 * snapshot, the shared DeltaWriter turns the pair into bytes, and those bytes are read onto a copy
 * of the base and compared through State or Describe. The writer is one object reused by the
 * tests, so its out, info and headers describe only the latest Write. Other tests work on the
 * snapshot itself: buffer sharing, sorted lookup, templates, size limits and behaviour when
 * allocation fails.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/files/File.h"
#include "kulib/CVar.h"
#include "sys/session/LZWCompressor.h"
#include "sys/session/SnapShot.h"
#include "sys/session/SnapshotJobs.h"
#include "sys/session/ZeroRunLengthCompressor.h"
#include "tests/support/TestCommon.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Visible at all 32 visibility indexes. Tests hide an object from index 1 by clearing its bit: ALL
// & ~2u.
const uint32_t ALL = ~0u;

// Bytes printed by tools/snapshot_delta_model.py, a separate model of the stream.
// Empty
const Bytes kEmptyPlain = {0x2b, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xe8, 0x03, 0x00, 0x00, 0xff, 0xff};
// The plain and LZW arrays of a pair are both checked by DeltasMatchTheModel: the delta must equal
// the LZW bytes and unpack to the plain ones. A change to a case's inputs therefore needs both
// arrays made anew.
const Bytes kEmptyLZW = {0x2b, 0x00, 0x04, 0xfc, 0x37, 0xf0, 0x1f, 0xba, 0x01, 0x02, 0xff, 0x01};
// NewObjects
const Bytes kNewObjectsPlain = {0x2b, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x10, 0x00, 0x00, 0x00,
                                0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x03, 0x03, 0x05,
                                0x00, 0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0xfa, 0xff};
const Bytes kNewObjectsLZW = {0x2b, 0x00, 0x04, 0xfc, 0x37, 0xf0, 0x1f, 0x84, 0x80, 0x07, 0x0d, 0x1c, 0x0c, 0x20,
                              0x00, 0xc0, 0x80, 0x01, 0x05, 0x1a, 0x1e, 0x0c, 0x23, 0x66, 0x8c, 0xbe, 0x7f};
// ChangedGrownShrunkDeleted
const Bytes kChangedGrownShrunkDeletedPlain = {
    0x32, 0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00, 0xd0, 0x07, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x02, 0x28, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x02, 0x00, 0x00, 0x00,
    0x00, 0x02, 0x02, 0x00, 0x2d, 0x01, 0x00, 0x00, 0x00, 0xff, 0x00, 0x2d, 0x09, 0xf6, 0xff};
const Bytes kChangedGrownShrunkDeletedLZW = {0x32, 0x00, 0x04, 0x84, 0x11, 0x10, 0x00, 0xb4, 0x03, 0x01,
                                             0x03, 0x00, 0x20, 0x40, 0x30, 0xa1, 0x00, 0x14, 0x09, 0x09,
                                             0x02, 0x28, 0x00, 0x40, 0x40, 0x44, 0x01, 0x15, 0x5b, 0x40,
                                             0x04, 0xf0, 0x0f, 0x40, 0x8b, 0x04, 0xf6, 0xfe, 0x01};
// Templates
const Bytes kTemplatesPlain = {0x2c, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4d, 0x00, 0x00,
                               0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01, 0x01,
                               0x00, 0x03, 0x00, 0x00, 0x00, 0x09, 0x09, 0x09, 0xfb, 0xff};
const Bytes kTemplatesLZW = {0x2c, 0x00, 0x04, 0x5c, 0x11, 0x10, 0x40, 0x13, 0x82, 0x03, 0x00, 0x20,
                             0x24, 0x28, 0x20, 0x40, 0x80, 0x84, 0x04, 0x13, 0x44, 0xdc, 0xf7, 0x0f};
// StaleMarks
const Bytes kStaleMarksPlain = {0x3c, 0x00, 0x00, 0x00, 0x3b, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00,
                                0x00, 0x01, 0x00, 0xff, 0xff, 0xff, 0x7f, 0x01, 0x00, 0xfe, 0xff,
                                0xff, 0x7f, 0x03, 0x00, 0x00, 0x00, 0x00, 0x02, 0x04, 0xfd, 0xff};
const Bytes kStaleMarksLZW = {0x3c, 0x00, 0x04, 0xdc, 0x11, 0x10, 0x40, 0x01, 0x82, 0x01, 0x00, 0xfc, 0x53,
                              0xf8, 0x07, 0xa1, 0xbf, 0x85, 0x03, 0x08, 0x02, 0x10, 0x40, 0xa0, 0xdf, 0x3f};
// LastNumber
const Bytes kLastNumberPlain = {0x2b, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00,
                                0x00, 0xfe, 0xff, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00};
const Bytes kLastNumberLZW = {0x2b, 0x00, 0x04, 0xfc, 0x37, 0xf0, 0x5f, 0xc0,
                              0x80, 0xfe, 0xfe, 0x05, 0x30, 0x18, 0x40, 0x21};

// Job memory for one delta, as the processor lays it out.
struct DeltaWriter {
	// The capacities here are repeated as plain numbers in the job built by Write (4096 and 32)
	// and in its default arguments (131072 and 256), so a changed array size must be changed there
	// too.
	objParms_t objParms[4096];
	objHeader_t headers[256];
	lzwParm_t lzwParms[32];
	// Room for one delta only. Write passes maxDeltas = 1 to match, and a snapshot that does not
	// fit comes out as a partial delta.
	lzwDeltaInfo_t info[1];
	// The finished stream lands here, so 8192 bytes is the hard limit on a delta however high the
	// optimal length is set.
	uint8_t lzwMem[8192];
	lzwOutput_t out;
	lzwCompressionData_t lzwData;
	uint8_t objMemory[131072];

	// The delta numbered sequence (the output counts up from sequence - 1).
	Bytes Write(kuSnapShot& snap, kuSnapShot& base, kuSnapShot* templates, int visIndex, int sequence, int baseSequence,
	            int optimal = 1000, int objMemorySize = 131072, int maxHeaders = 256) {
		// Only the output record is cleared between calls. The arrays keep what the last delta
		// left in them, and the job must not depend on their content.
		memset(&out, 0, sizeof(out));
		out.deltas = info;
		out.maxDeltas = 1;
		out.lzwMem = lzwMem;
		out.maxlzwMem = sizeof(lzwMem);
		out.optimalLength = optimal;
		// To get delta 43 the job is handed 42, as it numbers its output one past this value.
		out.snapSequence = sequence - 1;
		out.lzwData = &lzwData;
		submitDeltaJobsInfo_t job = {objParms, 4096,  objMemory, objMemorySize, headers,   maxHeaders, lzwParms,
		                             32,       &base, visIndex,  baseSequence,  templates, &out};
		snap.SubmitWriteDeltaToJobs(job);
		// An empty result stands for a failed delta. A delta without objects still has a header
		// and an end marker, so it is never mistaken for a failure.
		if (out.numDeltas != 1 || info[0].size < 0) {
			return {};
		}
		// The stream is copied out because the next Write reuses lzwMem.
		return Bytes(lzwMem + info[0].offset, lzwMem + info[0].offset + info[0].size);
	}
};

// Created by the first SetUp that finds it empty and then shared by the later tests. It lives on
// the heap because its buffers alone pass 139,000 bytes.
std::unique_ptr<DeltaWriter> writer;

// Unpacks a whole stream one byte at a time until ReadByte gives a negative value, which marks the
// end. It works on a copy because Start takes a writable pointer.
Bytes Decompress(const Bytes& stream) {
	lzwCompressionData_t data;
	kuLZWCompressor lzw(&data);
	Bytes copy = stream;
	lzw.Start(copy.data(), static_cast<int>(copy.size()));
	Bytes out;
	for (int b = lzw.ReadByte(); b >= 0; b = lzw.ReadByte()) {
		out.push_back(static_cast<uint8_t>(b));
	}
	return out;
}

// Packs any bytes, including cut or malformed ones that the snapshot writer would not produce. The
// buffer has twice the input plus 16 bytes, so that empty input still has room; a length of zero
// or less from End becomes an empty result.
Bytes Compress(const Bytes& plain) {
	lzwCompressionData_t data;
	kuLZWCompressor lzw(&data);
	Bytes out(plain.size() * 2 + 16);
	lzw.Start(out.data(), static_cast<int>(out.size()));
	for (uint8_t b : plain) {
		lzw.WriteByte(b);
	}
	const int length = lzw.End();
	out.resize(length > 0 ? length : 0);
	return out;
}

// Adds the object, or replaces its state when the number is already there. The mask gives the
// visibility indexes that may see it.
void Add(kuSnapShot& s, int num, const Bytes& bytes, uint32_t mask = ALL) {
	s.S_AddObject(num, mask, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), "");
}

// Gives an empty result both for a missing object and for one whose state is empty. Tests that
// must tell these apart also check FindObjectByID for null.
Bytes State(const kuSnapShot& s, int num) {
	const int index = s.FindObjectIndexByID(num);
	if (index < 0) {
		return {};
	}
	const objectState_t& o = s.GetObjectStateByIndex(index);
	return Bytes(o.buffer.data, o.buffer.data + o.buffer.size);
}

// Objects with bytes, as number -> bytes, for comparing two snapshots.
std::string Describe(const kuSnapShot& s) {
	std::string text;
	for (int i = 0; i < s.NumObjects(); i++) {
		const objectState_t& o = s.GetObjectStateByIndex(i);
		// A deleted object can stay in the list with an empty state, so skipping those lets it
		// compare equal to an object that was never there. Masks and stale marks are left out of
		// the text as well.
		if (o.buffer.size == 0) {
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

class SnapShotTest : public ::testing::Test {
protected:
	void SetUp() override {
		// Warnings and errors gather in a shared object, and some tests check an exact count or
		// the last entry, so each test starts with none.
		testCommon.Clear();
		if (!writer) {
			writer = std::make_unique<DeltaWriter>();
		}
	}
};

TEST_F(SnapShotTest, DeltasMatchTheModel) {
	// The two Bytes members are references, which holds because they are bound to the constants
	// above and those outlive the table.
	struct Case {
		const char* name;
		std::function<void(kuSnapShot& snap, kuSnapShot& base, kuSnapShot& templates)> build;
		int visIndex, sequence, baseSequence;
		const Bytes& plain;
		const Bytes& lzw;
	};
	// A base sequence of -1 goes with an empty base snapshot in these cases: there is nothing yet
	// to take differences against.
	const Case cases[] = {
	    {"no objects", [](kuSnapShot& s, kuSnapShot&, kuSnapShot&) { s.SetTime(1000); }, 0, 43, -1, kEmptyPlain,
	     kEmptyLZW},
	    {"new objects",
	     [](kuSnapShot& s, kuSnapShot&, kuSnapShot&) {
		     s.SetTime(16);
		     Add(s, 5, {'a', 'b', 'c'});
		     Add(s, 0, {1, 2, 0, 0, 0, 3});
	     },
	     0, 43, -1, kNewObjectsPlain, kNewObjectsLZW},
	    {"changed, grown, shrunk, deleted",
	     [](kuSnapShot& s, kuSnapShot& b, kuSnapShot&) {
		     s.SetTime(2000);
		     Add(b, 1, {10, 20, 30});
		     Add(b, 2, {5, 5});
		     Add(b, 7, {1, 2, 3, 4});
		     Add(s, 1, {11, 20, 30, 40});
		     Add(s, 7, {1, 2});
		     // A run of 300 zeros is longer than one byte can count (255), so the case covers a
		     // long run before the final 9.
		     Bytes big(300, 0);
		     big.push_back(9);
		     Add(s, 9, big);
	     },
	     0, 50, 48, kChangedGrownShrunkDeletedPlain, kChangedGrownShrunkDeletedLZW},
	    {"templates",
	     [](kuSnapShot& s, kuSnapShot&, kuSnapShot& t) {
		     s.SetTime(77);
		     Add(s, 3, {9, 9, 10});
		     Add(s, 4, {9, 9, 9});
		     Add(t, 3, {9, 9, 9});
		     // The delta is number 44, so a template expected from 44 on already serves as the
		     // base for object 3. Object 4 differs only in its template being one later, which is
		     // too late for this delta.
		     t.FindObjectByID(3)->expectedSequence = 44;
		     Add(t, 4, {9, 9, 9});
		     t.FindObjectByID(4)->expectedSequence = 45;  // not yet a base at 44
	     },
	     0, 44, 43, kTemplatesPlain, kTemplatesLZW},
	    {"stale marks",
	     [](kuSnapShot& s, kuSnapShot& b, kuSnapShot&) {
		     // With index 1, object 1 goes from visible to hidden, object 2 comes back with a
		     // changed last byte, and object 3 changes while hidden on both sides.
		     s.SetTime(5);
		     Add(b, 1, {1, 2, 3});
		     Add(b, 2, {4, 4, 4}, ALL & ~2u);
		     Add(b, 3, {6}, ALL & ~2u);
		     Add(s, 1, {1, 2, 3}, ALL & ~2u);
		     Add(s, 2, {4, 4, 8});
		     Add(s, 3, {7}, ALL & ~2u);
	     },
	     1, 60, 59, kStaleMarksPlain, kStaleMarksLZW},
	    {"last number", [](kuSnapShot& s, kuSnapShot&, kuSnapShot&) { Add(s, 0xfffe, {1}); }, 0, 43, -1,
	     kLastNumberPlain, kLastNumberLZW},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		kuSnapShot snap, base, templates;
		c.build(snap, base, templates);
		const Bytes delta = writer->Write(snap, base, &templates, c.visIndex, c.sequence, c.baseSequence);
		EXPECT_EQ(delta, c.lzw);
		EXPECT_EQ(Decompress(delta), c.plain);
		EXPECT_TRUE(writer->out.fullSnap);

		// Read back onto the base, the new snapshot's visible objects come out.
		kuSnapShot read = base;
		// Reading can empty a template whose object was deleted, so the reader gets its own copy
		// and the writer's templates stay as built.
		kuSnapShot readTemplates = templates;
		EXPECT_TRUE(read.ReadDeltaForJob(reinterpret_cast<const char*>(delta.data()), static_cast<int>(delta.size()),
		                                 c.visIndex, &readTemplates));
		EXPECT_EQ(read.GetTime(), snap.GetTime());
		for (int i = 0; i < snap.NumObjects(); i++) {
			const objectState_t& o = snap.GetObjectStateByIndex(i);
			const uint32_t bit = 1u << c.visIndex;
			// Index 0 is compared in full whatever the masks say. At other indexes a hidden object
			// keeps an older state on the reader, so it is left out.
			if (c.visIndex == 0 || (o.visMask & bit) != 0) {
				EXPECT_EQ(State(read, o.objectNum), State(snap, o.objectNum)) << o.objectNum;
			}
		}
		// Neither number is 0 in any case of the table, so a call that left them unset would be
		// caught.
		int sequence = 0, baseSequence = 0;
		EXPECT_TRUE(kuSnapShot::PeekDeltaSequence(reinterpret_cast<const char*>(delta.data()),
		                                          static_cast<int>(delta.size()), sequence, baseSequence));
		EXPECT_EQ(sequence, c.sequence);
		EXPECT_EQ(baseSequence, c.baseSequence);
	}
}

TEST_F(SnapShotTest, ReadingMarksStaleDeletedAndTemplateObjects) {
	// Base: 1 visible, 2 stale for peer 1; templates for 3 (from 44) and 4 (from 45).
	kuSnapShot base, snap, templates;
	Add(base, 1, {1, 2, 3});
	Add(base, 2, {4, 4, 4}, ALL & ~2u);
	// Set by hand to put the base in the state a peer would hold: object 2 is hidden and stale,
	// and its return must clear the mark.
	base.FindObjectByID(2)->stale = true;
	// In the base but not added to snap below, so the delta has to delete it.
	Add(base, 5, {8});
	Add(templates, 3, {9, 9, 9});
	templates.FindObjectByID(3)->expectedSequence = 44;
	Add(templates, 5, {7});
	templates.FindObjectByID(5)->expectedSequence = 40;
	Add(snap, 1, {1, 2, 3}, ALL & ~2u);
	Add(snap, 2, {4, 4, 8});
	Add(snap, 3, {9, 9, 10});
	const Bytes delta = writer->Write(snap, base, &templates, 1, 44, 43);
	ASSERT_FALSE(delta.empty());

	kuSnapShot read = base;
	kuSnapShot readTemplates = templates;
	ASSERT_TRUE(read.ReadDeltaForJob(reinterpret_cast<const char*>(delta.data()), static_cast<int>(delta.size()), 1,
	                                 &readTemplates));
	const objectState_t* one = read.FindObjectByID(1);
	EXPECT_TRUE(one->stale);
	// Going stale also clears the object's bit for this index in the reader's mask, while its
	// bytes stay.
	EXPECT_EQ(one->visMask & 2u, 0u);
	EXPECT_EQ(State(read, 1), (Bytes{1, 2, 3}));  // the last state is kept
	const objectState_t* two = read.FindObjectByID(2);
	EXPECT_FALSE(two->stale);
	EXPECT_EQ(State(read, 2), (Bytes{4, 4, 8}));
	// The count takes the number of the delta that changed the object, here 44.
	EXPECT_EQ(two->changedCount, 44);
	EXPECT_TRUE(read.FindObjectByID(3)->createdFromTemplate);
	EXPECT_EQ(State(read, 3), (Bytes{9, 9, 10}));
	EXPECT_FALSE(read.FindObjectByID(2)->createdFromTemplate);
	// Object 5 was deleted by a delta whose base (43) is past its template's sequence (40).
	EXPECT_EQ(State(read, 5), Bytes{});
	// The template's entry is still found but its state is gone, so it can no longer serve as a
	// base for object 5.
	EXPECT_EQ(readTemplates.FindObjectByID(5)->buffer.size, 0);
	EXPECT_EQ(State(readTemplates, 3), (Bytes{9, 9, 9}));

	kuBitMsg msg;
	const int index = read.FindObjectIndexByID(1);
	// The last argument asks to pass over stale objects: true gives -1 for object 1, false gives
	// its number and a message over its 3 bytes, 24 bits.
	EXPECT_EQ(read.GetObjectMsgByIndex(index, msg, true), -1);
	EXPECT_EQ(read.GetObjectMsgByIndex(index, msg, false), 1);
	EXPECT_EQ(msg.GetRemainingReadBits(), 24);
	EXPECT_TRUE(read.ObjectIsStaleByIndex(index));
	// Indexes outside the list are answered with false or 0, so callers need not check the range
	// first.
	EXPECT_FALSE(read.ObjectIsStaleByIndex(99));
	EXPECT_EQ(read.ObjectChangedCountByIndex(-1), 0);
}

TEST_F(SnapShotTest, CutAndRefusedDeltasKeepWhatTheyApplied) {
	kuSnapShot base, snap;
	Add(base, 1, {1});
	Add(snap, 1, {2});
	Add(snap, 2, {3, 3});
	const Bytes plain = Decompress(writer->Write(snap, base, nullptr, 0, 43, 42));
	// 12 bytes of header, then for each object a 2-byte number, a 4-byte size and the state: 2 + 4
	// + 1 = 7 and 2 + 4 + 2 = 8. The last 2 bytes are the end marker, 29 in all.
	ASSERT_EQ(plain.size(), 12u + 7 + 8 + 2);
	const int afterFirst = 12 + 7;
	// Each cut point of the plain stream, compressed again: a cut delta is
	// false and keeps the records before the cut, never half a state.
	for (size_t cut = 0; cut < plain.size(); cut++) {
		SCOPED_TRACE(cut);
		const Bytes delta = Compress(Bytes(plain.begin(), plain.begin() + cut));
		kuSnapShot read = base;
		EXPECT_FALSE(read.ReadDeltaForJob(reinterpret_cast<const char*>(delta.data()), static_cast<int>(delta.size()),
		                                  0, nullptr));
		// Object 1 is whole from byte 19 and object 2 from byte 27. Cuts at 27 and 28 therefore
		// apply both objects and still return false, as the end marker is incomplete.
		EXPECT_EQ(State(read, 1), static_cast<int>(cut) >= afterFirst ? Bytes{2} : Bytes{1});
		EXPECT_EQ(State(read, 2), static_cast<int>(cut) >= afterFirst + 8 ? (Bytes{3, 3}) : Bytes{});
		if (static_cast<int>(cut) < afterFirst + 8) {
			// Before its record is whole, object 2 must not exist at all, not even as an empty
			// entry.
			EXPECT_EQ(read.FindObjectByID(2), nullptr);
		}
	}
	// A size word past 16 bits is no sender's: the delta is read as cut there.
	struct Sized {
		uint32_t size;
	};
	// 0x10000 is the first size that needs more than 16 bits, and 0x80000000 turns negative when
	// held in a signed 32-bit value, so a check of the upper limit alone would let it through.
	for (const Sized s : {Sized{0x10000}, Sized{0x7ffffffd}, Sized{0x80000000u}}) {
		Bytes bad(plain.begin(), plain.begin() + afterFirst);
		// Numbers are sent as steps from the previous object, so the leading 1 after object 1
		// means object 2. The size follows with its low byte first.
		const uint8_t record[] = {
		    1, 0, uint8_t(s.size), uint8_t(s.size >> 8), uint8_t(s.size >> 16), uint8_t(s.size >> 24)};
		bad.insert(bad.end(), record, record + sizeof(record));
		// The 64 filler bytes are far fewer than any of these sizes asks for, so a reader that
		// trusted the size would run past the data.
		bad.resize(bad.size() + 64, 1);
		const Bytes delta = Compress(bad);
		kuSnapShot read = base;
		EXPECT_FALSE(read.ReadDeltaForJob(reinterpret_cast<const char*>(delta.data()), static_cast<int>(delta.size()),
		                                  0, nullptr));
		EXPECT_EQ(State(read, 1), Bytes{2});
		EXPECT_EQ(read.FindObjectByID(2), nullptr);
	}
}

TEST_F(SnapShotTest, CopiesShareBuffersPastAByteOfReferences) {
	kuSnapShot original;
	Add(original, 3, {1, 2, 3});
	const uint8_t* bytes = original.FindObjectByID(3)->buffer.data;
	{
		std::vector<kuSnapShot> copies(300, original);  // a one-byte count would wrap here
		// The original plus 300 copies. The inner scope then destroys the vector, and the count
		// must fall back to exactly 1.
		EXPECT_EQ(original.FindObjectByID(3)->buffer.NumRefs(), 301);
		EXPECT_EQ(copies[299].FindObjectByID(3)->buffer.data, bytes);
	}
	EXPECT_EQ(original.FindObjectByID(3)->buffer.NumRefs(), 1);
	EXPECT_EQ(State(original, 3), (Bytes{1, 2, 3}));
	// Writing into a shared state gives it a buffer of its own.
	kuSnapShot copy = original;
	Add(copy, 3, {1, 2, 4});
	EXPECT_EQ(State(original, 3), (Bytes{1, 2, 3}));
	EXPECT_EQ(State(copy, 3), (Bytes{1, 2, 4}));
	// A sole owner of the same size writes in place.
	const uint8_t* own = copy.FindObjectByID(3)->buffer.data;
	Add(copy, 3, {7, 7, 7});
	EXPECT_EQ(copy.FindObjectByID(3)->buffer.data, own);
}

TEST_F(SnapShotTest, ObjectsStaySortedAndFound) {
	kuSnapShot s;
	for (int num : {40, 3, 17, 0, 65534, 17, 8}) {
		Add(s, num, {static_cast<uint8_t>(num)});
	}
	// Seven numbers were added but 17 came twice, and the second add replaced the first. The order
	// is now 0, 3, 8, 17, 40, 65534.
	ASSERT_EQ(s.NumObjects(), 6);
	int previous = -1;
	for (int i = 0; i < s.NumObjects(); i++) {
		EXPECT_GT(s.GetObjectStateByIndex(i).objectNum, previous);
		previous = s.GetObjectStateByIndex(i).objectNum;
	}
	EXPECT_EQ(s.FindObjectIndexByID(17), 3);
	EXPECT_EQ(s.FindObjectIndexByID(18), -1);
	// For a missing number BinarySearch gives the place where it would go in: 18 belongs before
	// 40, at index 4. FindObjectIndexByID gives -1 instead.
	EXPECT_EQ(s.BinarySearch(18), 4);
	// Object 9 is created without a state, so it counts as an object until CleanupEmptyStates
	// removes it.
	s.FindOrCreateObjectByID(9);
	EXPECT_EQ(s.NumObjects(), 7);
	s.CleanupEmptyStates();
	EXPECT_EQ(s.NumObjects(), 6);
	// UpdateExpectedSeq replaces only the waiting value -2. Object 3 still has 0 and must be left
	// alone.
	s.FindObjectByID(8)->expectedSequence = -2;
	s.UpdateExpectedSeq(77);
	EXPECT_EQ(s.FindObjectByID(8)->expectedSequence, 77);
	EXPECT_EQ(s.FindObjectByID(3)->expectedSequence, 0);

	kuSnapShot other;
	// With true as the last argument the copy is hidden at all indexes, but it shares the source's
	// buffer instead of duplicating the bytes.
	EXPECT_TRUE(other.CopyObject(s, 40, true));
	EXPECT_FALSE(other.CopyObject(s, 41));
	EXPECT_EQ(other.FindObjectByID(40)->visMask, 0u);
	EXPECT_EQ(other.FindObjectByID(40)->buffer.data, s.FindObjectByID(40)->buffer.data);
	Add(other, 3, {3, 4});
	EXPECT_EQ(other.CompareObject(&s, 40), 0);
	EXPECT_EQ(other.CompareObject(&s, 3), 1);  // one byte longer
	Add(other, 3, {5, 4});
	// The result counts differing bytes: s holds {3}, so {5, 4} has one changed byte and one
	// extra. Limited to the range 0 to 1 below, only the first byte counts.
	EXPECT_EQ(other.CompareObject(&s, 3), 2);
	EXPECT_EQ(other.CompareObject(&s, 3, 0, 1), 1);
	// The highest usable number is 0xfffe. The end marker is written as the step from the last
	// object to 0xffff, so an object with that number could not be told from the end.
	EXPECT_THROW(s.FindOrCreateObjectByID(0xffff), kuException);
}

TEST_F(SnapShotTest, ApplyingTemplateMessages) {
	kuSnapShot base, snap, templates;
	Add(templates, 6, {10, 20, 30});
	Add(snap, 6, {10, 20, 31});
	Add(snap, 7, {1});
	const Bytes delta = writer->Write(snap, base, &templates, 0, 43, -1);
	kuSnapShot read;
	ASSERT_TRUE(read.ReadDeltaForJob(reinterpret_cast<const char*>(delta.data()), static_cast<int>(delta.size()), 0,
	                                 &templates));
	// The message is added byte by byte to the current state: 10, 20, 31 becomes 11, 21, 32. Its
	// fourth byte lies past the 3-byte state and has no effect.
	const uint8_t change[] = {1, 1, 1, 1};
	kuBitMsg msg;
	msg.InitRead(change, sizeof(change));
	read.ApplyToExistingState(6, msg);
	EXPECT_EQ(State(read, 6), (Bytes{11, 21, 32}));
	EXPECT_EQ(State(templates, 6), (Bytes{10, 20, 30}));  // the shared template is not touched
	// Without the flag the message must leave the object unchanged.
	read.FindObjectByID(7)->createdFromTemplate = false;
	read.ApplyToExistingState(7, msg);
	EXPECT_EQ(State(read, 7), Bytes{1});
}

TEST_F(SnapShotTest, StatesThatCodingWouldGrowStillRoundTrip) {
	// Isolated zeros double under zero-run coding: these go through the LZW
	// job's own coder, the biggest at the 16-bit limit.
	for (int size : {16, 1000, 65535}) {
		SCOPED_TRACE(size);
		Bytes state(size);
		for (int i = 0; i < size; i++) {
			// Alternates 0, 1, 0, 1, so no zero has another zero beside it.
			state[i] = (i % 2) == 0 ? 0 : 1;
		}
		kuSnapShot base, snap;
		Add(snap, 2, state);
		// A small object after the large one shows that the reader is still in step once the large
		// state has been unpacked.
		Add(snap, 3, {5});
		const Bytes delta = writer->Write(snap, base, nullptr, 0, 43, -1, 100000);
		ASSERT_FALSE(delta.empty());
		// The first header belongs to object 2, and -1 says that its state was not zero-run coded
		// beforehand.
		EXPECT_EQ(writer->headers[0].compressedSize, -1);
		kuSnapShot read;
		EXPECT_TRUE(read.ReadDeltaForJob(reinterpret_cast<const char*>(delta.data()), static_cast<int>(delta.size()), 0,
		                                 nullptr));
		EXPECT_EQ(Describe(read), Describe(snap));
	}
}

TEST_F(SnapShotTest, EmptyAndOversizedStatesAreSkipped) {
	kuSnapShot base, snap;
	Add(base, 1, {1});
	// An empty state is not a deletion: the object is passed over, and the reader keeps {1} from
	// the base.
	Add(snap, 1, {});
	Add(snap, 2, Bytes(70000, 3));
	Add(snap, 3, {4});
	const Bytes delta = writer->Write(snap, base, nullptr, 0, 43, 42);
	kuSnapShot read = base;
	EXPECT_TRUE(
	    read.ReadDeltaForJob(reinterpret_cast<const char*>(delta.data()), static_cast<int>(delta.size()), 0, nullptr));
	EXPECT_EQ(Describe(read), "1: 1\n3: 4\n");
	// Both warnings come from the single Write, in object order. Reading the delta adds none.
	ASSERT_EQ(testCommon.warnings.size(), 2u);
	EXPECT_EQ(testCommon.warnings[0], "Snap obj [1] state.size <= 0... skipping ");
	EXPECT_EQ(testCommon.warnings[1], "Snap obj [2] state.size > max packet length. Skipping... ");
}

TEST_F(SnapShotTest, JobLimits) {
	kuSnapShot base, snap;
	// One object per LZW job once the object memory holds only one.
	for (int i = 0; i < 40; i++) {
		Add(snap, i, Bytes(40, static_cast<uint8_t>(i + 1)));
	}
	// With 48 bytes of object memory a second 40-byte state does not fit, so 40 objects need 40
	// LZW jobs and only 32 are available.
	EXPECT_THROW(writer->Write(snap, base, nullptr, 0, 43, -1, 100000, 48), kuException);
	EXPECT_NE(testCommon.errors.back().find("SubmitLZWJob: Not enough lzwParams."), std::string::npos);
	// An object bigger than the whole object memory.
	EXPECT_THROW(writer->Write(snap, base, nullptr, 0, 43, -1, 100000, 32), kuException);
	EXPECT_NE(testCommon.errors.back().find("does not fit the job memory"), std::string::npos);
	// 4097 object jobs in one delta.
	kuSnapShot many;
	for (int i = 0; i < 4097; i++) {
		Add(many, i, {1});
	}
	EXPECT_THROW(writer->Write(many, base, nullptr, 0, 43, -1, 100000), kuException);
	EXPECT_NE(testCommon.errors.back().find("Out of parms for snapshot jobs."), std::string::npos);
	// 4096 objects go through 16 header batches and still make one stream.
	many.FreeObjectState(many.FindObjectIndexByID(4096));
	const Bytes delta = writer->Write(many, base, nullptr, 0, 43, -1, 100000);
	ASSERT_FALSE(delta.empty());
	EXPECT_TRUE(writer->out.fullSnap);
	kuSnapShot read;
	EXPECT_TRUE(
	    read.ReadDeltaForJob(reinterpret_cast<const char*>(delta.data()), static_cast<int>(delta.size()), 0, nullptr));
	EXPECT_EQ(Describe(read), Describe(many));
}

TEST_F(SnapShotTest, PartialDeltasStopNearTheOptimalSize) {
	kuSnapShot base, snap;
	uint32_t x = 7;
	for (int i = 0; i < 300; i++) {
		Bytes state(40);
		for (uint8_t& b : state) {
			// A fixed generator with unsigned wrap-around gives the same bytes on each run, and
			// they are noisy enough that LZW cannot shrink them much.
			x = x * 1103515245 + 12345;
			b = static_cast<uint8_t>(x >> 16);
		}
		Add(snap, i * 3, state);
	}
	struct Row {
		int optimal;
		int maxHeaders;
	};
	// The second 1000-byte row uses batches of 16 headers, to show that the size limit holds
	// whatever the batch length.
	for (const Row row : {Row{200, 256}, Row{1000, 256}, Row{1000, 16}, Row{3000, 256}}) {
		SCOPED_TRACE(row.optimal);
		const Bytes delta = writer->Write(snap, base, nullptr, 0, 43, -1, row.optimal, 131072, row.maxHeaders);
		ASSERT_FALSE(delta.empty());
		EXPECT_FALSE(writer->out.fullSnap);
		// Past the optimal size by less than one object record.
		EXPECT_GE(static_cast<int>(delta.size()), row.optimal);
		// One record is 2 + 4 + 40 = 46 bytes before packing; the rest of the 60 leaves room for
		// what coding adds.
		EXPECT_LT(static_cast<int>(delta.size()), row.optimal + 60);
		kuSnapShot read;
		// A partial delta has no end marker, so it returns false like a cut one, yet the objects
		// it carried are applied.
		EXPECT_FALSE(read.ReadDeltaForJob(reinterpret_cast<const char*>(delta.data()), static_cast<int>(delta.size()),
		                                  0, nullptr));
		ASSERT_GT(read.NumObjects(), 0);
		// A prefix of the objects, each whole.
		for (int i = 0; i < read.NumObjects(); i++) {
			const int num = read.GetObjectStateByIndex(i).objectNum;
			EXPECT_EQ(num, i * 3);
			EXPECT_EQ(State(read, num), State(snap, num));
		}
	}
	// A full stream buffer drops the object that did not fit.
	const Bytes delta = writer->Write(snap, base, nullptr, 0, 43, -1, 100000);
	EXPECT_FALSE(writer->out.fullSnap);
	EXPECT_LE(delta.size(), 8192u);
	EXPECT_GT(delta.size(), 8000u);
}

TEST_F(SnapShotTest, FileFormWrittenAndReadBack) {
	kuSnapShot base, snap;
	Add(base, 1, {10, 20, 30});
	Add(base, 2, {5, 5});
	Add(base, 4, {1, 1, 1}, ALL & ~2u);
	Add(snap, 1, {11, 20, 30, 40});
	Add(snap, 3, {0, 0, 7});
	Add(snap, 4, {1, 1, 2});
	snap.SetTime(0x01020304);
	kuFile_Memory out("delta");
	ASSERT_TRUE(snap.WriteDelta(base, 1, &out, 1000));
	// This form is unpacked and has the high byte first. Each object is a 2-byte step from the
	// previous number, a 4-byte size and the state. The marker at the end is the step from object
	// 4 to 0xffff: 0xfffb.
	const Bytes expected = {1,    2,   3,    4,                                       // time
	                        0,    1,   0,    0,    0,    4,    1, 0, 0, 40,           // 1: differences, then raw
	                        0,    1,   0,    0,    0,    0,                           // 2 deleted
	                        0,    1,   0,    0,    0,    3,    0, 0, 7,               // 3 new
	                        0,    1,   0x7f, 0xff, 0xff, 0xfe, 0, 0, 0, 3,  0, 0, 1,  // 4 visible again
	                        0xff, 0xfb};
	const uint8_t* data = reinterpret_cast<const uint8_t*>(out.GetDataPtr());
	const Bytes written(data, data + out.Length());
	EXPECT_EQ(written, expected);

	kuSnapShot read = base;
	read.FindObjectByID(4)->stale = true;
	kuFile_Memory in("delta", reinterpret_cast<const char*>(written.data()), static_cast<int>(written.size()));
	EXPECT_TRUE(read.ReadDelta(&in, 1));
	EXPECT_EQ(Describe(read), Describe(snap));
	EXPECT_EQ(read.GetTime(), 0x01020304);
	EXPECT_FALSE(read.FindObjectByID(4)->stale);
	// The file form carries no sequence, so the changed object's count is 1 here and not a delta
	// number as in the job form.
	EXPECT_EQ(read.FindObjectByID(1)->changedCount, 1);

	// Limits: the records that fit below maxLength, then false without an end marker.
	struct Row {
		int maxLength, optimal;
		size_t bytes;
	};
	// Records end at bytes 14, 20, 29 and 42, and the marker at 44. A maximum of 41 thus stops at
	// 29, and 42 holds all objects but no marker. An optimal size of 10 stops after the record
	// that passes it, at 14; 0 sets no such limit.
	for (const Row row :
	     {Row{20, 0, 20}, Row{41, 0, 29}, Row{42, 0, 42}, Row{44, 0, 44}, Row{1000, 10, 14}, Row{1000, 20, 20}}) {
		SCOPED_TRACE(row.maxLength);
		kuFile_Memory cut("delta");
		EXPECT_EQ(snap.WriteDelta(base, 1, &cut, row.maxLength, row.optimal), row.bytes == expected.size());
		EXPECT_EQ(static_cast<size_t>(cut.Length()), row.bytes);
	}
	// A cut file and a size past the file's end read as cut, keeping what came before.
	for (size_t at : {size_t(3), size_t(9), size_t(16), size_t(22), expected.size() - 1}) {
		SCOPED_TRACE(at);
		kuSnapShot part = base;
		kuFile_Memory in2("delta", reinterpret_cast<const char*>(written.data()), static_cast<int>(at));
		EXPECT_FALSE(part.ReadDelta(&in2, 1));
	}
	// The size claims about two billion bytes while three follow. The read must fail and leave
	// object 1 as it was in the base.
	Bytes huge = {0, 0, 0, 0, 0, 1, 0x7f, 0xff, 0xff, 0xfd, 1, 2, 3};
	kuSnapShot part = base;
	kuFile_Memory in3("delta", reinterpret_cast<const char*>(huge.data()), static_cast<int>(huge.size()));
	EXPECT_FALSE(part.ReadDelta(&in3, 0));
	EXPECT_EQ(State(part, 1), (Bytes{10, 20, 30}));
}

TEST_F(SnapShotTest, ReadingUnderAllocationFailuresLeaksNothing) {
	kuSnapShot base, snap;
	for (int i = 0; i < 40; i++) {
		Add(base, i * 2, Bytes(20, static_cast<uint8_t>(i)));
		// For each i divisible by 3 the number moves up by one, so the old object is deleted and a
		// new one is created. The others keep their number and grow from 20 to 24 bytes, so
		// reading covers all three paths.
		Add(snap, i * 2 + (i % 3 == 0 ? 1 : 0), Bytes(24, static_cast<uint8_t>(i * 7)));
	}
	const Bytes delta = writer->Write(snap, base, nullptr, 0, 43, 42, 100000);
	ASSERT_FALSE(delta.empty());
	const std::string expected = Describe(snap);
	const int runs = kuTestSweepAllocationFailures([&] {
		// Each run starts from a new copy of the base, so what a failed run left half applied
		// cannot reach the next.
		kuSnapShot read = base;
		if (!read.ReadDeltaForJob(reinterpret_cast<const char*>(delta.data()), static_cast<int>(delta.size()), 0,
		                          nullptr)) {
			return false;
		}
		// Reached only when the read succeeded, in which case the result must be complete. False
		// tells the sweep that this run was stopped.
		EXPECT_EQ(Describe(read), expected);
		return true;
	});
	// Guards against a sweep that ends at once and so proves nothing: the read has to go through
	// more than ten runs.
	EXPECT_GT(runs, 10);
}

}  // namespace
