// Data files: the directory over several files, lookups, reads, the lump cache, and damaged files.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/d_vork.h"
#include "classic/i_system.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
	return std::vector<uint8_t>(text.begin(), text.end());
}

// Each test writes its files through the harness, opens them with Init and then calls the W_
// functions directly. Errors arrive as kuClassicError, and the helpers turn them into text that a
// test can compare.
class WadTest : public testing::Test {
protected:
	// Opens the named files (under the base folder) as start-up does; the error text, or "" on success.
	std::string Init(std::vector<const char*> names) {
		// The list is read up to a null pointer, so callers pass only the names. The vector is a
		// copy, and theirs stays unchanged.
		names.push_back(nullptr);
		try {
			W_InitMultipleFiles(names.data());
		} catch (const kuClassicError& e) {
			return e.GetError();
		}
		return "";
	}
	std::string Lump(int lump) {
		// W_ReadLump is given no buffer size, so the string must have the lump's full length
		// first. A bad number already throws in W_LumpLength.
		std::string data(W_LumpLength(lump), '\0');
		W_ReadLump(lump, data.data());
		return data;
	}
	// "" means that the body threw nothing, so a test that expects a message also fails when no
	// error is raised. Other exception types pass through.
	template <class body_t>
	std::string ErrorOf(body_t body) {
		try {
			body();
		} catch (const kuClassicError& e) {
			return e.GetError();
		}
		return "";
	}

	// Members are destroyed in reverse order, so the instance goes first, while the harness still
	// exists.
	kuClassicHarness harness;
	kuTestInstance instance;
};

TEST_F(WadTest, LaterFilesWinNamesAndNamesAreMatchedUpperCasedOnEightCharacters) {
	harness.WriteBaseFile("wads/BASE.WAD", kuWadWriter("IWAD")
	                                           .AddLump("PLAYPAL", "base palette")
	                                           .AddLump("SHARED", "from the base")
	                                           .AddLump("LONGNAME", "eight")
	                                           .AddLump("lower", "stored in lower case")
	                                           .Bytes());
	harness.WriteBaseFile("wads/ADDON.WAD", kuWadWriter("PWAD").AddLump("SHARED", "from the add-on").Bytes());
	ASSERT_EQ(Init({"wads/BASE.WAD", "wads/ADDON.WAD"}), "");
	// Numbers run on across the files in list order: 0 to 3 from BASE.WAD, then 4 for the add-on's
	// SHARED.
	EXPECT_EQ(W_NumLumps(), 5);

	// SHARED is both lump 1 and lump 4; the text read shows which of them the lookup chose.
	EXPECT_EQ(Lump(W_GetNumForName("SHARED")), "from the add-on");
	EXPECT_EQ(W_CheckNumForName("playpal"), 0);
	EXPECT_EQ(W_CheckNumForName("PlayPal"), 0);
	EXPECT_EQ(W_CheckNumForName("LONGNAMEXYZ"), 2);  // only the first 8 characters count
	EXPECT_EQ(W_CheckNumForName("longname"), 2);
	// A shorter name is no prefix match: PLAYPA does not find PLAYPAL.
	EXPECT_EQ(W_CheckNumForName("PLAYPA"), -1);
	EXPECT_EQ(W_CheckNumForName("lower"), -1) << "names stored in lower case are never found";
	EXPECT_EQ(W_CheckNumForName(""), -1);
	EXPECT_EQ(ErrorOf([] { W_GetNumForName("NOPE"); }), "W_GetNumForName: NOPE not found!");
}

