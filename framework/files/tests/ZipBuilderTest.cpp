/*
 * Builds zip archives with kuZipBuilder in a scratch folder, then reads them back through minizip,
 * and python's zipfile where present, to compare names, contents and compression method. Sources
 * keeps the memory files given to the builder beside copies of their text, and ReadZip turns a
 * finished archive into a map to check against those copies. Builder messages are checked through
 * the text testCommon records, which SetUp clears before each test. The zip_verbosity cvar is
 * global, so a test that turns it on has to turn it off again.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/files/File.h"
#include "framework/files/ZipBuilder.h"
#include "tests/support/TestCommon.h"

namespace {

struct Entry {
	std::string data;
	// Compression method number from the entry's header, compared with Z_DEFLATED.
	unsigned long method;
};

// A writable memory file holding data, as the resource tools hand them over.
kuFile_Memory* MemoryFile(const std::string& name, const std::string& data) {
	// The caller owns the result and must delete it or hand it to AddFile with true as the last
	// argument.
	auto* f = new kuFile_Memory(name.c_str());
	f->Write(data.data(), static_cast<int>(data.size()));
	return f;
}

// Every entry of an archive through minizip's reader, and the archive's comment.
std::map<std::string, Entry> ReadZip(const std::string& path, std::string* comment) {
	std::map<std::string, Entry> out;
	unzFile uf = unzOpen64(path.c_str());
	EXPECT_NE(uf, nullptr);
	// EXPECT_NE does not leave the function, and ASSERT_NE cannot be used where a value is
	// returned, so a failed open has to return the empty map by hand.
	if (uf == nullptr) {
		return out;
	}
	// Zero-filled, with one byte held back from the read, so a comment of 1023 bytes or more still
	// ends in a null.
	char text[1024] = {};
	if (comment) {
		unzGetGlobalComment(uf, text, sizeof(text) - 1);
		*comment = text;
	}
	for (int r = unzGoToFirstFile(uf); r == UNZ_OK; r = unzGoToNextFile(uf)) {
		unz_file_info64 info;
		// minizip adds the closing null only if the name is shorter than the buffer, so entry
		// names in these tests must stay under 512 bytes.
		char name[512];
		EXPECT_EQ(unzGetCurrentFileInfo64(uf, &info, name, sizeof(name), nullptr, 0, nullptr, 0), UNZ_OK);
		EXPECT_EQ(unzOpenCurrentFile(uf), UNZ_OK);
		std::string data;
		char buf[4096];
		int n;
		// The read returns a byte count, 0 at the end and a negative code on error, so the check
		// after the loop tells a full read from a broken one. An empty entry gives 0 at once and
		// leaves data empty.
		while ((n = unzReadCurrentFile(uf, buf, sizeof(buf))) > 0) {
			// The length is passed because the contents may hold null bytes.
			data.append(buf, n);
		}
		EXPECT_EQ(n, 0);
		EXPECT_EQ(unzCloseCurrentFile(uf), UNZ_OK);  // checks the CRC
		// The builder has to leave the entry's file attributes at zero.
		EXPECT_EQ(info.external_fa, 0u);
		// A repeated name overwrites the earlier entry, so the size of the map counts distinct
		// names.
		out[name] = Entry{data, info.compression_method};
	}
	unzClose(uf);
	return out;
}

// The standard fixes the sequence of mt19937, so a seed gives the same bytes on each run. The cast
// keeps the low eight bits, so null bytes occur, and such noise barely compresses.
std::string RandomText(size_t n, uint32_t seed) {
	std::mt19937 rng(seed);
	std::string s(n, ' ');
	for (auto& c : s) {
		c = static_cast<char>(rng());
	}
	return s;
}

class ZipBuilderTest : public testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		folder = testing::TempDir() + "kuzip_test";
		// Removes what an earlier test left, as nothing cleans up afterwards. A failure here keeps
		// the test body from running.
		ASSERT_EQ(system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()), 0);
	}
	std::string folder;
};

// Files the tests hand over, with the names the archive gets.
struct Sources {
	// Add fills files, contents and list in step, so an index means the same source in each. files
	// and list hold the same pointers.
	std::vector<kuFile_Memory*> files;
	std::vector<std::string> contents;
	kuList<kuFile_Memory*> list;
	Sources() {
		// The four cover a repetitive text of 100009 bytes, an empty file, data that barely
		// compresses, and a name whose capitals must survive.
		Add("maps/test/test.map", std::string(100000, 'x') + "{ brush }");
		Add("maps/test/empty.txt", "");
		Add("textures/noise.tga", RandomText(70000, 1));
		Add("sound/Loud.WAV", "RIFF....WAVE");
	}
	// The sources are deleted here, so building from list must leave them alive, and a Sources
	// must not be copied.
	~Sources() {
		for (auto* f : files) {
			delete f;
		}
	}
	void Add(const std::string& name, const std::string& data) {
		// left writable and mid-way: the builder makes it readable and reads from the start
		auto* f = MemoryFile(name, data);
		f->Seek(static_cast<long>(data.size() / 2), FS_FROM_START);
		files.push_back(f);
		contents.push_back(data);
		list.Append(f);
	}
};

TEST_F(ZipBuilderTest, ArchivesOpenInStandardReadersWithNamesAndContents) {
	Sources src;
	const std::string path = folder + "/test.pk4";
	kuZipBuilder zip;
	ASSERT_TRUE(zip.CreateZipFileFromFileList(path.c_str(), src.list));
	EXPECT_NE(testCommon.prints.find("Building zip file: '" + path + "'\n"), std::string::npos);
	std::string comment;
	const auto entries = ReadZip(path, &comment);
	EXPECT_EQ(comment, path);
	ASSERT_EQ(entries.size(), src.files.size());
	for (size_t i = 0; i < src.files.size(); i++) {
		const std::string name = src.files[i]->GetName();
		// Fatal, because at() below throws on a missing name.
		ASSERT_TRUE(entries.count(name)) << name;
		EXPECT_EQ(entries.at(name).data, src.contents[i]) << name;
		// both extension lists are empty, so every entry is deflated
		EXPECT_EQ(entries.at(name).method, static_cast<unsigned long>(Z_DEFLATED));
	}

	// and in python's reader
	if (system("/usr/bin/python3 -c 'import zipfile' > /dev/null 2>&1") != 0) {
		// Skips only the python part; the minizip checks have already run, and a failure among
		// them still fails the test.
		GTEST_SKIP() << "python3 is not available";
	}
	const std::string script = folder + "/check.py";
	FILE* py = fopen(script.c_str(), "w");
	ASSERT_NE(py, nullptr);
	fprintf(py,
	        "import sys, zipfile\n"
	        "z = zipfile.ZipFile(sys.argv[1])\n"
	        "assert z.testzip() is None\n"
	        "assert z.comment.decode() == sys.argv[1]\n"
	        "names = sorted(z.namelist())\n"
	        "assert names == sorted(['maps/test/test.map', 'maps/test/empty.txt', 'textures/noise.tga', "
	        "'sound/Loud.WAV']), names\n"
	        "assert z.read('maps/test/test.map') == b'x' * 100000 + b'{ brush }'\n"
	        "assert z.read('maps/test/empty.txt') == b''\n"
	        "assert len(z.read('textures/noise.tga')) == 70000\n"
	        "assert z.read('sound/Loud.WAV') == b'RIFF....WAVE'\n");
	// Closing flushes the script to disk before python opens it.
	fclose(py);
	// The path is passed exactly as the builder got it, since the script compares it with the
	// archive's comment. A failed assert makes python exit with a nonzero status.
	EXPECT_EQ(system(("/usr/bin/python3 '" + script + "' '" + path + "'").c_str()), 0);
}

TEST_F(ZipBuilderTest, PieceByPieceArchivesAndDeletedSources) {
	const std::string path = folder + "/pieces.pk4";
	kuZipBuilder zip;
	zipFile zf = zip.CreateZipFile(path.c_str());
	ASSERT_NE(zf, nullptr);
	kuFile_Memory* kept = MemoryFile("a/kept.txt", "kept contents");
	// With false the file stays ours. Deleting it before the archive is closed shows that AddFile
	// has taken all it needs by the time it returns.
	EXPECT_TRUE(zip.AddFile(zf, kept, false));
	delete kept;
	// Kept separately, because the memory file is gone once AddFile returns.
	const std::string ownedData = RandomText(40000, 2);
	kuFile_Memory* owned = MemoryFile("b/owned.bin", ownedData);
	EXPECT_TRUE(zip.AddFile(zf, owned, true));  // deleted by the builder; ASan sees a leak otherwise
	// A zip's directory goes at its end, so the archive must be closed before ReadZip can list it.
	zip.CloseZipFile(zf);
	const auto entries = ReadZip(path, nullptr);
	ASSERT_EQ(entries.size(), 2u);
	EXPECT_EQ(entries.at("a/kept.txt").data, "kept contents");
	EXPECT_EQ(entries.at("b/owned.bin").data, ownedData);
}

TEST_F(ZipBuilderTest, FailuresAreWarningsAndDeleteTheSourceAnyway) {
	kuZipBuilder zip;
	kuList<kuFile_Memory*> none;
	EXPECT_FALSE(zip.CreateZipFileFromFiles(none));
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "[CreateZipFileFromFiles] - invalid parameters!");

	testCommon.Clear();
	const std::string bad = folder + "/no/such/folder/x.pk4";
	// The list is empty here too, but with a path given the warning must be about opening the
	// file.
	EXPECT_FALSE(zip.CreateZipFileFromFileList(bad.c_str(), none));
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "[CreateZipFileFromFiles] - error opening file '" + bad + "'!");
	EXPECT_EQ(zip.CreateZipFile(bad.c_str()), nullptr);

	// a read-only archive is not touched
	const std::string locked = folder + "/locked.pk4";
	FILE* f = fopen(locked.c_str(), "w");
	ASSERT_NE(f, nullptr);
	fclose(f);
	chmod(locked.c_str(), 0444);
	if (access(locked.c_str(), W_OK) != 0) {  // root may write anyway
		cvarSystem->SetCVarBool("zip_verbosity", true);
		testCommon.Clear();
		// EXPECT rather than ASSERT, so a failure still reaches the line that turns verbosity off.
		EXPECT_FALSE(zip.CreateZipFileFromFileList(locked.c_str(), none));
		EXPECT_NE(testCommon.prints.find("File " + locked + " not writable, cannot proceed.\n"), std::string::npos);
		cvarSystem->SetCVarBool("zip_verbosity", false);
	}

	// an entry that cannot be opened still deletes its source
	testCommon.Clear();
	kuFile_Memory* lost = MemoryFile("gone.txt", "gone");
	// The null archive makes opening the entry fail. lost must not be used after this call.
	EXPECT_FALSE(zip.AddFile(nullptr, lost, true));
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "Error opening file in zipfile!");
}

TEST_F(ZipBuilderTest, VerboseBuildsPrintProgress) {
	cvarSystem->SetCVarBool("zip_verbosity", true);
	Sources src;
	const std::string path = folder + "/verbose.pk4";
	kuZipBuilder zip;
	EXPECT_TRUE(zip.CreateZipFileFromFileList(path.c_str(), src.list));
	cvarSystem->SetCVarBool("zip_verbosity", false);
	EXPECT_NE(testCommon.prints.find("...Adding: 'maps/test/test.map' \n"), std::string::npos);
	EXPECT_NE(testCommon.prints.find("Done.\n"), std::string::npos);
}

TEST_F(ZipBuilderTest, FiltersAreEmptySoNothingIsFilteredOrStored) {
	kuZipBuilder zip;
	zip.AddFileFilters("map|cfg");
	zip.AddUncompressedFileFilters("wav");
	// The first two match the extensions just added and must still be refused a match; the others
	// have no extension.
	const char* names[] = {"a.map", "b.wav", "x", ""};
	for (const char* name : names) {
		EXPECT_FALSE(zip.IsFiltered(name)) << name;
		EXPECT_FALSE(zip.IsUncompressed(name)) << name;
	}
	EXPECT_FALSE(zip.Build("maps/a.pk4", "maps/a", false));
	// Build returned false but must still have stored the archive name.
	EXPECT_STREQ(zip.GetZipFileName(), "maps/a.pk4");
	EXPECT_FALSE(zip.Update("", "maps/a", false));
	EXPECT_FALSE(kuZipBuilder::BuildMapFolderZip("maps/test.map"));
	EXPECT_FALSE(kuZipBuilder::UpdateMapFolderZip("maps/test.map"));
	EXPECT_FALSE(zip.CombineFiles(kuList<kuFile_Memory*>()));
}

TEST_F(ZipBuilderTest, FileTimesAreLocalDosTimes) {
	const std::string path = folder + "/dated.txt";
	FILE* f = fopen(path.c_str(), "w");
	ASSERT_NE(f, nullptr);
	fclose(f);
	struct tm when = {};
	when.tm_year = 2021 - 1900;
	// tm_mon counts from 0 and the DOS month from 1, so 5 here becomes 6 in the check below.
	when.tm_mon = 5;  // June
	when.tm_mday = 17;
	when.tm_hour = 13;
	when.tm_min = 45;
	when.tm_sec = 31;
	// Lets mktime work out daylight saving, so 13:45:31 is local time in whatever zone the test
	// runs.
	when.tm_isdst = -1;
	const time_t t = mktime(&when);
	struct timespec times[2] = {{t, 0}, {t, 0}};
	ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
	unsigned long dos = 0;
	ASSERT_TRUE(kuZipBuilder::GetFileTime(path.c_str(), &dos));
	// The low half packs hours from bit 11, minutes from bit 5 and seconds in steps of two, so 31
	// is stored as 15 and the odd second is lost.
	EXPECT_EQ(dos & 0xffff, (13u << 11) | (45u << 5) | 15u);
	// The high half packs years since 1980 from bit 9, the month from bit 5 and the day, here 41,
	// 6 and 17.
	EXPECT_EQ(dos >> 16, ((2021u - 1980u) << 9) | (6u << 5) | 17u);
	EXPECT_FALSE(kuZipBuilder::GetFileTime((folder + "/missing").c_str(), &dos));
}

}  // namespace
