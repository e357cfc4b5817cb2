/*
 * Builds resource containers byte by byte, lets the file system or a console command work on them,
 * and compares the results on disk. Big, Little and Container spell out the format independently
 * of the code under test, so a writer and reader that agree on a wrong layout still fail. A test
 * puts files below B, calls Restart so that the file system picks up new containers, and reads
 * through Read, which uses the file system, or Contents, which goes straight to the disk; output
 * of the commands appears below S. The last tests record or write map manifests and check how
 * buildGame divides the files into packs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_Manifest.h"
#include "framework/files/File_Resource.h"
#include "framework/files/tests/GameFolders.h"
#include "kulib/hashing/CRC32.h"
#include "tests/support/TestCommon.h"

namespace {

// Four bytes, high byte first: Big(258) is 00 00 01 02. The value goes through unsigned so that
// negative ones such as Big(-5) shift without sign bits. The braces build the string from single
// characters, so zero bytes are kept.
std::string Big(int v) {
	const unsigned u = (unsigned)v;
	return std::string{(char)(u >> 24), (char)(u >> 16), (char)(u >> 8), (char)u};
}

// The same value with the low byte first. The format mixes both orders: name lengths are stored
// this way, while counts, offsets and sizes use Big.
std::string Little(int v) {
	const unsigned u = (unsigned)v;
	return std::string{(char)u, (char)(u >> 8), (char)(u >> 16), (char)(u >> 24)};
}

// One container entry; its place in the vector sets its place in both the data and the table.
struct Row {
	std::string name;
	std::string data;
};

// A container laid out as the writer lays it out: header, data, table.
std::string Container(const std::vector<Row>& rows) {
	// The header has 12 bytes: magic, offset of the table, and size of the table. For the single
	// row "ab" with "xyz", the data fills bytes 12 to 14 and the table starts at 15 with the
	// count, followed by the name length at 19, the name at 23, the offset at 25 and the size at
	// 29, for 33 bytes in all.
	std::string data;
	std::string table = Big((int)rows.size());
	for (const Row& r : rows) {
		// The offset is taken before the row's data is added, so it points at the first byte of
		// that data. Swapping this line with the next would make it point at the end.
		table += Little((int)r.name.size()) + r.name + Big(12 + (int)data.size()) + Big((int)r.data.size());
		data += r.data;
	}
	return Big((int)0xD000000D) + Big(12 + (int)data.size()) + Big((int)table.size()) + data + table;
}

// Containers and their sources under the base path B and the save path S.
class ResourceFileTest : public kuGameFolderTest {
protected:
	void SetUp() override {
		MakeFolders("kures_test");
		Restart();
	}
	void TearDown() override {
		RestorePaths();
		// These are the values the tests here may have changed; they must be back before the
		// restart below, which the following tests build on.
		cvarSystem->SetCVarString("fs_resourceLoadPriority", "1");
		cvarSystem->SetCVarString("fs_buildresources", "0");
		// Restarted before the folder goes, so the file system has left its paths by the time they
		// are removed.
		fileSystem->Restart();
		RemoveFolders();
	}
	// Needed after each change to the containers that the file system should see at its start.
	// Loose files put in later are found without it.
	void Restart() {
		UseFolders();
		fileSystem->Restart();
	}
	// Reads through the file system, so cvars, containers and search order all count. The size
	// comes from Length and not from a zero byte, so binary content survives.
	std::string Read(const char* rel) {
		kuFile* f = fileSystem->OpenFileRead(rel);
		if (!f) {
			return "<missing>";
		}
		std::string out(f->Length(), '\0');
		EXPECT_EQ(f->Read(out.data(), f->Length()), f->Length());
		fileSystem->CloseFile(f);
		return out;
	}
};

// The length is given because the first byte is zero; without it the string would end there. The
// line break and the high bytes would show any text conversion.
const std::string BINARY("\x00\x01\xff\xfe\r\n\x7f", 7);

// Follows the same three files through writing, lookup and extraction. The second name has a
// capital letter, the second file has binary content and the third has none.
TEST_F(ResourceFileTest, WrittenContainerServesAndExtractsTheSameBytes) {
	Put("B/base/a.txt", "alpha");
	Put("B/base/Dir/b.bin", BINARY);
	Put("B/base/empty.txt", "");
	std::string manifest = Big(3) + Little(5) + "a.txt" + Little(9) + "Dir/b.bin" + Little(9) + "empty.txt";
	Put("B/base/pack.manifest", manifest);

	cmdSystem->ExecuteCommandText("writeResourceFile pack.manifest");
	const std::string bytes = Contents("S/base/pack.resources");
	// The table keeps the name as the manifest spells it, "Dir/b.bin", although lookups ignore
	// case.
	EXPECT_EQ(bytes, Container({{"a.txt", "alpha"}, {"Dir/b.bin", BINARY}, {"empty.txt", ""}}));

	// Loose copies that differ show that the container is served first.
	Put("B/base/a.txt", "changed");
	// The container was written while the file system was running, so it takes a restart for it to
	// be used.
	Restart();
	EXPECT_TRUE(fileSystem->UsingResourceFiles());
	EXPECT_EQ(Read("a.txt"), "alpha");
	EXPECT_EQ(Read("dir/B.bin"), BINARY);  // looked up in canonical form
	EXPECT_EQ(Read("Dir\\b.bin"), BINARY);
	EXPECT_EQ(Read("empty.txt"), "");
	EXPECT_EQ(Read("a.txt:x"), "<missing>");
	void* buffer = nullptr;
	EXPECT_EQ(fileSystem->ReadFile("dir/b.bin", &buffer, nullptr), 7);
	EXPECT_EQ(std::string((const char*)buffer, 7), BINARY);
	// The buffer belongs to the file system and goes back through FreeFile.
	fileSystem->FreeFile(buffer);

	cmdSystem->ExecuteCommandText(("extractResourceFile pack.resources " + root + "/out").c_str());
	EXPECT_EQ(Contents("out/a.txt"), "alpha");
	// Extraction uses the canonical lower-case name, not the "Dir" of the table.
	EXPECT_EQ(Contents("out/dir/b.bin"), BINARY);
	EXPECT_EQ(Contents("out/empty.txt"), "");
}

// With 1 the containers are searched before loose files, with 0 after them, and with 2 opening a
// file doesn't look in them at all.
TEST_F(ResourceFileTest, LoadPrioritySetsWhereContainersStandInTheSearch) {
	Put("B/base/pack.resources", Container({{"both.txt", "packed"}, {"only.txt", "packed-only"}}));
	Put("B/base/both.txt", "loose");
	Restart();
	struct Case {
		const char* priority;
		const char* both;
		const char* only;
	};
	for (const Case& c :
	     {Case{"1", "packed", "packed-only"}, Case{"0", "loose", "packed-only"}, Case{"2", "loose", "<missing>"}}) {
		// No restart follows, so the new value must take effect at the next lookup.
		cvarSystem->SetCVarString("fs_resourceLoadPriority", c.priority);
		EXPECT_EQ(Read("both.txt"), c.both) << c.priority;
		EXPECT_EQ(Read("only.txt"), c.only) << c.priority;
		// The length of "packed-only". It is found even with 2, where opening the file fails.
		EXPECT_EQ(fileSystem->GetFileLength("only.txt"), 11) << c.priority;
	}
	// Starts at 1 so that the 0 reported for a container entry can be told from a value that was
	// never set.
	int64_t stamp = 1;
	EXPECT_EQ(fileSystem->ReadFile("only.txt", nullptr, &stamp), 11);
	EXPECT_EQ(stamp, 0);
}

TEST_F(ResourceFileTest, LaterContainersWinAndListingsMergeWithLooseFiles) {
	// Both containers hold x.txt, and b.resources, the later name, must win. one.txt is both
	// packed and loose and may be listed only once.
	Put("B/base/a.resources", Container({{"x.txt", "from a"}, {"list/one.txt", "1"}}));
	Put("B/base/b.resources", Container({{"x.txt", "from b"}, {"List/Two.TXT", "2"}}));
	Put("B/base/list/one.txt", "loose");
	Put("B/base/list/three.txt", "3");
	Restart();
	EXPECT_EQ(Read("x.txt"), "from b");
	kuFileList* list = fileSystem->ListFiles("list", ".txt", true);
	std::vector<std::string> names;
	for (int i = 0; i < list->GetNumFiles(); i++) {
		names.push_back(list->GetFile(i));
	}
	// The names were copied above because they belong to the list, which is gone after this.
	fileSystem->FreeFileList(list);
	// Names come back relative to the folder, in lower case and sorted, with packed and loose
	// files mixed.
	EXPECT_EQ(names, (std::vector<std::string>{"one.txt", "three.txt", "two.txt"}));
}

// Each case spoils one part of a container that otherwise loads. The fixed positions below hold
// only for this row, "ab" with "xyz", and must be worked out again if it changes.
TEST_F(ResourceFileTest, DamagedContainersAreSkippedWithAWarning) {
	const std::string good = Container({{"ab", "xyz"}});
	struct Case {
		const char* what;
		std::string bytes;
	};
	std::string entryPastEnd = good;
	// The last 4 bytes of the table are the entry's size, so 1000 bytes are claimed in a file of
	// 33.
	entryPastEnd.replace(entryPastEnd.size() - 4, 4, Big(1000));
	std::string entryBeforeStart = good;
	// The 4 bytes before the size are the entry's offset.
	entryBeforeStart.replace(entryBeforeStart.size() - 8, 4, Big(-5));
	std::string hugeCount = good;
	// Byte 15 is where the table starts, 12 of header plus 3 of data, and the count comes first.
	hugeCount.replace(15, 4, Big(0x7fffffff));
	std::string hugeName = good;
	// Byte 19 follows the 4-byte count and holds the name length. The value is close to the
	// largest int, so adding even a little to it in signed arithmetic could overflow.
	hugeName.replace(19, 4, Little(0x7ffffff0));
	std::string negativeName = good;
	negativeName.replace(19, 4, Little(-1));
	const Case cases[] = {
	    {"bad magic", "\xD0\x00\x00\x0E" + good.substr(4)},
	    {"truncated header", good.substr(0, 6)},
	    {"table past the end", good.substr(0, good.size() - 1)},
	    {"table before the data", good.substr(0, 4) + Big(4) + good.substr(8)},
	    {"entry past the end", entryPastEnd},
	    {"entry before the start", entryBeforeStart},
	    {"count larger than the table", hugeCount},
	    {"name longer than the table", hugeName},
	    {"negative name length", negativeName},
	    {"empty file", ""},
	};
	for (const Case& c : cases) {
		Put("B/base/bad.resources", c.bytes);
		testCommon.Clear();
		// The container is opened during the restart, so the warnings are cleared just before it.
		Restart();
		EXPECT_FALSE(fileSystem->UsingResourceFiles()) << c.what;
		// ASSERT, since the next line reads the first warning.
		ASSERT_EQ(testCommon.warnings.size(), 1u) << c.what;
		EXPECT_EQ(testCommon.warnings[0].find("Skipping resource file bad.resources: "), 0u) << testCommon.warnings[0];
		EXPECT_TRUE(testCommon.fatalErrors.empty()) << c.what;
	}
	// The undamaged bytes must load under the same name, which shows that the cases above failed
	// through their damage.
	Put("B/base/bad.resources", good);
	Restart();
	EXPECT_TRUE(fileSystem->UsingResourceFiles());
	EXPECT_EQ(Read("ab"), "xyz");
}

TEST_F(ResourceFileTest, ExtractionNeverWritesOutsideItsFolder) {
	// Seen from root/out, "../escaped.txt" and "a/../../up.txt" would both land in root, which is
	// where the checks below look for them.
	Put("B/base/evil.resources", Container({{"../escaped.txt", "bad"},
	                                        {"/abs.txt", "bad"},
	                                        {"a/../../up.txt", "bad"},
	                                        {"c:x.txt", "bad"},
	                                        {"fine/ok.txt", "good"}}));
	testCommon.Clear();
	kuResourceContainer::ExtractResourceFile("evil.resources", (root + "/out").c_str(), false);
	EXPECT_EQ(Contents("out/fine/ok.txt"), "good");
	EXPECT_EQ(Contents("escaped.txt"), "<missing>");
	EXPECT_EQ(Contents("up.txt"), "<missing>");
	EXPECT_EQ(Contents("out/abs.txt"), "<missing>");
	// One warning for each refused name; for "c:x.txt" this count is the only check.
	EXPECT_EQ(testCommon.warnings.size(), 4u);

	// a sound entry's name is checked as written: without "generated/" these two dots meet
	Put("B/base/sounds.resources", Container({{".generated/./x.kuwav", "bad"}}));
	testCommon.Clear();
	// With true, sound entries are extracted under a changed name. Dropping "generated/" from
	// ".generated/./x.kuwav" leaves "../x.kuwav", which then becomes "../x.wav", so the name has
	// to be checked after the change and not before.
	kuResourceContainer::ExtractResourceFile("sounds.resources", (root + "/out").c_str(), true);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0].find("Refusing to extract ../x.wav"), 0u) << testCommon.warnings[0];

	testCommon.Clear();
	cmdSystem->ExecuteCommandText("extractResourceFile none.resources out");
	EXPECT_EQ(testCommon.warnings, std::vector<std::string>{"Unable to open resource file none.resources"});
}

// A file that can't be opened costs only its own entry: the container is still written with the
// rest.
TEST_F(ResourceFileTest, WriterWarnsAboutFilesItCannotOpen) {
	Put("B/base/a.txt", "alpha");
	kuList<kuStr> files;
	files.Append("a.txt");
	files.Append("missing.txt");
	testCommon.Clear();
	// The given name serves as a base: its extension is replaced for the container, and the
	// manifest goes to the manifests folder under the same base name.
	kuResourceContainer::WriteResourceFile("maps/pack.map", files, true);
	EXPECT_EQ(testCommon.warnings,
	          std::vector<std::string>{"Cannot open missing.txt for reading; left out of maps/pack.resources"});
	EXPECT_EQ(Contents("S/base/maps/pack.resources"), Container({{"a.txt", "alpha"}}));
	// The manifest lists every name asked for.
	EXPECT_EQ(Contents("S/base/manifests/pack.manifest"), Big(2) + Little(5) + "a.txt" + Little(11) + "missing.txt");

	testCommon.Clear();
	// The command takes exactly one argument, so none and two both print the usage.
	cmdSystem->ExecuteCommandText("writeResourceFile");
	cmdSystem->ExecuteCommandText("writeResourceFile a b");
	EXPECT_EQ(testCommon.prints,
	          std::string("Usage: writeResourceFile <manifest file>\n") + "Usage: writeResourceFile <manifest file>\n");
}

// The update goes to a new file with ".new" added to the name, under S; the container it reads is
// in B.
TEST_F(ResourceFileTest, UpdaterReplacesAppendsAndNeverLeavesASilentEmptyFile) {
	Put("B/base/pack.resources", Container({{"a.txt", "old a"}, {"b.txt", "old b"}}));
	Put("B/base/a.txt", "new a!");
	Put("B/base/c.txt", "c");
	// A.TXT matches a.txt without regard to case and is replaced in place under its old name,
	// c.txt is added at the end, and gone.txt, which doesn't exist, adds no entry. The new a.txt
	// is one byte longer, so b.txt moves from offset 17 to 18.
	cmdSystem->ExecuteCommandText("updateResourceFile pack.resources A.TXT c.txt gone.txt");
	EXPECT_EQ(Contents("S/base/pack.resources.new"),
	          Container({{"a.txt", "new a!"}, {"b.txt", "old b"}, {"c.txt", "c"}}));

	// A container that does not exist yet: only the appended files.
	cmdSystem->ExecuteCommandText("updateResourceFile fresh.resources c.txt");
	EXPECT_EQ(Contents("S/base/fresh.resources.new"), Container({{"c.txt", "c"}}));

	// A damaged container: a warning, and no empty ".new" left behind.
	Put("B/base/broken.resources", "not a container at all");
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("updateResourceFile broken.resources c.txt");
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0].find("Unable to update resource file broken.resources"), 0u);
	EXPECT_EQ(Contents("S/base/broken.resources.new"), "<missing>");

	testCommon.Clear();
	cmdSystem->ExecuteCommandText("updateResourceFile pack.resources");
	// One argument is too few here as well, since the output path is missing.
	cmdSystem->ExecuteCommandText("extractResourceFile pack.resources");
	EXPECT_EQ(testCommon.prints,
	          "Usage: updateResourceFile <resource file> <files>\n"
	          "Usage: extractResourceFile <resource file> <outpath> <copysound>\n");
}

TEST_F(ResourceFileTest, CRCFilesHoldOneChecksumPerEntry) {
	Put("B/base/pack.resources", Container({{"a.txt", "alpha"}, {"b.txt", "beta"}}));
	// A container without entries must still get its file, and this one also shows that subfolders
	// are searched.
	Put("B/base/maps/level1.resources", Container({}));
	Put("B/base/junk.resources", "junk junk junk");
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("generateResourceCRCs");

	const uint32_t a = CRC32_BlockChecksum("alpha", 5);
	const uint32_t b = CRC32_BlockChecksum("beta", 4);
	// The total is computed over the entry checksums with their low bytes first, while the .crc
	// file stores the same numbers high byte first. Taking the total over the stored bytes would
	// give another value.
	const std::string crcs = Little((int)a) + Little((int)b);
	const uint32_t total = CRC32_BlockChecksum(crcs.data(), 8);
	EXPECT_EQ(Contents("S/base/pack.crc"),
	          Big((int)0xCC00CC00) + Big(1) + Big((int)total) + Big(2) + Big((int)a) + Big((int)b));
	// With no entries the count is 0, and so is the total, the CRC of no bytes.
	EXPECT_EQ(Contents("S/base/maps/level1.crc"), Big((int)0xCC00CC00) + Big(1) + Big(0) + Big(0));
	EXPECT_EQ(Contents("S/base/junk.crc"), "<missing>");
	EXPECT_NE(testCommon.prints.find("Resource file magic number doesn't match, skipping junk.resources.\n"),
	          std::string::npos);
	EXPECT_NE(testCommon.prints.find("Done generating CRCs for resource files.\n"), std::string::npos);
}

// Covers two things a level load does: it opens the level's container on top of the others, and it
// uses the caller's memory for one open file at a time.
TEST_F(ResourceFileTest, LevelLoadsOpenTheLevelsContainerAndLendTheirBuffer) {
	Put("B/base/common.resources",
	    Container(
	        {{"shared.txt", "common"}, {"big.bin", std::string(999, 'b')}, {"other.bin", std::string(500, 'o')}}));
	Put("B/base/maps/level1.resources", Container({{"shared.txt", "level"}}));
	Restart();
	// The container in maps is not open yet, although it was there at the restart.
	EXPECT_EQ(Read("shared.txt"), "common");

	char lent[1000];
	// Only the last part of "game/level1" is used to find maps/level1.resources. The array must
	// stay alive until EndLevelLoad.
	fileSystem->BeginLevelLoad("game/level1", lent, sizeof(lent));
	EXPECT_EQ(Read("shared.txt"), "level");
	kuResourceCacheEntry rc;
	ASSERT_TRUE(fileSystem->GetResourceCacheEntry("shared.txt", rc));
	// Index 0 is common.resources, and the level's container comes after it, which is why its copy
	// wins.
	EXPECT_EQ(rc.containerIndex, 1);

	// The first entry smaller than the buffer reads into it; the next gets its own memory.
	kuFile* first = fileSystem->OpenFileRead("big.bin");
	ASSERT_NE(dynamic_cast<kuFile_InnerResource*>(first), nullptr);
	// The 999 bytes went into the caller's array, which has room for 1000.
	EXPECT_EQ(lent[0], 'b');
	// The 500 bytes would fit too, but the first file still holds the array.
	kuFile* second = fileSystem->OpenFileRead("other.bin");
	EXPECT_NE(dynamic_cast<kuFile_Memory*>(second), nullptr);
	delete second;
	char c = 0;
	// Reading from the first file after the second was opened shows that its bytes were not
	// overwritten.
	EXPECT_EQ(first->Read(&c, 1), 1);
	EXPECT_EQ(c, 'b');
	// Deleting the file gives the array back, so the next open can use it.
	delete first;
	kuFile* again = fileSystem->OpenFileRead("other.bin");
	EXPECT_NE(dynamic_cast<kuFile_InnerResource*>(again), nullptr);  // the buffer is free again
	delete again;
	fileSystem->EndLevelLoad();

	fileSystem->UnloadMapResources("_startup");
	// The name passed before matches no open container, so the level's copy is still served.
	EXPECT_EQ(Read("shared.txt"), "level");
	fileSystem->UnloadMapResources("level1");
	EXPECT_EQ(Read("shared.txt"), "common");
	ASSERT_TRUE(fileSystem->GetResourceCacheEntry("shared.txt", rc));
	EXPECT_EQ(rc.containerIndex, 0);
	// The last container is gone, so the file system no longer counts as using any.
	fileSystem->UnloadResourceContainer("common");
	EXPECT_FALSE(fileSystem->UsingResourceFiles());
}

TEST_F(ResourceFileTest, LargeEntriesStreamUnlessAskedForInMemory) {
	// 8388607 bytes is the largest entry read into memory on opening; the entry with one byte more
	// is read from the container as needed.
	const int limit = 0x7fffff;
	Put("B/base/big.resources", Container({{"whole.bin", std::string(limit, 'w')},
	                                       {"stream.bin", std::string(limit + 1, 's')},
	                                       {"k.bin", std::string(1000, 'k')}}));
	Restart();
	kuFile* whole = fileSystem->OpenFileRead("whole.bin");
	EXPECT_NE(dynamic_cast<kuFile_Memory*>(whole), nullptr);
	delete whole;
	kuFile* stream = fileSystem->OpenFileRead("stream.bin");
	ASSERT_NE(dynamic_cast<kuFile_InnerResource*>(stream), nullptr);
	char tail[2] = {};
	EXPECT_EQ(stream->Seek(-2, FS_FROM_END), 0);
	// Asks for 4 bytes with 2 left. The read must stop at the end of the entry and not run on into
	// k.bin, which follows it in the container.
	EXPECT_EQ(stream->Read(tail, 4), 2);
	EXPECT_EQ(std::string(tail, 2), "ss");
	delete stream;
	// The same entry is loaded whole when memory is asked for, whatever its size.
	kuFile* asked = fileSystem->OpenFileReadMemory("stream.bin");
	EXPECT_NE(dynamic_cast<kuFile_Memory*>(asked), nullptr);
	EXPECT_EQ(asked->Length(), limit + 1);
	delete asked;

	// The lent buffer takes only entries smaller than itself.
	char lent[1000];
	fileSystem->BeginLevelLoad("none", lent, sizeof(lent));
	// The entry has 1000 bytes, exactly the size of the array, and so is not small enough.
	kuFile* k = fileSystem->OpenFileRead("k.bin");
	EXPECT_NE(dynamic_cast<kuFile_Memory*>(k), nullptr);
	delete k;
	fileSystem->EndLevelLoad();
}

// While fs_buildresources is on, a level load notes the files opened and the preloads added, and
// EndLevelLoad writes both lists.
TEST_F(ResourceFileTest, BuildingResourcesWritesTheLevelsManifestAndPreloadList) {
	Put("B/base/maps/Touched.TXT", "t");
	cvarSystem->SetCVarString("fs_buildresources", "1");
	fileSystem->BeginLevelLoad("level2", nullptr, 0);
	EXPECT_EQ(Read("maps/touched.txt"), "t");
	fileSystem->AddModelPreload("models/m.lwo");
	fileSystem->AddImagePreload("textures/t", 1, 2, 3, 4);
	fileSystem->EndLevelLoad();
	cvarSystem->SetCVarString("fs_buildresources", "0");

	// The recorded name has 16 characters and is in lower case, unlike the name on disk.
	EXPECT_EQ(Contents("S/base/maps/level2.manifest"), Big(1) + Little(16) + "maps/touched.txt");
	const std::string name = "maps/level2.preload";
	// After the count and the list's own name, each entry is a type, a name and four numbers. The
	// model has type 1 and four zeros; the fifth zero is already the type of the image.
	EXPECT_EQ(Contents("S/base/maps/level2.preload"),
	          Big(2) + Little((int)name.size()) + name + Big(1) + Little(12) + "models/m.lwo" + Big(0) + Big(0) +
	              Big(0) + Big(0) + Big(0) + Little(10) + "textures/t" + Big(1) + Big(2) + Big(3) + Big(4));

	kuPreloadManifest preload;
	ASSERT_TRUE(preload.LoadManifest("maps/level2.preload"));
	ASSERT_EQ(preload.NumResources(), 2);
	EXPECT_STREQ(preload.GetManifestName(), "maps/level2.preload");
	EXPECT_STREQ(preload.GetPreloadEntry(1).resourceName.c_str(), "textures/t");
	// The fourth number given to AddImagePreload comes back as the layout.
	EXPECT_EQ(preload.GetPreloadEntry(1).imgLayout, 4);
}

TEST_F(ResourceFileTest, FileManifestsFindAndRemoveWithoutCase) {
	kuFileManifest m;
	// The list takes duplicates and keeps the order, so the indexes are a 0, b 1, a 2, maps/x.map
	// 3 and maps\y.map 4.
	for (const char* name : {"a", "b", "a", "maps/x.map", "maps\\y.map"}) {
		m.AddFile(name);
	}
	EXPECT_EQ(m.FindFile("Maps/X.map"), 3);
	EXPECT_EQ(m.FindFile("maps/y.map"), -1);  // backslashes are kept
	EXPECT_EQ(m.FindFile("A"), 2);            // the later of two
	// Both copies go and the rest move up: b from 1 to 0 and maps/x.map from 3 to 1.
	m.RemoveAll("a");
	EXPECT_EQ(m.NumFiles(), 3);
	EXPECT_EQ(m.FindFile("b"), 0);
	EXPECT_EQ(m.FindFile("maps/x.map"), 1);

	// A count the file cannot hold stops at its end.
	Put("B/base/short.manifest", Big(1000000) + Little(1) + "z");
	kuFileManifest loaded;
	ASSERT_TRUE(loaded.LoadManifest("short.manifest"));
	EXPECT_EQ(loaded.NumFiles(), 1);
	EXPECT_FALSE(loaded.LoadManifest("none.manifest"));
}

}  // namespace

// The entry names of a container under the save path, in table order.
std::vector<std::string> EntryNames(const std::string& bytes) {
	// Walks the table of a well-formed container and skips the data. An existing container without
	// entries gives an empty list, which differs from the "<missing>" given below.
	std::vector<std::string> names;
	auto big = [&](size_t at) {
		return (int)((unsigned char)bytes[at] << 24 | (unsigned char)bytes[at + 1] << 16 |
		             (unsigned char)bytes[at + 2] << 8 | (unsigned char)bytes[at + 3]);
	};
	// A header takes 12 bytes. The text "<missing>" that Contents returns for an absent file has
	// 9, so it ends up here as well.
	if (bytes.size() < 12) {
		return {"<missing>"};
	}
	size_t at = (size_t)big(4);
	const int count = big(at);
	at += 4;
	for (int i = 0; i < count; i++) {
		// Reads the low two bytes of the name length, which is enough for names below 65536
		// characters.
		const int len = (unsigned char)bytes[at] | (unsigned char)bytes[at + 1] << 8;
		names.push_back(bytes.substr(at + 4, len));
		// Steps over the length field, the name, and the entry's offset and size.
		at += 4 + len + 8;
	}
	return names;
}

// Stands in for a recorded level load: it writes the kind of manifest that buildGame collects from
// the maps folder.
void WriteMapManifest(const char* name, const std::vector<const char*>& files) {
	kuFileManifest manifest;
	for (const char* f : files) {
		manifest.AddFile(f);
	}
	manifest.WriteManifestFile(name);
}

typedef std::vector<std::string> Names;

// shared.txt is in the manifests of a, b and c and moves to the common pack, while two.txt,
// missing from c, stays with its maps. x.cfg is in all three and still stays in each. video.cin,
// the sounds and strings/english are left out of a's pack.
TEST_F(ResourceFileTest, BuildGameSplitsRecordedManifestsIntoMapCommonSoundAndStartupPacks) {
	const char* files[] = {"shared.txt",
	                       "a_only.txt",
	                       "two.txt",
	                       "x.cfg",
	                       "video.cin",
	                       "textures/a.bimage",
	                       "models/m.bma",
	                       "sound/vo/french/hi.wav",
	                       "sound/vo/bye.wav",
	                       "sound/fx/boom.wav",
	                       "pc.txt",
	                       "materials/b.mtr",
	                       "materials/a.mtr",
	                       "script/vork_defs.script",
	                       "script/vork_main.script",
	                       "script/weapon_grabber.script",
	                       "script/map_office1.script",
	                       "script/ai_monster_flying_ember.script",
	                       "strings/english"};
	for (const char* f : files) {
		// Each file holds its own path as content, so none is empty.
		Put(std::string("B/base/") + f, f);
	}
	WriteMapManifest("maps/a.manifest",
	                 {"textures/a.bimage", "models/m.bma", "shared.txt", "a_only.txt", "two.txt", "x.cfg", "video.cin",
	                  "sound/vo/french/hi.wav", "sound/vo/bye.wav", "sound/fx/boom.wav", "strings/english"});
	WriteMapManifest("maps/b.manifest", {"shared.txt", "two.txt", "x.cfg"});
	WriteMapManifest("maps/c.manifest", {"shared.txt", "x.cfg"});
	// takes no part in the common test and keeps its common files
	WriteMapManifest("maps/d_pc.manifest", {"shared.txt", "pc.txt"});
	kuPreloadManifest pa;
	pa.AddImage("textures/p", 1, 2, 3, 4);
	pa.AddModel("models/only_a.bma");
	pa.WriteManifest("maps/a.preload");
	kuPreloadManifest pb;
	// The same image in capitals, to show that the comparison ignores case.
	pb.AddImage("TEXTURES/P", 1, 2, 3, 4);
	pb.WriteManifest("maps/b.preload");

	testCommon.Clear();
	cmdSystem->ExecuteCommandText("buildGame");

	EXPECT_EQ(EntryNames(Contents("S/base/maps/a.resources")),
	          (Names{"a_only.txt", "two.txt", "x.cfg", "textures/a.bimage", "models/m.bma"}));
	EXPECT_EQ(EntryNames(Contents("S/base/maps/b.resources")), (Names{"two.txt", "x.cfg"}));
	EXPECT_EQ(EntryNames(Contents("S/base/maps/c.resources")), (Names{"x.cfg"}));
	EXPECT_EQ(EntryNames(Contents("S/base/maps/d_pc.resources")), (Names{"shared.txt", "pc.txt"}));
	// the preload lists come in the order the folder lists them
	Names common = EntryNames(Contents("S/base/_common.resources"));
	// ASSERT keeps the sort below from running past the end of a shorter list.
	ASSERT_EQ(common.size(), 4u);
	std::sort(common.begin() + 1, common.begin() + 3);
	EXPECT_EQ(common, (Names{"shared.txt", "maps/a.preload", "maps/b.preload", "_common.preload"}));
	EXPECT_EQ(EntryNames(Contents("S/base/_sound_pc_fr.resources")), (Names{"sound/vo/french/hi.wav"}));
	// A voice file without a language folder counts as English; sounds outside sound/vo go to the
	// pack without a language.
	EXPECT_EQ(EntryNames(Contents("S/base/_sound_pc_en.resources")), (Names{"sound/vo/bye.wav"}));
	EXPECT_EQ(EntryNames(Contents("S/base/_sound_pc.resources")), (Names{"sound/fx/boom.wav"}));
	EXPECT_EQ(Contents("S/base/_sound_pc_it.resources"), "<missing>");  // an empty list writes nothing
	// the scripts follow the fixed list's order, not the folder's
	EXPECT_EQ(
	    EntryNames(Contents("S/base/_ordered.resources")),
	    (Names{"materials/a.mtr", "materials/b.mtr", "script/vork_main.script", "script/vork_defs.script",
	           "script/ai_monster_flying_ember.script", "script/map_office1.script", "script/weapon_grabber.script"}));

	// the image both maps preload with the same parameters is common once; the model is not
	EXPECT_NE(testCommon.prints.find("preload missed models/only_a.bma\n"), std::string::npos);
	EXPECT_NE(testCommon.prints.find("Common preload added textures/p\n"), std::string::npos);
	EXPECT_NE(testCommon.prints.find("Common preload added TEXTURES/P\n"), std::string::npos);
	kuPreloadManifest commonPreloads;
	ASSERT_TRUE(commonPreloads.LoadManifest("_common.preload"));
	// Both spellings were reported above, yet only one entry may be stored.
	ASSERT_EQ(commonPreloads.NumResources(), 1);
	EXPECT_EQ(commonPreloads.GetPreloadEntry(0).resourceName.Icmp("textures/p"), 0);
}

// Without maps there is nothing to share, yet the common and the startup pack are still written
// from fixed folders. The extra arguments must make no difference.
TEST_F(ResourceFileTest, BuildGameWithNoManifestsWritesOnlyTheCommonAndStartupPacks) {
	Put("B/base/renderprogs/gl/z.vp", "v");
	Put("B/base/newfonts/f.dat", "f");
	Put("B/base/generated/swf/shell.bswf", "s");
	cmdSystem->ExecuteCommandText("buildGame extra ignored");
	EXPECT_EQ(EntryNames(Contents("S/base/_common.resources")),
	          (Names{"renderprogs/gl/z.vp", "newfonts/f.dat", "_common.preload"}));
	EXPECT_EQ(EntryNames(Contents("S/base/_ordered.resources")),
	          (Names{"renderprogs/gl/z.vp", "generated/swf/shell.bswf", "newfonts/f.dat"}));
	EXPECT_EQ(Contents("S/base/_sound_pc.resources"), "<missing>");
}

// Runs recording and building together: the manifests and preload lists written by the two level
// loads are what buildGame then reads.
TEST_F(ResourceFileTest, BuildGamePacksWhatRecordedLevelLoadsTouched) {
	Put("B/base/shared.txt", "s");
	Put("B/base/one.txt", "1");
	Put("B/base/two.txt", "2");
	cvarSystem->SetCVarString("fs_buildresources", "1");
	const char* levels[][2] = {{"one", "one.txt"}, {"two", "two.txt"}};
	for (const auto& level : levels) {
		fileSystem->BeginLevelLoad(level[0], nullptr, 0);
		EXPECT_EQ(Read("shared.txt"), "s");
		// "one.txt" begins with o and holds 1; "two.txt" holds 2.
		EXPECT_EQ(Read(level[1]), level[1][0] == 'o' ? "1" : "2");
		fileSystem->AddImagePreload("textures/t", 1, 2, 3, 4);
		fileSystem->EndLevelLoad();
	}
	cvarSystem->SetCVarString("fs_buildresources", "0");

	cmdSystem->ExecuteCommandText("buildGame");
	// shared.txt was read in both levels, so it has left each map's pack and shows up in the
	// common one.
	EXPECT_EQ(Contents("S/base/maps/one.resources"), Container({{"one.txt", "1"}}));
	EXPECT_EQ(Contents("S/base/maps/two.resources"), Container({{"two.txt", "2"}}));
	Names common = EntryNames(Contents("S/base/_common.resources"));
	ASSERT_EQ(common.size(), 4u);
	std::sort(common.begin() + 1, common.begin() + 3);
	EXPECT_EQ(common, (Names{"shared.txt", "maps/one.preload", "maps/two.preload", "_common.preload"}));
	kuPreloadManifest commonPreloads;
	ASSERT_TRUE(commonPreloads.LoadManifest("_common.preload"));
	ASSERT_EQ(commonPreloads.NumResources(), 1);
	EXPECT_EQ(commonPreloads.GetPreloadEntry(0).imgLayout, 4);
}