TEST_F(WadTest, BadLumpNumbersAreFatalIncludingTheNotFoundNumber) {
	// With one lump, 0 is the only valid number and 1 is the first past the end.
	harness.WriteBaseFile("wads/ONE.WAD", kuWadWriter().AddLump("A", "a").Bytes());
	ASSERT_EQ(Init({"wads/ONE.WAD"}), "");
	char buffer[4];
	EXPECT_EQ(ErrorOf([] { W_LumpLength(1); }), "W_LumpLength: 1 >= numlumps");
	EXPECT_EQ(ErrorOf([] { W_LumpLength(-1); }), "W_LumpLength: -1 >= numlumps");
	EXPECT_EQ(ErrorOf([&] { W_ReadLump(5, buffer); }), "W_ReadLump: 5 >= numlumps");
	EXPECT_EQ(ErrorOf([&] { W_ReadLump(-1, buffer); }), "W_ReadLump: -1 >= numlumps");
	// The message names W_LumpLength because caching asks for the length before it reads anything.
	EXPECT_EQ(ErrorOf([] { W_CacheLumpNum(-1, ZTAG_STATIC); }), "W_LumpLength: -1 >= numlumps");
	EXPECT_EQ(ErrorOf([] { W_CacheLumpName("B", ZTAG_STATIC); }), "W_GetNumForName: B not found!");
}

TEST_F(WadTest, APurgedLumpIsReadAgainOnTheNextRequest) {
	std::vector<uint8_t> data(100000);
	for (size_t i = 0; i < data.size(); i++) {
		// The pattern repeats every 256 bytes, so data shifted by any other distance fails the
		// comparison.
		data[i] = (uint8_t)(i * 7);
	}
	harness.WriteBaseFile("wads/ONE.WAD", kuWadWriter().AddLump("PICTURE", data).Bytes());
	ASSERT_EQ(Init({"wads/ONE.WAD"}), "");
	const int lump = W_GetNumForName("PICTURE");
	byte* first = (byte*)W_CacheLumpNum(lump, ZTAG_CACHE);
	EXPECT_EQ(memcmp(first, data.data(), data.size()), 0);
	EXPECT_EQ(W_CacheLumpNum(lump, ZTAG_CACHE), first) << "a loaded lump is not read again";

	// fill the zone, then ask for what fits only where the cached lump lies
	try {
		// Only the exception ends this loop: static blocks are not purged, so the zone must run
		// out of room for another 1 MiB.
		for (;;) {
			Z_Malloc(1 << 20, ZTAG_STATIC, nullptr);
		}
	} catch (const kuClassicError&) {
	}
	// Half of 100000 is 50000 bytes, which fits in the purged lump's place. From here on, first
	// may point into another block and must not be read.
	Z_Malloc((int)data.size() / 2, ZTAG_STATIC, nullptr);
	EXPECT_EQ(lumpcache[lump], nullptr) << "purging clears the cache entry";
	Z_CheckHeap();
	byte* again = (byte*)W_CacheLumpName("PICTURE", ZTAG_CACHE);
	ASSERT_NE(again, nullptr);
	EXPECT_EQ(memcmp(again, data.data(), data.size()), 0);
	EXPECT_EQ(lumpcache[lump], again);
}

