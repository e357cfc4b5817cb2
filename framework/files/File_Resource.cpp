// Resource containers: reading and checking their tables, and the tools that
// write, update and extract them.

#include "framework/files/File_Resource.h"

#include <cstring>
#include <string>

#include "framework/Common.h"
#include "framework/files/File_Manifest.h"
#include "kulib/Heap.h"

namespace {

// Returns the number of bytes read; ReadTable takes anything but 4 as a truncated file.
int ReadBigInt(kuFile* f, int& value) {
	const int got = f->Read(&value, sizeof(value));
	value = BigLong(value);
	return got;
}

void WriteBigInt(kuFile* f, int value) {
	const int big = BigLong(value);
	f->Write(&big, sizeof(big));
}

// Each row takes 12 bytes plus its name. The name's length is written by WriteString and read back
// with ReadInt, not with the big-endian helpers used for the other numbers.
void WriteTable(kuFile* out, const kuList<kuResourceCacheEntry>& rows) {
	WriteBigInt(out, rows.Num());
	for (const kuResourceCacheEntry& row : rows) {
		out->WriteString(row.name.c_str());
		WriteBigInt(out, row.offset);
		WriteBigInt(out, row.length);
	}
}

// Three ints, 12 bytes in all. The size never changes, so the header can be written early and
// overwritten later without touching the data.
void WriteHeader(kuFile* out, int tableOffset, int tableLength) {
	WriteBigInt(out, kuResourceContainer::RESOURCE_FILE_MAGIC);
	WriteBigInt(out, tableOffset);
	WriteBigInt(out, tableLength);
}

// The table goes after the data; the header is then written again with its place.
void FinishContainer(kuFile* out, const kuList<kuResourceCacheEntry>& rows) {
	// The write position must be at the end of the data here. If the data ends at 1000 and the
	// table takes 200 bytes, the header gets 1000 and 200. Afterwards the position is just behind
	// the header, so no more data may follow.
	const int tableOffset = out->Tell();
	WriteTable(out, rows);
	const int tableEnd = out->Tell();
	out->Seek(0, FS_FROM_START);
	WriteHeader(out, tableOffset, tableEnd - tableOffset);
}

// Stored names come from the file: one that would leave the output folder is never written.
bool IsSafeEntryName(const char* name) {
	// Two dots are refused anywhere, so a harmless "a..b" is turned down as well. The colon rules
	// out drive letters.
	if (!name[0] || name[0] == '/' || name[0] == '\\' || strstr(name, "..") || strchr(name, ':')) {
		return false;
	}
	return true;
}

}  // namespace

kuResourceContainer::kuResourceContainer() : cacheHash(1024, 1024) {
	entries.SetGranularity(16);
}

kuResourceContainer::~kuResourceContainer() {
	delete resourceFile;
}

// Works in place and keeps the length: "Maps\A.Map" becomes "maps/a.map". Only the letters A to Z
// are folded.
void kuResourceContainer::CanonicalName(kuStr& name) {
	for (int i = 0; i < name.Length(); i++) {
		const char c = name[i];
		if (c == '\\') {
			name[i] = '/';
		} else if (c >= 'A' && c <= 'Z') {
			name[i] = (char)(c + ('a' - 'A'));
		}
	}
}

// Adds up each character times its position plus 119, so the order of letters counts: "ab" gives
// 97 * 119 + 98 * 120 = 23303, and "AB" the same. The sum is unsigned, so long names wrap around
// in a defined way. Backslashes are not folded, so names need CanonicalName first if they may hold
// them. kuFileManifest uses this hash too.
int kuResourceContainer::NameHash(const char* name) {
	uint32_t hash = 0;
	for (int i = 0; name[i]; i++) {
		char c = name[i];
		if (c >= 'A' && c <= 'Z') {
			c = (char)(c + ('a' - 'A'));
		}
		hash += (uint32_t)(int)c * (uint32_t)(i + 119);
	}
	return (int)hash;
}

