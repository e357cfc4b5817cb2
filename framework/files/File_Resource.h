#ifndef FRAMEWORK_FILE_RESOURCE_H
#define FRAMEWORK_FILE_RESOURCE_H

// Resource containers (".resources"): a 12-byte big-endian header (magic,
// table offset, table length), the packed files back to back, and a table of
// names (little-endian length and characters), big-endian offsets and
// lengths. A container is opened with its table checked against the file, so
// that every entry it serves lies inside the file.

#include <cstdint>

#include "framework/files/FileSystem.h"
#include "kulib/containers/HashIndex.h"

class kuResourceContainer {
public:
	static const int RESOURCE_FILE_MAGIC = (int)0xD000000D;
	static const int HEADER_SIZE = 12;
	static const int MAX_NAME_LENGTH = 255;

	kuResourceContainer();
	~kuResourceContainer();
	kuResourceContainer(const kuResourceContainer&) = delete;
	kuResourceContainer& operator=(const kuResourceContainer&) = delete;

	// Opens the container through the file system and reads its table; a missing file, a bad magic
	// or a table that does not fit the file is a warning and false.
	bool Init(const char* fileName, uint8_t containerIndex);
	// The same over a file already open, which the container takes over (also on failure).
	bool InitFromFile(const char* fileName, kuFile* file, uint8_t containerIndex);
	// Closes the file and opens the container again for streaming reads.
	kuFile* ReOpen();
	void SetContainerIndex(int index);

	// Builds containers named after fileName under the save path from the listed files, starting
	// another container once the files pass 1 GiB.
	static void WriteResourceFile(const char* fileName, const kuList<kuStr>& fileList, bool writeManifest);
	// Writes fileName + ".new": the old entries, the listed files replacing theirs or appended.
	static void UpdateResourceFile(const char* fileName, const kuList<kuStr>& filesToUpdate);
	// Writes every entry below outPath; names that would leave it are refused.
	static void ExtractResourceFile(const char* fileName, const char* outPath, bool copyWavs);
	static void WriteManifestFile(const char* name, const kuList<kuStr>& list);
	// The number of names in list; the list is untouched when the file is missing.
	static int ReadManifestFile(const char* filename, kuList<kuStr>& list);

	// Reads a table from file (positioned anywhere): the header, then every row, checked against
	// the file's length. Names are as stored. False and a reason when anything does not fit.
	static bool ReadTable(kuFile* file, kuList<kuResourceCacheEntry>& entries, kuStr& reason);
	// Canonical form: '\' to '/', A-Z lowered.
	static void CanonicalName(kuStr& name);
	// Sum of the lowered characters times (position + 119).
	static int NameHash(const char* name);

	const char* GetFileName() const { return fileName.c_str(); }
	kuFile* GetFile() const { return resourceFile; }
	int GetNumEntries() const { return entries.Num(); }
	// -1 when the canonical name is not in the table; the later of two equal rows first.
	int FindEntry(const char* canonicalName) const;

	kuList<kuResourceCacheEntry> entries;

private:
	kuStrStatic<256> fileName;
	kuFile* resourceFile = nullptr;
	int tableOffset = 0;
	int tableLength = 0;
	int resourceMagic = 0;
	int numFileResources = 0;
	kuHashIndex cacheHash;
};

#endif
