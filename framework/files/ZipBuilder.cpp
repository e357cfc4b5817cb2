// Zip archives from files in memory, over minizip's writer.

#include "framework/files/ZipBuilder.h"

#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"

// Gates the progress lines and the not-writable notices only; warnings are printed whatever its
// value.
kuCVar zip_verbosity("zip_verbosity", "0", CVAR_BOOL | CVAR_STATIC, "1 = verbose logging when building zip files");

namespace {

// Bytes AddEntry moves per pass; its buffer of this size lives on the stack.
const int ZIP_BUFFER_SIZE = 16384;
const int DEFAULT_COMPRESSION_LEVEL = 5;

// An existing file we may not write to; a missing one is created.
bool IsWritable(const char* path) {
	// A path in a missing directory also counts as writable, because F_OK fails for it; zipOpen is
	// then the call that reports the failure.
	return access(path, F_OK) != 0 || access(path, W_OK) == 0;
}

// Whether name ends with "." and ext, without case; a name shorter than that compares whole.
bool MatchesExtension(const char* name, const kuStr& ext) {
	kuStr dotted = ".";
	dotted.Append(ext);
	const int nameLen = static_cast<int>(strlen(name));
	// For "map.pk4" and ext "pk4", dotted is 4 long and the name 7, so tail starts at name + 3,
	// which is ".pk4". The length test keeps the pointer from moving before the start of a shorter
	// name.
	const char* tail = nameLen > dotted.Length() ? name + nameLen - dotted.Length() : name;
	return dotted.Icmp(tail) == 0;
}

}  // namespace

bool kuZipBuilder::Build(const char* zipPath, const char* folder, bool cleanFolder) {
	zipFileName = zipPath;
	zipFileSourceName = folder;
	return false;
}

bool kuZipBuilder::Update(const char* zipPath, const char* folder, bool cleanFolder) {
	if (zipPath != nullptr && zipPath[0] != '\0' && fileSystem != nullptr) {
		int64_t timestamp = 0;
		fileSystem->ReadFile(zipPath, nullptr, &timestamp);
	}
	zipFileName = zipPath;
	zipFileSourceName = folder;
	return false;
}