// Reads and checks the whole table before a caller sees a row. It seeks by itself, so the file's
// position does not matter, and it never closes the file. On failure the rows are empty and the
// reason says why.
bool kuResourceContainer::ReadTable(kuFile* file, kuList<kuResourceCacheEntry>& rows, kuStr& reason) {
	rows.Clear();
	// Held in 64 bits like the sums compared with it: an offset and a length of 2000000000 each
	// would overflow an int when added.
	const int64_t fileLength = file->Length();
	file->Seek(0, FS_FROM_START);
	int magic = 0;
	if (ReadBigInt(file, magic) != 4 || magic != RESOURCE_FILE_MAGIC) {
		reason = "resourceFileMagic != RESOURCE_FILE_MAGIC";
		return false;
	}
	int offset = 0;
	int length = 0;
	if (ReadBigInt(file, offset) != 4 || ReadBigInt(file, length) != 4) {
		reason = "truncated header";
		return false;
	}
	// The table must hold at least its count and lie wholly inside the file.
	if (offset < HEADER_SIZE || length < 4 || (int64_t)offset + length > fileLength) {
		reason = va("table at %d of %d bytes does not fit a file of %lld bytes", offset, length, (long long)fileLength);
		return false;
	}
	byte* table = (byte*)Mem_Alloc16(length, TAG_KULIB);
	if (!table) {
		reason = "out of memory for the table";
		return false;
	}
	bool ok = false;
	if (file->Seek(offset, FS_FROM_START) == 0 && file->Read(table, length) == length) {
		// Reads straight from the table's buffer, which is therefore freed only after this object
		// is gone.
		kuFile_Memory header("resourceHeader", (const char*)table, length);
		int count = 0;
		ReadBigInt(&header, count);
		// Every row takes at least 12 bytes, so a count the table cannot hold is refused before any allocation.
		if (count < 0 || (int64_t)count * 12 > length - 4) {
			reason = va("bad entry count %d", count);
		} else {
			// With a table of 100 bytes at most 8 rows get this far: (100 - 4) / 12.
			rows.Resize(count);
			ok = true;
			for (int i = 0; i < count && ok; i++) {
				kuResourceCacheEntry& row = rows.Alloc();
				int nameLength = 0;
				header.ReadInt(nameLength);
				// Checked before the read, since the name goes into a fixed buffer on the stack
				// and must also end inside the table.
				if (nameLength < 0 || nameLength > MAX_NAME_LENGTH || nameLength > header.Length() - header.Tell()) {
					reason = va("bad name length %d in entry %d", nameLength, i);
					ok = false;
					break;
				}
				char name[MAX_NAME_LENGTH + 1];
				header.Read(name, nameLength);
				name[nameLength] = '\0';
				row.name = name;
				// Offset and length are checked against the file here because the update and
				// extract tools seek and allocate by them without a test of their own.
				if (ReadBigInt(&header, row.offset) != 4 || ReadBigInt(&header, row.length) != 4) {
					reason = va("truncated entry %d", i);
					ok = false;
				} else if (row.offset < 0 || row.length < 0 || (int64_t)row.offset + row.length > fileLength) {
					reason = va("entry %s at %d of %d bytes lies outside the file", name, row.offset, row.length);
					ok = false;
				}
			}
		}
	} else {
		reason = "cannot read the table";
	}
	Mem_Free16(table);
	// Rows read before the bad one are dropped too, so a caller never works with half a table.
	if (!ok) {
		rows.Clear();
	}
	return ok;
}

bool kuResourceContainer::Init(const char* name, uint8_t containerIndex) {
	kuFile* file = kuStr::Icmp(name, "_ordered.resources") == 0 ? fileSystem->OpenFileReadMemory(name)
	                                                            : fileSystem->OpenFileRead(name);
	if (!file) {
		kuLib::Warning("Unable to open resource file %s", name);
		return false;
	}
	return InitFromFile(name, file, containerIndex);
}

// Owns the file from here on, whether it succeeds or not. A file from an earlier call is deleted
// first.
bool kuResourceContainer::InitFromFile(const char* name, kuFile* file, uint8_t containerIndex) {
	delete resourceFile;
	resourceFile = file;
	fileName = name;
	kuStr reason;
	if (!ReadTable(file, entries, reason)) {
		// A damaged container is left out; the rest of the game data still loads.
		kuLib::Warning("Skipping resource file %s: %s", name, reason.c_str());
		delete resourceFile;
		resourceFile = nullptr;
		return false;
	}
	resourceMagic = RESOURCE_FILE_MAGIC;
	// ReadTable does not hand back the table's place, so both numbers are read again, just behind
	// the 4 bytes of the magic.
	file->Seek(4, FS_FROM_START);
	ReadBigInt(file, tableOffset);
	ReadBigInt(file, tableLength);
	numFileResources = entries.Num();
	cacheHash.Clear();
	for (int i = 0; i < entries.Num(); i++) {
		// Must come before the hashing: a name stored with backslashes would otherwise land in a
		// chain that FindEntry does not search.
		CanonicalName(entries[i].name);
		entries[i].containerIndex = containerIndex;
		cacheHash.Add(NameHash(entries[i].name.c_str()), i);
	}
	return true;
}

