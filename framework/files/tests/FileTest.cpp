/*
 * Checks the kuFile kinds against each other: what is written through the common interface must
 * read back alike from memory, a bit message, the disk, a container entry and a cached file.
 * WriteEveryType and ExpectEveryType are the shared halves of that check and must keep the same
 * order of values, with EVERY_TYPE_BYTES as their total. Other tests fix the byte layout, text
 * formatting, growth and seeking. Misuse shows as one of two exceptions, kuException for errors a
 * caller can recover from and kuTestFatalError for fatal ones, each recorded in testCommon.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "kulib/BitMsg.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"
#include "tests/support/TestCommon.h"

namespace {

class FileTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

// Copies by length and not up to the first zero, so binary contents compare in full.
std::string Bytes(const kuFile_Memory& f) {
	return std::string(f.GetDataPtr(), f.Length());
}

// Writes one of every typed value, then reads them back and compares.
void WriteEveryType(kuFile* f) {
	// A value added here also needs its read in ExpectEveryType, at the same place, and its size
	// in EVERY_TYPE_BYTES.
	f->WriteInt(-123456789);
	f->WriteUnsignedInt(0xdeadbeefu);
	f->WriteShort(-1234);
	f->WriteUnsignedShort(65000);
	f->WriteChar('x');
	f->WriteUnsignedChar(200);
	f->WriteFloat(-2.5f);
	f->WriteBool(true);
	f->WriteString("some text");
	f->WriteVec2(kuVec2(1, 2));
	f->WriteVec3(kuVec3(3, 4, 5));
	f->WriteVec4(kuVec4(6, 7, 8, 9));
	kuVec6 v6;
	for (int i = 0; i < 6; i++) {
		// Fills in 10 to 15, so the last component is the 15 that the reader checks.
		v6[i] = 10.0f + i;
	}
	f->WriteVec6(v6);
	f->WriteMat3(kuMat3(1, 2, 3, 4, 5, 6, 7, 8, 9));
}

// Needs a file standing at its first byte and ending right after the last value, since the final
// read expects nothing more.
void ExpectEveryType(kuFile* f) {
	int i = 0;
	unsigned int u = 0;
	short s = 0;
	unsigned short us = 0;
	char c = 0;
	unsigned char uc = 0;
	float fl = 0;
	bool b = false;
	kuStr str;
	kuVec2 v2;
	kuVec3 v3;
	kuVec4 v4;
	kuVec6 v6;
	kuMat3 m;
	// Each read returns the number of bytes it took, so a value of the wrong width shows here
	// before the values are compared.
	EXPECT_EQ(f->ReadInt(i), 4);
	EXPECT_EQ(f->ReadUnsignedInt(u), 4);
	EXPECT_EQ(f->ReadShort(s), 2);
	EXPECT_EQ(f->ReadUnsignedShort(us), 2);
	EXPECT_EQ(f->ReadChar(c), 1);
	EXPECT_EQ(f->ReadUnsignedChar(uc), 1);
	EXPECT_EQ(f->ReadFloat(fl), 4);
	EXPECT_EQ(f->ReadBool(b), 1);
	// Returns the 9 characters of the text, although the string takes 13 bytes in the file with
	// its length.
	EXPECT_EQ(f->ReadString(str), 9);
	EXPECT_EQ(f->ReadVec2(v2), 8);
	EXPECT_EQ(f->ReadVec3(v3), 12);
	EXPECT_EQ(f->ReadVec4(v4), 16);
	EXPECT_EQ(f->ReadVec6(v6), 24);
	EXPECT_EQ(f->ReadMat3(m), 36);
	EXPECT_EQ(i, -123456789);
	EXPECT_EQ(u, 0xdeadbeefu);
	EXPECT_EQ(s, -1234);
	// 65000 doesn't fit a signed short and 200 doesn't fit a signed char, so a mix-up of signs
	// would show.
	EXPECT_EQ(us, 65000);
	EXPECT_EQ(c, 'x');
	EXPECT_EQ(uc, 200);
	EXPECT_EQ(fl, -2.5f);
	EXPECT_TRUE(b);
	EXPECT_STREQ(str.c_str(), "some text");
	EXPECT_TRUE(v2 == kuVec2(1, 2));
	EXPECT_TRUE(v3 == kuVec3(3, 4, 5));
	EXPECT_TRUE(v4 == kuVec4(6, 7, 8, 9));
	EXPECT_EQ(v6[5], 15.0f);
	EXPECT_TRUE(m == kuMat3(1, 2, 3, 4, 5, 6, 7, 8, 9));
	// Past the end nothing more comes.
	EXPECT_EQ(f->ReadInt(i), 0);
}

// The 13 is the string: 4 bytes of length and 9 of text. The sum is 128.
const int EVERY_TYPE_BYTES = 4 + 4 + 2 + 2 + 1 + 1 + 4 + 1 + 13 + 8 + 12 + 16 + 24 + 36;

TEST_F(FileTest, TypedValuesRoundTripOnEveryFileKind) {
	// memory
	kuFile_Memory mem;
	WriteEveryType(&mem);
	EXPECT_EQ(mem.Length(), EVERY_TYPE_BYTES);
	// Switches the file from writing to reading and goes back to its start.
	mem.MakeReadOnly();
	ExpectEveryType(&mem);

	// bit message
	byte msgBuffer[512];
	kuBitMsg msg;
	msg.InitWrite(msgBuffer, sizeof(msgBuffer));
	kuFile_BitMsg writer(msg);
	WriteEveryType(&writer);
	EXPECT_EQ(writer.Length(), EVERY_TYPE_BYTES);
	kuBitMsg readMsg;
	// Reads the same buffer through a second message, limited to the bytes that the writer put
	// into msg.
	readMsg.InitRead(msgBuffer, msg.GetSize());
	// The cast to const picks the constructor that reads; a non-const message opens the file for
	// writing, as above.
	kuFile_BitMsg reader(static_cast<const kuBitMsg&>(readMsg));
	ExpectEveryType(&reader);

	// disk
	const std::string path = testing::TempDir() + "kufile_types.bin";
	kuFile* disk = fileSystem->OpenExplicitFileWrite(path.c_str());
	ASSERT_NE(disk, nullptr);
	WriteEveryType(disk);
	EXPECT_EQ(disk->Length(), EVERY_TYPE_BYTES);
	// Closed before it is opened again, so that buffered bytes reach the disk.
	fileSystem->CloseFile(disk);
	disk = fileSystem->OpenExplicitFileRead(path.c_str());
	ASSERT_NE(disk, nullptr);
	ExpectEveryType(disk);
	fileSystem->CloseFile(disk);

	// a container entry: the values sit between other bytes of the container
	kuFile_Memory container;
	container.Write("HEAD", 4);
	container.Write(mem.GetDataPtr(), mem.Length());
	container.Write("TAIL", 4);
	container.MakeReadOnly();
	// The entry starts after the 4 bytes of "HEAD" and is as long as the values. The last read in
	// ExpectEveryType then proves that it stops at its own end and doesn't run on into "TAIL".
	kuFile_InnerResource inner("entry", &container, 4, mem.Length());
	ExpectEveryType(&inner);

	// a disk file with a window in memory
	kuFile* cached = fileSystem->OpenExplicitPakFile(path.c_str());
	ASSERT_NE(cached, nullptr);
	static_cast<kuFile_Cached*>(cached)->CacheData(0, EVERY_TYPE_BYTES);
	// Reading has to begin at the first byte, wherever filling the window left the position.
	EXPECT_EQ(cached->Seek(0, FS_FROM_START), 0);
	ExpectEveryType(cached);
	fileSystem->CloseFile(cached);
	remove(path.c_str());
}

TEST_F(FileTest, TypedValuesAreLittleEndianAndStringsCarryTheirLength) {
	kuFile_Memory f;
	f.WriteInt(0x01020304);
	f.WriteShort(0x0506);
	f.WriteString("abc");
	f.WriteBool(true);
	f.WriteFloat(1.0f);
	// 4 + 2 + 4 + 3 + 1 + 4 = 18 bytes. 1.0f is 0x3f800000, hence 00 00 80 3f. The literal is
	// split before "abc" because those letters are hex digits and would join the \x00 in front of
	// them.
	EXPECT_EQ(Bytes(f), std::string("\x04\x03\x02\x01\x06\x05\x03\x00\x00\x00"
	                                "abc\x01\x00\x00\x80\x3f",
	                                18));
	kuFile_Memory r("r", "\x80", 1);
	bool b = false;
	EXPECT_EQ(r.ReadBool(b), 1);
	EXPECT_TRUE(b);  // any non-zero byte
}

TEST_F(FileTest, ReadStringRefusesBadLengthsAndStopsAtTheEnd) {
	// The raw bytes of a stored string, what ReadString must return for them, and the text it must
	// leave behind.
	struct Case {
		std::string bytes;
		int result;
		const char* text;  // "kept" means the string is unchanged
	};
	const Case cases[] = {
	    {std::string("\x03\x00\x00\x00xyz", 7), 3, "xyz"},
	    {std::string("\xff\xff\xff\xff", 4), 0, "kept"},  // negative
	    {std::string("\xff\xff\xff\x7f"
	                 "ab",
	                 6),
	     0, "kept"},  // far beyond any sane string
	    {std::string("\x0a\x00\x00\x00"
	                 "ab",
	                 6),
	     2, "ab"},                                // truncated: only what is there
	    {std::string("\x05\x00", 2), 0, "kept"},  // the length itself is cut
	};
	for (const Case& c : cases) {
		kuFile_Memory f("case", c.bytes.data(), (int)c.bytes.size());
		// The size comes from the std::string, so zeros inside a case count as data.
		kuStr s = "kept";
		EXPECT_EQ(f.ReadString(s), c.result) << c.bytes.size();
		EXPECT_STREQ(s.c_str(), c.text) << c.bytes.size();
	}
}

TEST_F(FileTest, PrintfEndsLinesWithCarriageReturnsAndVPrintfDoesNot) {
	kuFile_Memory f;
	// Three characters become four bytes, as the line feed gains a carriage return, and the return
	// value counts the bytes written.
	EXPECT_EQ(f.Printf("a\nb"), 4);
	EXPECT_EQ(Bytes(f), "a\r\nb");
	kuFile_Memory g;
	// VPrintf takes a va_list, which needs a function with "..." around it; this one passes its
	// arguments on.
	auto vprint = [&](const char* fmt, ...) {
		va_list args;
		va_start(args, fmt);
		const int n = g.VPrintf(fmt, args);
		va_end(args);
		return n;
	};
	EXPECT_EQ(vprint("%s\n%d", "a", 7), 3);
	EXPECT_EQ(Bytes(g), "a\n7");
	// Long texts are cut, never overrun.
	kuFile_Memory h;
	const std::string big(20000, 'q');
	// Returns what was really written, not the 20000 characters asked for.
	EXPECT_EQ(h.Printf("%s", big.c_str()), 16382);
}

TEST_F(FileTest, WriteFloatStringFormatsAndReportsBadConversions) {
	kuFile_Memory f;
	// A plain %f drops zeros after the point, so 1.0 gives "1" and 0.125 stays, while 100.0 keeps
	// the zeros before it. A given precision is kept: %.2f gives "1.00".
	f.WriteFloatString("%f %f|%.2f|%5d|%x|%g|%f|%f", 1.0, 0.125, 1.0, 42, 255, 2.5, 100.0, 0.0);
	// The doubled backslashes reach the function as a backslash and a letter, and the function
	// itself turns them into a line feed, a tab and a backslash.
	f.WriteFloatString("%s %c %% \\n\\t\\\\", "str", 'z');
	EXPECT_EQ(Bytes(f), "1 0.125|1.00|   42|ff|2.5|100|0str z %% \n\t\\");

	// Size prefixes, the space flag and the conversions p and F are refused with an error instead
	// of being printed wrongly.
	for (const char* bad : {"%ld", "%hd", "% d", "%p", "%F"}) {
		kuFile_Memory g;
		testCommon.Clear();
		EXPECT_THROW(g.WriteFloatString(bad, 1), kuException) << bad;
		ASSERT_EQ(testCommon.errors.size(), 1u) << bad;
		EXPECT_EQ(testCommon.errors[0].find("FS_WriteFloatString: invalid format %"), 0u) << testCommon.errors[0];
	}
	kuFile_Memory g;
	testCommon.Clear();
	EXPECT_THROW(g.WriteFloatString("a\\qb"), kuException);
	ASSERT_EQ(testCommon.errors.size(), 1u);
	EXPECT_EQ(testCommon.errors[0], "FS_WriteFloatString: unknown escape character 'q'");
}

TEST_F(FileTest, MemoryFileGrowsInStepsAndOverwritesKeepTheSize) {
	kuFile_Memory f;
	EXPECT_EQ(f.Write("0123456789", 10), 10);
	EXPECT_EQ(f.Length(), 10);
	// Ten bytes are used, but the buffer is taken in a larger step, so small writes that follow
	// don't allocate again.
	EXPECT_EQ(f.GetAllocated(), 16384u);
	// A zero is kept after the data, outside the length.
	EXPECT_EQ(f.GetDataPtr()[10], '\0');

	// Writing over the start leaves the file as long as it was.
	ASSERT_EQ(f.Seek(0, FS_FROM_START), 0);
	EXPECT_EQ(f.Write("ab", 2), 2);
	EXPECT_EQ(f.Length(), 10);
	EXPECT_EQ(Bytes(f), "ab23456789");
	// Writing across the end grows it to the end of the write.
	ASSERT_EQ(f.Seek(8, FS_FROM_START), 0);
	EXPECT_EQ(f.Write("XYZ", 3), 3);
	// Starting at 8, three bytes end at 11: two replace "89" and one is new.
	EXPECT_EQ(Bytes(f), "ab234567XYZ");
	EXPECT_EQ(f.GetDataPtr()[11], '\0');

	// A fixed caller buffer never grows: overflowing it is an error and nothing changes.
	char buffer[8];
	kuFile_Memory fixed("fixed", buffer, sizeof(buffer));
	EXPECT_EQ(fixed.Write("1234", 4), 4);
	// 4 + 4 would fill the 8 bytes exactly and is still refused, so a caller's buffer must be
	// larger than the data meant for it.
	EXPECT_THROW(fixed.Write("5678", 4), kuException);
	EXPECT_EQ(fixed.Length(), 4);
	EXPECT_EQ(std::string(buffer, 4), "1234");
}

TEST_F(FileTest, SeekingFromTheEndIsTheEndPlusTheOffsetForEveryKind) {
	const std::string path = testing::TempDir() + "kufile_seek.bin";
	kuFile* w = fileSystem->OpenExplicitFileWrite(path.c_str());
	ASSERT_NE(w, nullptr);
	w->Write("0123456789", 10);
	fileSystem->CloseFile(w);

	kuFile_Memory mem("mem", "0123456789", 10);
	kuFile* disk = fileSystem->OpenExplicitFileRead(path.c_str());
	ASSERT_NE(disk, nullptr);
	kuFile_Memory container("c", "0123456789", 10);
	kuFile_InnerResource inner("inner", &container, 0, 10);
	for (kuFile* f : std::vector<kuFile*>{&mem, disk, &inner}) {
		EXPECT_EQ(f->Seek(0, FS_FROM_END), 0) << f->GetName();
		EXPECT_EQ(f->Tell(), 10) << f->GetName();
		EXPECT_EQ(f->Seek(-3, FS_FROM_END), 0) << f->GetName();
		// 10 - 3 = 7, and the byte at 7 is the character '7', which ties the position to the
		// contents.
		EXPECT_EQ(f->Tell(), 7) << f->GetName();
		char c = 0;
		EXPECT_EQ(f->Read(&c, 1), 1);
		EXPECT_EQ(c, '7') << f->GetName();
	}
	fileSystem->CloseFile(disk);
	remove(path.c_str());

	// Memory files clamp seeks outside the data; container entries refuse them.
	EXPECT_EQ(mem.Seek(-1, FS_FROM_START), -1);
	// The return value reports the failure, yet the position has moved to the nearest end of the
	// data: 0 here, and 10 for the seek to 11.
	EXPECT_EQ(mem.Tell(), 0);
	EXPECT_EQ(mem.Seek(11, FS_FROM_START), -1);
	EXPECT_EQ(mem.Tell(), 10);
	// 10 is the length of the entry. From the start that offset is refused, though the loop
	// reached the same place with offset 0 from the end.
	EXPECT_EQ(inner.Seek(10, FS_FROM_START), -1);
	char c;
	EXPECT_EQ(inner.Read(&c, 1), 0);
	EXPECT_EQ(inner.Seek(1, FS_FROM_END), -1);
}

TEST_F(FileTest, WrongModesAndOriginsAreFatal) {
	// Pairs the exact fatal message with the call that must cause it.
	const std::vector<std::pair<std::string, std::function<void()>>> cases = {
	    {"kuFile_Memory::Read: ro not opened in read mode",
	     [] {
		     // A file made from a name alone is open for writing; one made from constant data, as
		     // in the next case, is open for reading.
		     kuFile_Memory f("ro");
		     char c;
		     f.Read(&c, 1);
	     }},
	    {"kuFile_Memory::Write: wo not opened in write mode",
	     [] {
		     kuFile_Memory f("wo", "x", 1);
		     f.Write("y", 1);
	     }},
	    {"kuFile_Memory::Seek: bad origin for m\n",
	     [] {
		     kuFile_Memory f("m");
		     f.Seek(0, (fsOrigin_t)3);  // unnamed, yet within what the type holds
	     }},
	    {"kuFile_InnerResource::Seek: bad origin for i\n",
	     [] {
		     // The null container does no harm, because the bad origin ends the call first.
		     kuFile_InnerResource f("i", nullptr, 0, 1);
		     f.Seek(0, (fsOrigin_t)3);  // unnamed, yet within what the type holds
	     }},
	    {"kuFile::Read: cannot read from kuFile",
	     [] {
		     // The base class has no data of its own, and reading from it directly is fatal.
		     kuFile f;
		     char c;
		     f.Read(&c, 1);
	     }},
	};
	for (const auto& c : cases) {
		testCommon.Clear();
		EXPECT_THROW(c.second(), kuTestFatalError) << c.first;
		ASSERT_EQ(testCommon.fatalErrors.size(), 1u) << c.first;
		EXPECT_EQ(testCommon.fatalErrors[0], c.first);
	}
	const std::string path = testing::TempDir() + "kufile_mode.bin";
	kuFile* w = fileSystem->OpenExplicitFileWrite(path.c_str());
	ASSERT_NE(w, nullptr);
	// Leaves an empty file behind, which is enough to open for reading and then try to write.
	fileSystem->CloseFile(w);
	kuFileLocal r(fileSystem->OpenExplicitFileRead(path.c_str()));
	testCommon.Clear();
	EXPECT_THROW(r->Write("x", 1), kuTestFatalError);
	ASSERT_EQ(testCommon.fatalErrors.size(), 1u);
	EXPECT_EQ(testCommon.fatalErrors[0], "kuFile_Permanent::Write: " + path + " not opened in write mode");
	remove(path.c_str());
}

TEST_F(FileTest, MemoryFileBuffersChangeHandsAsDocumented) {
	kuFile_Memory f("sized");
	f.SetLength(100);
	EXPECT_EQ(f.Length(), 100);
	// SetLength allocates just what was asked, unlike a growing write.
	EXPECT_EQ(f.GetAllocated(), 100u);  // exact, no step
	f.TruncateData(10);
	EXPECT_EQ(f.Length(), 10);
	// The length is 10 by now, but the limit is the 100 bytes allocated, which 101 exceeds.
	EXPECT_THROW(f.TruncateData(101), kuException);
	kuFile_Memory fixed("fixed");
	fixed.SetMaxLength(50);
	// Setting the maximum allocates the 50 bytes but leaves the file empty. Past that maximum,
	// both ways of growing throw.
	EXPECT_EQ(fixed.Length(), 0);
	EXPECT_EQ(fixed.GetAllocated(), 50u);
	EXPECT_THROW(fixed.SetLength(51), kuException);
	EXPECT_THROW(fixed.PreAllocate(51), kuException);
	f.Clear(true);
	EXPECT_EQ(f.Length(), 0);
	// Clearing with true gives up the buffer as well as the contents, so pointers taken from
	// GetDataPtr earlier are no longer valid.
	EXPECT_EQ(f.GetDataPtr(), nullptr);
}

}  // namespace
