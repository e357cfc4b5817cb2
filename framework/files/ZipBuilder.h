#ifndef FRAMEWORK_ZIPBUILDER_H
#define FRAMEWORK_ZIPBUILDER_H

/*
===============================================================================
    kuZipBuilder

    Writes zip archives (extension "pk4") from files held in memory, over
    minizip's writer. Each entry is named after its file, carries no date,
    attributes, extra field, comment or password, and is stored when its name
    has an uncompressed extension, otherwise deflated at level 5; the
    archive's comment is its own path. Failures are warnings and give false or
    no handle. Main thread.

    The folder operations (filters, building from a folder, cleaning it,
    combining and extracting in memory) do nothing in this engine.
===============================================================================
*/

#include <cstdint>

#include "framework/files/File.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

typedef void* zipFile;

#define ZIP_FILE_EXTENSION "pk4"

class kuZipBuilder {
public:
	kuZipBuilder() {}

	void AddFileFilters(const char* filters) {}
	void AddUncompressedFileFilters(const char* filters) {}

	// Store the names; build nothing and return false.
	bool Build(const char* zipPath, const char* folder, bool cleanFolder);
	bool Update(const char* zipPath, const char* folder, bool cleanFolder);

	// Writes the whole archive zipFileName from the files in list order; each file is made
	// read-only, read from its start and stays the caller's.
	bool CreateZipFileFromFiles(const kuList<kuFile_Memory*>& srcFiles);
	bool CreateZipFileFromFileList(const char* name, const kuList<kuFile_Memory*>& srcFiles);

	// Piece by piece: open, add, close.
	zipFile CreateZipFile(const char* name);
	// With deleteFile the file is deleted afterwards, whether or not it was added.
	bool AddFile(zipFile zf, kuFile_Memory* src, bool deleteFile);
	void CloseZipFile(zipFile zf);

	// Last write time of an operating-system path as local DOS time: the time word in the low
	// 16 bits, the date word in the high 16. False when the file does not exist.
	static bool GetFileTime(const char* filename, unsigned long* dostime);

	// False when both extension lists are empty; otherwise true for a name matching none.
	bool IsFiltered(const char* filename) const;
	bool IsUncompressed(const char* filename) const;

	// Archive named after the map with the extension "pk4", folder the map name without it.
	static bool BuildMapFolderZip(const char* mapFileName);
	static bool UpdateMapFolderZip(const char* mapFileName);

	bool CombineFiles(const kuList<kuFile_Memory*>& srcFiles) { return false; }
	bool ExtractFiles(kuFile_Memory* srcFile, kuList<kuFile_Memory*>& destFiles) { return false; }

	const char* GetZipFileName() const { return zipFileName.c_str(); }

private:
	kuStr zipFileName;
	kuStr zipFileSourceName;
	kuList<kuStr> filterExtensions;
	kuList<kuStr> uncompressedFilterExtensions;

	bool CreateZipFile(bool appendFiles) { return false; }
	void CleanSourceFolder() {}
	bool AddEntry(zipFile zf, kuFile_Memory* src);
};

#endif