// Opens the same name again, possibly with null as the result. The entries are not read again, so
// the file has to be the container they came from. The container still owns the returned file.
kuFile* kuResourceContainer::ReOpen() {
	delete resourceFile;
	resourceFile = fileSystem->OpenFileRead(fileName.c_str());
	return resourceFile;
}

void kuResourceContainer::SetContainerIndex(int index) {
	for (kuResourceCacheEntry& row : entries) {
		// One byte per row: only 0 to 255 survive the cast, and 256 would become 0.
		row.containerIndex = (uint8_t)index;
	}
}

// Case does not matter, but slashes do: with a backslash in the name the hash differs and the
// result is -1.
int kuResourceContainer::FindEntry(const char* canonicalName) const {
	for (int i = cacheHash.First(NameHash(canonicalName)); i != -1; i = cacheHash.Next(i)) {
		if (entries[i].name.Icmp(canonicalName) == 0) {
			return i;
		}
	}
	return -1;
}

/*
===============================================================================
    Tools
===============================================================================
*/

void kuResourceContainer::WriteResourceFile(const char* baseName, const kuList<kuStr>& fileList, bool writeManifest) {
	if (fileList.Num() == 0) {
		return;
	}
	kuLib::Printf("Writing resource file %s\n", baseName);
	kuList<kuList<kuStr>> groups;
	kuFileManifest manifest;
	groups.Alloc();
	int64_t sum = 0;
	for (const kuStr& name : fileList) {
		groups[groups.Num() - 1].Append(name);
		const int len = fileSystem->GetFileLength(name.c_str());
		// A file without a positive length counts as 0 here; if it does not open, it is left out
		// further down.
		sum += len > 0 ? len : 0;
		manifest.AddFile(name.c_str());
		// Starts a new group past 1 GiB. The test follows the add, so 900 MiB and then 300 MiB
		// still share a group of 1200 MiB. When the last file passes the mark, the new group stays
		// empty, which the loop below skips.
		if (sum > 0x40000000) {
			groups.Alloc();
			sum = 0;
		}
	}
	if (writeManifest) {
		kuStr manifestName = baseName;
		manifestName.Replace("maps/", "manifests/");
		manifestName.SetFileExtension("manifest");
		// Lists the names as requested, so files that later fail to open are in the manifest as
		// well.
		manifest.WriteManifestFile(manifestName.c_str());
	}
	for (int k = 0; k < groups.Num(); k++) {
		if (groups[k].Num() == 0) {
			continue;
		}
		kuStr name = k == 0 ? kuStr(baseName) : kuStr(va("%s_%02d", baseName, k));
		name.SetFileExtension("resources");
		kuFile* out = fileSystem->OpenFileWrite(name.c_str(), "fs_savepath");
		if (!out) {
			kuLib::Warning("Cannot open %s for writing.\n", name.c_str());
			return;
		}
		kuLib::Printf("Writing resource file %s\n", name.c_str());
		// Only reserves the space. If writing stops before FinishContainer, the table length stays
		// 0 and ReadTable refuses the file.
		WriteHeader(out, 0, 0);
		kuList<kuResourceCacheEntry> rows;
		for (const kuStr& fileName : groups[k]) {
			kuFile* in = fileSystem->OpenFileReadMemory(fileName.c_str(), false);
			// The cast gives null for a null pointer as well as for another kind of file, so one
			// test covers both; deleting null does nothing.
			kuFile_Memory* mem = dynamic_cast<kuFile_Memory*>(in);
			if (!mem) {
				kuLib::Warning("Cannot open %s for reading; left out of %s", fileName.c_str(), name.c_str());
				delete in;
				continue;
			}
			// ReadTable rejects the whole container over one name beyond this limit, so the file
			// is left out instead.
			if (fileName.Length() > MAX_NAME_LENGTH) {
				kuLib::Warning("%s: name longer than %d characters; left out of %s", fileName.c_str(), MAX_NAME_LENGTH,
				               name.c_str());
				delete in;
				continue;
			}
			kuResourceCacheEntry& row = rows.Alloc();
			row.name = fileName;
			row.offset = out->Tell();
			row.length = mem->Length();
			if (row.length) {
				out->Write(mem->GetDataPtr(), row.length);
			}
			// A progress dot whenever a file crosses a multiple of 10000000 bytes: from 9999000
			// with 5000 bytes the quotient goes from 0 to 1.
			if (row.offset / 10000000 != (row.offset + row.length) / 10000000) {
				kuLib::Printf(".");
			}
			delete in;
		}
		kuLib::Printf("\n");
		FinishContainer(out, rows);
		fileSystem->CloseFile(out);
	}
}