bool kuZipBuilder::GetFileTime(const char* filename, unsigned long* dostime) {
	struct stat st;
	if (filename == nullptr || stat(filename, &st) != 0) {
		return false;
	}
	struct tm local;
	const time_t mtime = st.st_mtime;
	// localtime_r fills the caller's struct instead of a shared static one, and returns null when
	// the time cannot be expressed.
	if (localtime_r(&mtime, &local) == nullptr) {
		return false;
	}
	// DOS dates start in 1980.
	const int year = local.tm_year + 1900 < 1980 ? 0 : local.tm_year + 1900 - 1980;
	// Year since 1980 in bits 9-15, month in bits 5-8, day in bits 0-4; tm_mon counts from 0,
	// hence the + 1. 15 March 2004 gives 24 << 9 | 3 << 5 | 15 = 12399. Seven bits of year reach
	// 2107. For a date before 1980 only the year is replaced; month and day stay.
	const unsigned long date =
	    (static_cast<unsigned long>(year & 127) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday;
	// Hours in bits 11-15, minutes in bits 5-10, and seconds in steps of two: 13:45:31 gives 26624
	// | 1440 | 15 = 28079, the same as 13:45:30.
	const unsigned long tod = (local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2);
	// With a null dostime the call only tells whether the file's time can be had.
	if (dostime != nullptr) {
		*dostime = (date << 16) | tod;
	}
	return true;
}

bool kuZipBuilder::IsFiltered(const char* filename) const {
	if (filterExtensions.Num() == 0 && uncompressedFilterExtensions.Num() == 0) {
		return false;
	}
	for (const kuStr& ext : filterExtensions) {
		if (MatchesExtension(filename, ext)) {
			return false;
		}
	}
	// An uncompressed extension also lets a file through. With "map" in the first list and "ogg"
	// in the second, a.map and a.ogg give false and a.txt gives true.
	for (const kuStr& ext : uncompressedFilterExtensions) {
		if (MatchesExtension(filename, ext)) {
			return false;
		}
	}
	return true;
}

bool kuZipBuilder::IsUncompressed(const char* filename) const {
	for (const kuStr& ext : uncompressedFilterExtensions) {
		if (MatchesExtension(filename, ext)) {
			return true;
		}
	}
	return false;
}

/*
===============================================================================
    Archives
===============================================================================
*/

bool kuZipBuilder::AddEntry(zipFile zf, kuFile_Memory* src) {
	// A memory file being written refuses reads; this also puts it back at its start.
	src->MakeReadOnly();
	if (zip_verbosity.GetBool()) {
		common->Printf("...Adding: '%s' ", src->GetName());
	}
	zip_fileinfo info;
	// Zeroed, so the entry's date fields do not depend on when the archive is built.
	memset(&info, 0, sizeof(info));
	const bool store = IsUncompressed(src->GetName());
	// The negative window bits ask zlib for a raw deflate stream, without the zlib header and
	// checksum, which is the form zip entries hold. Method 0 with level 0 stores the bytes as they
	// are.
	if (zipOpenNewFileInZip3(zf, src->GetName(), &info, nullptr, 0, nullptr, 0, nullptr, store ? 0 : Z_DEFLATED,
	                         store ? 0 : DEFAULT_COMPRESSION_LEVEL, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
	                         nullptr, 0) != ZIP_OK) {
		common->Warning("Error opening file in zipfile!");
		return false;
	}
	bool ok = true;
	byte buffer[ZIP_BUFFER_SIZE];
	int got;
	// A 40000-byte file takes passes of 16384, 16384 and 7232 bytes when Read fills the buffer. An
	// empty file skips the loop and still becomes an entry.
	while ((got = src->Read(buffer, ZIP_BUFFER_SIZE)) > 0) {
		if (zipWriteInFileInZip(zf, buffer, static_cast<unsigned>(got)) != ZIP_OK) {
			common->Warning("Error writing to zipfile (%zu bytes)!", static_cast<size_t>(got));
			// Remembered rather than returned, so the entry that was opened is still closed below.
			ok = false;
		}
	}
	// Finishes the deflate stream and records the entry's CRC and sizes.
	if (zipCloseFileInZip(zf) != ZIP_OK) {
		common->Warning("Error zipping source file!");
		return false;
	}
	if (zip_verbosity.GetBool()) {
		common->Printf("\n");
	}
	return ok;
}

bool kuZipBuilder::AddFile(zipFile zf, kuFile_Memory* src, bool deleteFile) {
	if (src == nullptr) {
		return false;
	}
	const bool ok = zf != nullptr ? AddEntry(zf, src) : false;
	if (zf == nullptr) {
		common->Warning("Error opening file in zipfile!");
	}
	// Reached with a null zf as well, so a caller passing deleteFile must not touch src again,
	// whatever the result.
	if (deleteFile) {
		delete src;
	}
	return ok;
}

bool kuZipBuilder::CreateZipFileFromFiles(const kuList<kuFile_Memory*>& srcFiles) {
	// The name comes from an earlier Build or Update, or from CreateZipFileFromFileList just
	// before this call.
	if (zipFileName.Length() == 0) {
		common->Warning("[%s] - invalid parameters!", "CreateZipFileFromFiles");
		return false;
	}
	common->Printf("Building zip file: '%s'\n", zipFileName.c_str());
	if (!IsWritable(zipFileName.c_str())) {
		if (zip_verbosity.GetBool()) {
			common->Printf("File %s not writable, cannot proceed.\n", zipFileName.c_str());
		}
		return false;
	}
	// APPEND_STATUS_CREATE starts a new archive in place of an existing one, so the writable test
	// has to come first.
	zipFile zf = zipOpen(zipFileName.c_str(), APPEND_STATUS_CREATE);
	if (zf == nullptr) {
		common->Warning("[%s] - error opening file '%s'!", "CreateZipFileFromFiles", zipFileName.c_str());
		return false;
	}
	for (kuFile_Memory* f : srcFiles) {
		if (f != nullptr) {
			AddEntry(zf, f);
		}
	}
	// Writes the central directory, without which readers cannot find the entries, and releases
	// the handle. The second argument is the archive's comment, not a path to open.
	if (zipClose(zf, zipFileName.c_str()) != ZIP_OK) {
		common->Warning("[%s] - error closing file '%s'!", "CreateZipFileFromFiles", zipFileName.c_str());
		return false;
	}
	if (zip_verbosity.GetBool()) {
		common->Printf("Done.\n");
	}
	return true;
}

bool kuZipBuilder::CreateZipFileFromFileList(const char* name, const kuList<kuFile_Memory*>& srcFiles) {
	// The name stays set after the call, so GetZipFileName and a later CreateZipFileFromFiles use
	// it too.
	zipFileName = name;
	return CreateZipFileFromFiles(srcFiles);
}

// The caller owns the returned handle and must end with CloseZipFile; null means there is nothing
// to add to.
zipFile kuZipBuilder::CreateZipFile(const char* name) {
	common->Printf("Creating zip file: '%s'\n", name);
	if (!IsWritable(name)) {
		if (zip_verbosity.GetBool()) {
			common->Printf("File %s not writable, cannot proceed.\n", name);
		}
		return nullptr;
	}
	zipFile zf = zipOpen(name, APPEND_STATUS_CREATE);
	if (zf == nullptr) {
		common->Warning("[%s] - error opening file '%s'!", "CreateZipFile", name);
	}
	return zf;
}

void kuZipBuilder::CloseZipFile(zipFile zf) {
	// The null test comes first so that zipClose is not called without a handle; both cases share
	// one warning.
	if (zf == nullptr || zipClose(zf, zipFileName.c_str()) != ZIP_OK) {
		common->Warning("[%s] - error closing file '%s'!", "CloseZipFile", zipFileName.c_str());
	}
	if (zip_verbosity.GetBool()) {
		common->Printf("Done.\n");
	}
}

/*
===============================================================================
    Map folders
===============================================================================
*/

bool kuZipBuilder::BuildMapFolderZip(const char* mapFileName) {
	// "maps/a.map" gives the archive "maps/a.pk4" and the folder "maps/a".
	kuStr zipName = mapFileName;
	zipName.SetFileExtension(ZIP_FILE_EXTENSION);
	kuStr folder = mapFileName;
	folder.StripFileExtension();
	kuZipBuilder builder;
	builder.Build(zipName.c_str(), folder.c_str(), false);
	return false;
}

bool kuZipBuilder::UpdateMapFolderZip(const char* mapFileName) {
	kuStr zipName = mapFileName;
	zipName.SetFileExtension(ZIP_FILE_EXTENSION);
	kuStr folder = mapFileName;
	folder.StripFileExtension();
	kuZipBuilder builder;
	builder.Update(zipName.c_str(), folder.c_str(), false);
	return false;
}

/*
===============================================================================
    Commands
===============================================================================
*/

namespace {

void TestZipBuilderCombineFiles_f(const kuCmdArgs& args) {}
void TestZipBuilderExtractFiles_f(const kuCmdArgs& args) {}

kuCommandLink combineLink("testZipBuilderCombineFiles", TestZipBuilderCombineFiles_f,
                          "test routine for memory zip file building");
kuCommandLink extractLink("testZipBuilderExtractFiles", TestZipBuilderExtractFiles_f,
                          "test routine for memory zip file extraction");

}  // namespace
