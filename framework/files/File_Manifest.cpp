// File manifests and preload manifests.

#include "framework/files/File_Manifest.h"

#include "framework/files/File_Resource.h"

namespace {

// Cleared first, so a read at the end of the file yields 0 instead of whatever the caller's
// variable held.
int ReadBigInt(kuFile* f, int& value) {
	value = 0;
	const int got = f->Read(&value, sizeof(value));
	value = BigLong(value);
	return got;
}

void WriteBigInt(kuFile* f, int value) {
	const int big = BigLong(value);
	f->Write(&big, sizeof(big));
}

// A count the rest of the file cannot hold (four bytes at least per item) is cut to what it can.
int BoundCount(kuFile* f, int count, int minItemSize) {
	// Keeps a damaged count from sizing a huge list: a count of 1000 with 40 bytes left and 4
	// bytes per item becomes 10. A negative count becomes 0.
	if (count <= 0) {
		return 0;
	}
	const int left = f->Length() - f->Tell();
	const int most = left > 0 ? left / minItemSize : 0;
	return count < most ? count : most;
}

}  // namespace

kuFileManifest::kuFileManifest() : fileNames(4096), fileNameHash(1024, 4096) {}

bool kuFileManifest::LoadManifest(const char* fileName) {
	// A failed open arrives as null, which LoadManifestFromFile turns into false.
	return LoadManifestFromFile(fileSystem->OpenFileRead(fileName, false));
}

bool kuFileManifest::LoadManifestFromFile(kuFile* file) {
	if (!file) {
		return false;
	}
	// Taken now, because the file is deleted at the end. Earlier contents are replaced, not added
	// to.
	manifestName = file->GetName();
	int count = 0;
	ReadBigInt(file, count);
	count = BoundCount(file, count, 4);
	fileNames.Clear();
	fileNameHash.Clear();
	fileNames.SetNum(count);
	for (int i = 0; i < count; i++) {
		file->ReadString(fileNames[i]);
		// The hash stores list positions, so it has to change whenever the list does.
		fileNameHash.Add(kuResourceContainer::NameHash(fileNames[i].c_str()), i);
	}
	delete file;
	return true;
}

// Writes the layout that LoadManifestFromFile reads. If the file does not open, nothing is written
// and the caller is not told.
void kuFileManifest::WriteManifestFile(const char* fileName) {
	kuFile* out = fileSystem->OpenFileWrite(fileName, "fs_savepath");
	if (!out) {
		return;
	}
	WriteBigInt(out, fileNames.Num());
	for (const kuStr& name : fileNames) {
		out->WriteString(name.c_str());
	}
	fileSystem->CloseFile(out);
}

// NameHash folds case, so spellings that differ only in case share a chain. Different names can
// share one too, hence the comparison.
int kuFileManifest::FindFile(const char* fileName) const {
	for (int i = fileNameHash.First(kuResourceContainer::NameHash(fileName)); i != -1; i = fileNameHash.Next(i)) {
		if (fileNames[i].Icmp(fileName) == 0) {
			return i;
		}
	}
	return -1;
}

void kuFileManifest::Rehash() {
	fileNameHash.Clear();
	for (int i = 0; i < fileNames.Num(); i++) {
		fileNameHash.Add(kuResourceContainer::NameHash(fileNames[i].c_str()), i);
	}
}

void kuFileManifest::RemoveAll(const char* fileName) {
	bool removed = false;
	// The index stays put after a removal, since the next name has moved into its place. The loop
	// runs to the end because AddFile lets duplicates in.
	for (int i = 0; i < fileNames.Num();) {
		if (fileNames[i].Icmp(fileName) == 0) {
			fileNames.RemoveIndex(i);
			removed = true;
		} else {
			i++;
		}
	}
	if (removed) {
		Rehash();  // every later position moved down
	}
}

void kuFileManifest::AddFile(const char* fileName) {
	const int i = fileNames.Append(kuStr(fileName));
	fileNameHash.Add(kuResourceContainer::NameHash(fileName), i);
}

/*
===============================================================================
    kuPreloadManifest
===============================================================================
*/

void kuPreloadManifest::Add(int type, const char* name, int filter, int repeat, int usage, int cube) {
	preloadEntry_s& e = entries.Alloc();
	e.resType = type;
	e.resourceName = name;
	e.imgFilter = filter;
	e.imgRepeat = repeat;
	e.imgUsage = usage;
	e.imgLayout = cube;
}

bool kuPreloadManifest::LoadManifest(const char* fileName) {
	return LoadManifestFromFile(fileSystem->OpenFileReadMemory(fileName));
}

bool kuPreloadManifest::LoadManifestFromFile(kuFile* f) {
	if (!f) {
		return false;
	}
	int count = 0;
	ReadBigInt(f, count);
	// Read before the count is bounded, so that the bound sees only the bytes left for entries:
	// 240 bytes allow at most 10 of 24 each.
	f->ReadString(filename);
	// An entry holds at least its kind, a name length and four parameters.
	count = BoundCount(f, count, 24);
	entries.SetNum(count);
	for (preloadEntry_s& e : entries) {
		ReadBigInt(f, e.resType);
		f->ReadString(e.resourceName);
		ReadBigInt(f, e.imgFilter);
		ReadBigInt(f, e.imgRepeat);
		ReadBigInt(f, e.imgUsage);
		ReadBigInt(f, e.imgLayout);
	}
	delete f;
	return true;
}

// The field order must stay the same as in LoadManifestFromFile: count, own name, then six values
// per entry.
void kuPreloadManifest::WriteManifest(const char* fileName) {
	kuFile* out = fileSystem->OpenFileWrite(fileName, "fs_savepath");
	if (!out) {
		return;
	}
	filename = out->GetName();
	WriteBigInt(out, entries.Num());
	out->WriteString(filename.c_str());
	for (const preloadEntry_s& e : entries) {
		WriteBigInt(out, e.resType);
		out->WriteString(e.resourceName.c_str());
		WriteBigInt(out, e.imgFilter);
		WriteBigInt(out, e.imgRepeat);
		WriteBigInt(out, e.imgUsage);
		WriteBigInt(out, e.imgLayout);
	}
	fileSystem->CloseFile(out);
}
