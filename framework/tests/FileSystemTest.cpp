/*
 * Exercises the file system through real files in a scratch folder: floats written as trimmed
 * text, writes placed under a base folder that a cvar names, names that must be refused, and
 * whole-file loads. SetUp empties the folder and points test_fs_path at it before each test. The
 * write tests then go through fileSystem and check the bytes with Contents, which uses plain stdio
 * and so doesn't depend on the code being tested. The last test puts its file below fs_basepath
 * instead, because ReadFile takes only a relative name.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/CVarSystem.h"
#include "framework/FileSystem.h"
#include "kulib/Heap.h"
#include "tests/support/TestCommon.h"

namespace {

class FileSystemTest : public testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		folder = testing::TempDir() + "kufs_test";
		// A failed assertion here makes gtest skip the test body, so no test runs on leftovers of
		// an earlier one.
		ASSERT_EQ(system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()), 0);
		cvarSystem->SetCVarString("test_fs_path", folder.c_str(), 0);
	}
	std::string Contents(const std::string& path) {
		std::string out;
		FILE* f = fopen(path.c_str(), "rb");
		if (!f) {
			// The marker keeps an absent file apart from an empty one, which gives an empty
			// string.
			return "<missing>";
		}
		char buf[256];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
			out.append(buf, n);
		}
		fclose(f);
		return out;
	}
	std::string folder;
};

TEST_F(FileSystemTest, WriteFloatStringTrimsBareFloats) {
	const std::string path = folder + "/floats.txt";
	kuFile* f = fileSystem->OpenExplicitFileWrite(path.c_str());
	ASSERT_NE(f, nullptr);
	EXPECT_NE(testCommon.prints.find("writing to: " + path + "\n"), std::string::npos);
	struct Case {
		const char* fmt;
		double value;
		const char* text;
	};
	// A bare %f drops its trailing zeros and then a point with nothing after it: 2.000000 becomes
	// 2, 0.500000 becomes 0.5. A width or precision keeps printf's form, so %.2f still gives 2.00.
	const Case cases[] = {
		{ "%f", 2.0, "2" },
		{ "%f", 0.5, "0.5" },
		{ "%f", -0.0, "-0" },
		{ "%g", 1.25, "1.25" },
		{ "%.2f", 2.0, "2.00" },
		{ "%5.1f", 2.0, "  2.0" },
		{ "(%f)", 100.0, "(100)" },
	};
	std::string expected;
	for (const Case& c : cases) {
		// The return value counts this call's characters only. Nothing separates the cases in the
		// file, so it starts 20.5-01.25.
		const int n = f->WriteFloatString(c.fmt, c.value);
		EXPECT_EQ(n, (int)strlen(c.text)) << c.fmt;
		expected += c.text;
	}
	f->WriteFloatString(" %d %x %c %s %% %u|", -3, 255, 'q', "\"raw\"", 7u);
	expected += " -3 ff q \"raw\" % 7|";
	fileSystem->CloseFile(f);
	EXPECT_EQ(Contents(path), expected);
}

TEST_F(FileSystemTest, WritesUnderTheNamedBaseFolderAndReadsBack) {
	// SetUp made only the top folder, so the open has to create base/sub/dir itself; "base" is put
	// between the cvar's path and the given name.
	kuFile* f = fileSystem->OpenFileWrite("sub/dir/note.txt", "test_fs_path");
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->Write("hello", 5), 5);
	EXPECT_EQ(f->Length(), 5);
	EXPECT_STREQ(f->GetName(), "sub/dir/note.txt");
	fileSystem->CloseFile(f);
	EXPECT_EQ(Contents(folder + "/base/sub/dir/note.txt"), "hello");

	kuFile* r = fileSystem->OpenExplicitFileRead((folder + "/base/sub/dir/note.txt").c_str());
	ASSERT_NE(r, nullptr);
	char buf[16] = {};
	EXPECT_EQ(r->Read(buf, 16), 5);  // fewer at the end of the file
	EXPECT_STREQ(buf, "hello");
	EXPECT_GT(r->Timestamp(), 0);
	fileSystem->CloseFile(r);
	fileSystem->CloseFile(nullptr);
}

TEST_F(FileSystemTest, ReadFileReportsMissingFilesAndRefusesUnsafeNames) {
	int64_t stamp = 0;
	// With no buffer to fill, the call still reports through its result and the time stamp, and
	// both are -1 for a missing file.
	EXPECT_EQ(fileSystem->ReadFile("no/such/file.txt", nullptr, &stamp), -1);
	EXPECT_EQ(stamp, -1);
	EXPECT_EQ(fileSystem->OpenFileRead("../etc/passwd"), nullptr);
	EXPECT_EQ(fileSystem->OpenFileRead("a::b"), nullptr);
	EXPECT_EQ(fileSystem->OpenFileWrite("../escape.txt", "test_fs_path"), nullptr);
	try {
		// This call must end in the fatal error; ADD_FAILURE is reached only if it returns.
		fileSystem->ReadFile("", nullptr, nullptr);
		ADD_FAILURE();
	} catch (kuTestFatalError&) {
	}
}

TEST_F(FileSystemTest, ReadFileLoadsATerminatedCopy) {
	// Reads go through the base folder, which the tests keep at the working folder.
	const std::string base = cvarSystem->GetCVarString("fs_basepath");
	const std::string rel = "kufs_readfile_test.txt";
	const std::string path = base + "/base/" + rel;
	ASSERT_EQ(system(("mkdir -p '" + base + "/base'").c_str()), 0);
	FILE* f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fputs("abc", f);
	fclose(f);
	void* buffer = nullptr;
	int64_t stamp = 0;
	// The length is 3, without the terminator that the string comparison below relies on.
	EXPECT_EQ(fileSystem->ReadFile(rel.c_str(), &buffer, &stamp), 3);
	ASSERT_NE(buffer, nullptr);
	EXPECT_STREQ((const char*)buffer, "abc");
	EXPECT_GT(stamp, 0);
	fileSystem->FreeFile(buffer);
	remove(path.c_str());
}

}  // namespace