// Writes the result to a ".new" file beside the old container, which stays as it is. Old entries
// keep their order, with new data where an update matches; the other updates follow at the end.
// Without an old container the result holds just the updates.
void kuResourceContainer::UpdateResourceFile(const char* fileName, const kuList<kuStr>& filesToUpdate) {
	const kuStr newName = va("%s.new", fileName);
	kuFile* out = fileSystem->OpenFileWrite(newName.c_str(), "fs_savepath");
	if (!out) {
		kuLib::Warning("Unable to open resource file %s or new output file", fileName);
		return;
	}
	// A copy, because matched names are struck off; what remains is what has to be appended.
	kuList<kuStr> updates = filesToUpdate;
	kuList<kuResourceCacheEntry> rows;
	kuFile* old = fileSystem->OpenFileRead(fileName);
	if (old) {
		kuList<kuResourceCacheEntry> oldRows;
		kuStr reason;
		if (!ReadTable(old, oldRows, reason)) {
			// Leaving a silent empty ".new" would look like a finished update.
			kuLib::Warning("Unable to update resource file %s: %s", fileName, reason.c_str());
			fileSystem->CloseFile(old);
			// Fetched before the close, since the file object cannot be asked afterwards.
			const kuStr OSPath = out->GetFullPath();
			fileSystem->CloseFile(out);
			remove(OSPath.c_str());
			return;
		}
		int tableOffset = 0;
		int tableLength = 0;
		old->Seek(4, FS_FROM_START);
		ReadBigInt(old, tableOffset);
		ReadBigInt(old, tableLength);
		// Only holds the place; FinishContainer overwrites both numbers.
		WriteHeader(out, tableOffset, tableLength);
		for (const kuResourceCacheEntry& oldRow : oldRows) {
			kuLib::Printf("examining %s\n", oldRow.name.c_str());
			kuFile_Memory* replacement = nullptr;
			// Backwards because of the removal. A name listed twice is struck off twice, and the
			// last one opened wins. It is struck off even if its file does not open; the old data
			// is then kept.
			for (int i = updates.Num() - 1; i >= 0; i--) {
				if (updates[i].Icmp(oldRow.name.c_str()) != 0) {
					continue;
				}
				kuFile* in = fileSystem->OpenFileReadMemory(updates[i].c_str());
				updates.RemoveIndex(i);
				if (kuFile_Memory* mem = dynamic_cast<kuFile_Memory*>(in)) {
					kuLib::Printf("Updating %s\n", mem->GetName());
					delete replacement;
					replacement = mem;
				} else {
					delete in;
				}
			}
			kuResourceCacheEntry& row = rows.Alloc();
			row.name = oldRow.name;
			row.offset = out->Length();
			if (replacement) {
				row.length = replacement->Length();
				out->Write(replacement->GetDataPtr(), row.length);
				delete replacement;
			} else {
				row.length = oldRow.length;
				// Asks for at least one byte, so that null can only mean a failed allocation, not
				// an empty entry.
				byte* data = (byte*)Mem_Alloc16(row.length > 0 ? row.length : 1, TAG_KULIB);
				if (!data) {
					kuLib::FatalError("UpdateResourceFile: out of memory copying %s", row.name.c_str());
				}
				old->Seek(oldRow.offset, FS_FROM_START);
				const int got = old->Read(data, row.length);
				out->Write(data, got > 0 ? got : 0);
				// After a short read the row describes the bytes really written, so the entries
				// behind it still have correct offsets.
				row.length = got > 0 ? got : 0;
				Mem_Free16(data);
			}
		}
		fileSystem->CloseFile(old);
	} else {
		WriteHeader(out, 0, 0);
	}
	for (const kuStr& name : updates) {
		kuFile* in = fileSystem->OpenFileReadMemory(name.c_str());
		kuFile_Memory* mem = dynamic_cast<kuFile_Memory*>(in);
		if (!mem || name.Length() > MAX_NAME_LENGTH) {
			kuLib::Warning("Cannot open %s for reading; not appended to %s", name.c_str(), newName.c_str());
			delete in;
			continue;
		}
		kuLib::Printf("Appending %s\n", name.c_str());
		kuResourceCacheEntry& row = rows.Alloc();
		row.name = name;
		row.offset = out->Length();
		row.length = mem->Length();
		out->Write(mem->GetDataPtr(), row.length);
		delete in;
	}
	// FinishContainer takes the current position as the start of the table, so it has to be the
	// end of the data.
	out->Seek(0, FS_FROM_END);
	FinishContainer(out, rows);
	fileSystem->CloseFile(out);
}