TEST_F(WadTest, ADamagedFileIsFatalAndNothingIsReadOutsideIt) {
	struct damage_t {
		const char* what;
		std::function<void(kuWadWriter&)> damage;
		const char* error;
	};
	// The last field is only a part of the message. The huge count tests the arithmetic:
	// 0x7fffffff entries of 16 bytes do not fit in 32 bits, where the product would wrap to -16.
	const damage_t cases[] = {
	    {"lower-case id", [](kuWadWriter& w) { w = kuWadWriter("iwad"); }, "doesn't have IWAD or PWAD id"},
	    {"other id", [](kuWadWriter& w) { w = kuWadWriter("ZWAD"); }, "doesn't have IWAD or PWAD id"},
	    {"negative count", [](kuWadWriter& w) { w.countOverride = -1; }, "directory of -1 lumps"},
	    {"huge count", [](kuWadWriter& w) { w.countOverride = 0x7fffffff; }, "outside its"},
	    {"count past the end", [](kuWadWriter& w) { w.countOverride = 3; }, "outside its"},
	    {"negative directory", [](kuWadWriter& w) { w.directoryOverride = -16; }, "outside its"},
	    {"directory past the end", [](kuWadWriter& w) { w.directoryOverride = 1 << 30; }, "outside its"},
	    {"negative lump offset",
	     [](kuWadWriter& w) {
		     // An override holds lump number, offset and size, so {1, -4, 2} is reported as lump 1
		     // of 2 bytes at -4.
		     w.entryOverrides.push_back({1, -4, 2});
	     },
	     "lump 1 of 2 bytes at -4"},
	    {"negative lump size",
	     [](kuWadWriter& w) {
		     w.entryOverrides.push_back({0, 12, -1});
	     },
	     "lump 0 of -1 bytes"},
	    {"lump past the end",
	     [](kuWadWriter& w) {
		     w.entryOverrides.push_back({0, 12, 1 << 20});
	     },
	     "lies outside the file"},
	    {"lump wrapping round",
	     [](kuWadWriter& w) {
		     // Offset plus size is 0xfffffe00, or -512 as a signed 32-bit number. An end computed
		     // that way would seem to lie inside the file.
		     w.entryOverrides.push_back({0, 0x7fffff00, 0x7fffff00});
	     },
	     "lies outside the file"},
	};
	for (const damage_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter wad;
		// The damage comes before the lumps because some cases replace the whole writer, which
		// would discard lumps added earlier.
		c.damage(wad);
		wad.AddLump("FIRST", "first lump").AddLump("SECOND", "second");
		harness.WriteBaseFile("wads/BAD.WAD", wad.Bytes());
		const std::string error = Init({"wads/BAD.WAD"});
		EXPECT_NE(error.find(c.error), std::string::npos) << error;
		EXPECT_EQ(g->numWadFiles, 0) << "the damaged file is closed";
		// Init adds no file while a directory exists, so each case starts again from a shut-down
		// state.
		W_Shutdown();
	}
	// a file too short for its header
	harness.WriteBaseFile("wads/SHORT.WAD", Bytes("PWAD"));
	// The four bytes are a valid id, but without the rest of the header the file gets the same
	// error as a wrong id.
	EXPECT_NE(Init({"wads/SHORT.WAD"}).find("doesn't have IWAD or PWAD id"), std::string::npos);
}

TEST_F(WadTest, FilesThatAddNoLumps) {
	// an empty directory adds the file but no lumps
	harness.WriteBaseFile("wads/EMPTY.WAD", kuWadWriter("PWAD").Bytes());
	// The error depends on lumps, not files: the empty file stays open and counted, hence the
	// shutdown before the next Init.
	EXPECT_EQ(Init({"wads/EMPTY.WAD"}), "W_InitMultipleFiles: no files found");
	EXPECT_EQ(g->numWadFiles, 1);
	W_Shutdown();
	// a file that cannot be opened is skipped
	harness.WriteBaseFile("wads/ONE.WAD", kuWadWriter().AddLump("A", "a").Bytes());
	EXPECT_EQ(Init({"wads/MISSING.WAD", "wads/ONE.WAD"}), "");
	EXPECT_EQ(W_NumLumps(), 1);
	EXPECT_EQ(g->numWadFiles, 1);
}

TEST_F(WadTest, AnyOtherFileIsOneLumpNamedAfterIt) {
	harness.WriteBaseFile("demos/mydemo.lmp", Bytes("not a data file"));
	harness.WriteBaseFile("wads/ONE.WAD", kuWadWriter().AddLump("A", "a").Bytes());
	ASSERT_EQ(Init({"wads/ONE.WAD", "demos/mydemo.lmp"}), "");
	EXPECT_EQ(W_NumLumps(), 2);
	EXPECT_EQ(W_CheckNumForName("MYDEMO"), 1);
	EXPECT_EQ(W_LumpLength(1), 15) << "the whole file is the lump, so a demo file can be played";
	char bytes[15];
	W_ReadLump(1, bytes);
	EXPECT_EQ(std::string(bytes, 15), "not a data file");

	char base[8];
	ExtractFileBase("d:\\games\\demo3.lmp", base);
	// The field is exactly 8 bytes, padded with zeros and without a terminator when the name fills
	// it. The explicit length keeps the zeros in the comparison.
	EXPECT_EQ(std::string(base, 8), std::string("DEMO3\0\0\0", 8));
	ExtractFileBase("eightchr.lmp", base);
	EXPECT_EQ(std::string(base, 8), "EIGHTCHR");
	// The base has 10 letters; folder and extension do not count towards the 8.
	EXPECT_EQ(ErrorOf([&] { ExtractFileBase("sub/twelvechar.lmp", base); }),
	          "Filename base of sub/twelvechar.lmp >8 chars");
}

