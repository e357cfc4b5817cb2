#ifndef FRAMEWORK_FILE_MANIFEST_H
#define FRAMEWORK_FILE_MANIFEST_H

// File manifests (".manifest": a big-endian count and that many strings) and
// preload manifests (".preload": a big-endian count, the list's own name, then
// per entry a big-endian kind, the asset name and four big-endian image
// parameters).

#include "framework/files/FileSystem.h"
#include "kulib/containers/HashIndex.h"

class kuFileManifest {
public:
	kuFileManifest();

	// False when the file does not open; the manifest is then as it was.
	bool LoadManifest(const char* fileName);
	// Takes the file over; false for none.
	bool LoadManifestFromFile(kuFile* file);
	void WriteManifestFile(const char* fileName);

	int NumFiles() const { return fileNames.Num(); }
	// -1 when no name equals it without case.
	int FindFile(const char* fileName) const;
	const kuStr& GetFileNameByIndex(int index) const { return fileNames[index]; }
	const char* GetManifestName() const { return manifestName.c_str(); }
	void RemoveAll(const char* fileName);
	// No duplicate check.
	void AddFile(const char* fileName);

private:
	void Rehash();

	kuList<kuStr> fileNames;
	kuHashIndex fileNameHash;
	kuStr manifestName;
};

class kuPreloadManifest {
public:
	kuPreloadManifest() : entries(2048) {}

	bool LoadManifest(const char* fileName);
	// Takes the file over; false for none.
	bool LoadManifestFromFile(kuFile* file);
	// Stores the name the created file reports as the list's own name.
	void WriteManifest(const char* fileName);
	void Clear() { entries.Clear(); }
	int NumResources() const { return entries.Num(); }
	const preloadEntry_s& GetPreloadEntry(int index) const { return entries[index]; }
	const char* GetManifestName() const { return filename.c_str(); }

	void Add(int type, const char* name, int filter = 0, int repeat = 0, int usage = 0, int cube = 0);
	void AddImage(const char* name, int filter, int repeat, int usage, int cube) {
		Add(PRELOAD_IMAGE, name, filter, repeat, usage, cube);
	}
	void AddModel(const char* name) { Add(PRELOAD_MODEL, name); }
	void AddSample(const char* name) { Add(PRELOAD_SAMPLE, name); }
	void AddAnim(const char* name) { Add(PRELOAD_ANIM, name); }
	void AddCollisionModel(const char* name) { Add(PRELOAD_COLLISION, name); }
	void AddParticle(const char* name) { Add(PRELOAD_PARTICLE, name); }

	kuList<preloadEntry_s> entries;

private:
	kuStr filename;
};

#endif