void kuResourceContainer::ExtractResourceFile(const char* fileName, const char* outPath, bool copyWavs) {
	kuFile* in = fileSystem->OpenFileRead(fileName);
	if (!in) {
		kuLib::Warning("Unable to open resource file %s", fileName);
		return;
	}
	kuList<kuResourceCacheEntry> rows;
	kuStr reason;
	if (!ReadTable(in, rows, reason)) {
		kuLib::Warning("Unable to extract resource file %s: %s", fileName, reason.c_str());
		fileSystem->CloseFile(in);
		return;
	}
	for (kuResourceCacheEntry& row : rows) {
		kuStr name = row.name;
		CanonicalName(name);
		// Sound entries are not decoded. The matching .wav is fetched from the file system
		// instead: "generated/sound/a.kuwav" leads to "sound/a.wav". If there is none, the entry
		// is skipped.
		const bool soundCopy =
		    copyWavs && (name.Find(".kuwav") >= 0 || name.Find(".kuxma") >= 0 || name.Find(".kumsf") >= 0);
		if (soundCopy) {
			name.StripFileExtension();
			name += ".wav";
			name.Replace("generated/", "");
		}
		// checked as written: taking "generated/" out of a name can join two dots
		if (!IsSafeEntryName(name.c_str())) {
			kuLib::Warning("Refusing to extract %s: the name leaves %s", name.c_str(), outPath);
			continue;
		}
		void* data = nullptr;
		int length = 0;
		bool fromFileSystem = false;
		if (soundCopy) {
			length = fileSystem->ReadFile(name.c_str(), &data, nullptr);
			// Remembers where the buffer came from: ReadFile's goes back through FreeFile, the
			// other through Mem_Free16.
			fromFileSystem = data != nullptr;
			if (!fromFileSystem) {
				continue;
			}
		} else {
			data = Mem_Alloc16(row.length > 0 ? row.length : 1, TAG_KULIB);
			if (!data) {
				kuLib::FatalError("ExtractResourceFile: out of memory for %s", name.c_str());
			}
			in->Seek(row.offset, FS_FROM_START);
			length = in->Read(data, row.length);
		}
		kuStr path = outPath;
		if (path.Length() == 0 || path[path.Length() - 1] != '/') {
			path += "/";
		}
		path += name;
		// If the output does not open, the entry is passed over without a message, but its buffer
		// is still released below.
		if (kuFile* out = fileSystem->OpenExplicitFileWrite(path.c_str())) {
			out->Write(data, length);
			fileSystem->CloseFile(out);
		}
		if (fromFileSystem) {
			fileSystem->FreeFile(data);
		} else {
			Mem_Free16(data);
		}
	}
	fileSystem->CloseFile(in);
}

// Takes a bare name: "a" becomes "maps/a.manifest". The layout is the one kuFileManifest loads.
void kuResourceContainer::WriteManifestFile(const char* name, const kuList<kuStr>& list) {
	kuStr fileName = name;
	fileName.SetFileExtension("manifest");
	fileName.Insert("maps/", 0);
	kuFile* out = fileSystem->OpenFileWrite(fileName.c_str(), "fs_savepath");
	if (!out) {
		return;
	}
	WriteBigInt(out, list.Num());
	for (const kuStr& entry : list) {
		out->WriteString(entry.c_str());
	}
	fileSystem->CloseFile(out);
}

// If the file does not open, the list stays as it was and its present size is returned, so the
// result alone does not show a failure. A negative count gives an empty list.
int kuResourceContainer::ReadManifestFile(const char* filename, kuList<kuStr>& list) {
	kuFile* in = fileSystem->OpenFileRead(filename);
	if (!in) {
		return list.Num();
	}
	list.Clear();
	list.SetGranularity(16384);
	int count = 0;
	ReadBigInt(in, count);
	for (int i = 0; i < count; i++) {
		// Each name takes at least its 4-byte length: a count past the end stops at the end.
		if (in->Length() - in->Tell() < 4) {
			break;
		}
		kuStr name;
		in->ReadString(name);
		list.Append(name);
	}
	fileSystem->CloseFile(in);
	return list.Num();
}