TEST_F(WadTest, BackslashesInNamesReachTheSameFile) {
	harness.WriteBaseFile("wads/ONE.WAD", kuWadWriter().AddLump("A", "a").Bytes());
	ASSERT_EQ(Init({"wads\\ONE.WAD"}), "");
	EXPECT_EQ(W_NumLumps(), 1);
	EXPECT_EQ(g->numWadFiles, 1);
}

TEST_F(WadTest, ATwentyFirstDataFileIsFatal) {
	// Static, so the lambdas below can use the names without capturing them; the clear matters if
	// the test runs more than once in a process.
	static std::vector<std::string> names;
	names.clear();
	for (int i = 0; i < MAX_WAD_FILES + 1; i++) {
		names.push_back(std::string("wads/F") + std::to_string(i) + ".WAD");
		harness.WriteBaseFile(names.back(),
		                      kuWadWriter("PWAD").AddLump(std::string("L") + std::to_string(i), "x").Bytes());
	}
	// in the start-up list
	memset(wadfiles, 0, sizeof(wadfiles));
	for (int i = 0; i < MAX_WAD_FILES; i++) {
		D_AddFile(names[i].c_str());
	}
	// The list is already full here, so the repeated name must be recognised before the limit is
	// checked.
	D_AddFile(names[0].c_str());  // the same name again is no new file
	EXPECT_EQ(ErrorOf([] { D_AddFile(names[MAX_WAD_FILES].c_str()); }),
	          "D_AddFile: " + names[MAX_WAD_FILES] + " would be data file 21; no more than 20 are handled");
	EXPECT_EQ(wadfiles[MAX_WAD_FILES], nullptr);
	// The range stops before the null slot, since Init appends its own terminator.
	ASSERT_EQ(Init(std::vector<const char*>(wadfiles, wadfiles + MAX_WAD_FILES)), "");
	EXPECT_EQ(g->numWadFiles, MAX_WAD_FILES);
	// and among an instance's open files
	EXPECT_NE(ErrorOf([] { W_AddFile(names[MAX_WAD_FILES].c_str()); }).find("would be data file 21"),
	          std::string::npos);
	EXPECT_EQ(g->numWadFiles, MAX_WAD_FILES);
	EXPECT_EQ(W_NumLumps(), MAX_WAD_FILES);
}

TEST_F(WadTest, AnInstanceAfterTheFirstSharesTheDirectory) {
	harness.WriteBaseFile("wads/ONE.WAD", kuWadWriter().AddLump("A", "first").AddLump("B", "second").Bytes());
	ASSERT_EQ(Init({"wads/ONE.WAD"}), "");
	{
		kuTestInstance second(1);
		// OTHER.WAD was never written, yet Init succeeds because the list is not opened again.
		ASSERT_EQ(Init({"wads/OTHER.WAD"}), "") << "no file is added once the directory exists";
		EXPECT_EQ(g->numWadFiles, 0);
		// The second instance has no open file of its own and still reads the lump through the
		// shared directory.
		EXPECT_EQ(std::string((const char*)W_CacheLumpName("B", ZTAG_CACHE), 6), "second");
		instance.Select();
		W_Shutdown();  // frees the second instance's cached lump and cache too
		// The second instance is selected again before its destructor runs at the closing brace.
		second.Select();
	}
	instance.Select();
	// The shutdown emptied the directory for both instances.
	EXPECT_EQ(W_NumLumps(), 0);
}

}  // namespace
