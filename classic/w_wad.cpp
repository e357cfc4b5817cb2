// The data-file directory and the lump cache.

#include "classic/w_wad.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/i_system.h"
#include "classic/z_zone.h"
#include "framework/files/FileSystem.h"
#include "kulib/Str.h"

lumpinfo_t* lumpinfo = nullptr;
int numlumps = 0;
// A null slot means the lump is not loaded. A slot's address serves as the zone block's owner, so
// the array must not move while lumps are cached.
void** lumpcache = nullptr;
const char* wadfiles[MAX_WAD_FILES + 1];

namespace {

const int HEADER_SIZE = 12;
const int DIRECTORY_ENTRY_SIZE = 16;

int32_t ReadLittleLong(const byte* p) {
	return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

// The dot is not tested, so a name such as mywad passes too.
bool EndsWithWad(const char* name) {
	const size_t length = strlen(name);
	return length >= 3 && kuStr::Icmp(name + length - 3, "wad") == 0;
}

void* ZoneAlloc(int size, int tag, void* owner) {
	return VorkLib::Z_Malloc ? VorkLib::Z_Malloc(size, tag, owner) : Z_Malloc(size, tag, owner);
}

// Appends records to the directory; the system heap holds it.
void GrowLumpInfo(int added) {
	// numlumps stays as it was; callers raise it as they fill the new records. The block may move,
	// so no reference to a record may be kept across this call.
	lumpinfo_t* grown = (lumpinfo_t*)realloc(lumpinfo, ((size_t)numlumps + added) * sizeof(lumpinfo_t));
	if (!grown) {
		I_Error("Couldn't realloc lumpinfo");
	}
	lumpinfo = grown;
}

// Reads and checks a data file's directory and appends its lumps. Every count, offset and size must lie
// inside the file.
void AddWadLumps(const char* name, kuFile* handle) {
	byte header[HEADER_SIZE];
	if (handle->Read(header, HEADER_SIZE) != HEADER_SIZE) {
		I_Error("Wad file %s doesn't have IWAD or PWAD id\n", name);
	}
	if (memcmp(header, "IWAD", 4) != 0 && memcmp(header, "PWAD", 4) != 0) {
		I_Error("Wad file %s doesn't have IWAD or PWAD id\n", name);
	}
	const int32_t count = ReadLittleLong(header + 4);
	const int32_t offset = ReadLittleLong(header + 8);
	const int64_t fileLength = handle->Length();
	// Summed in 64 bits: 268,435,456 entries of 16 bytes would wrap a 32-bit product to 0 and pass
	// the test.
	const int64_t directoryEnd = (int64_t)offset + (int64_t)count * DIRECTORY_ENTRY_SIZE;
	if (count < 0 || offset < 0 || directoryEnd > fileLength) {
		I_Error("Wad file %s has a directory of %i lumps at %i outside its %i bytes\n", name, count, offset,
		        (int)fileLength);
	}
	// Returning here also avoids malloc(0), whose result may be null and would look like a
	// failure.
	if (count == 0) {
		return;
	}
	byte* directory = (byte*)malloc((size_t)count * DIRECTORY_ENTRY_SIZE);
	if (!directory) {
		I_Error("Couldn't realloc lumpinfo");
	}
	try {
		if (handle->Seek(offset, FS_FROM_START) != 0 ||
		    handle->Read(directory, count * DIRECTORY_ENTRY_SIZE) != count * DIRECTORY_ENTRY_SIZE) {
			I_Error("Wad file %s: couldn't read its directory\n", name);
		}
		// All entries are checked before the directory grows, so a bad one leaves lumpinfo and
		// numlumps untouched.
		for (int i = 0; i < count; i++) {
			const byte* entry = directory + i * DIRECTORY_ENTRY_SIZE;
			const int32_t position = ReadLittleLong(entry);
			const int32_t size = ReadLittleLong(entry + 4);
			if (position < 0 || size < 0 || (int64_t)position + size > fileLength) {
				I_Error("Wad file %s: lump %i of %i bytes at %i lies outside the file\n", name, i, size, position);
			}
		}
		GrowLumpInfo(count);
	} catch (...) {
		free(directory);
		throw;
	}
	for (int i = 0; i < count; i++) {
		const byte* entry = directory + i * DIRECTORY_ENTRY_SIZE;
		lumpinfo_t& lump = lumpinfo[numlumps++];
		lump.handle = handle;
		lump.position = ReadLittleLong(entry);
		lump.size = ReadLittleLong(entry + 4);
		memcpy(lump.name, entry + 8, 8);
	}
	free(directory);
}

}  // namespace

// Walks back from the end to the last separator, then copies forward. For "maps/e1.lmp" dest gets
// E1 and six zero bytes; a name of exactly 8 characters leaves no terminator.
void ExtractFileBase(const char* path, char* dest) {
	const char* src = path + strlen(path);
	while (src != path && src[-1] != '/' && src[-1] != '\\') {
		src--;
	}
	memset(dest, 0, 8);
	int length = 0;
	while (*src && *src != '.') {
		if (++length > 8) {
			I_Error("Filename base of %s >8 chars", path);
		}
		*dest++ = (char)toupper((unsigned char)*src++);
	}
}

void W_AddFile(const char* name) {
	kuFile* handle = fileSystem->OpenFileRead(name, true, nullptr);
	if (!handle) {
		I_Printf(" couldn't open %s\n", name);
		return;
	}
	I_Printf(" adding %s\n", name);
	try {
		// Tested before any lump is added, so a refused file leaves no record that refers to the
		// handle closed below.
		if (g->numWadFiles >= MAX_WAD_FILES) {
			I_Error("W_AddFile: %s would be data file %i; no more than %i are handled", name, g->numWadFiles + 1,
			        MAX_WAD_FILES);
		}
		if (EndsWithWad(name)) {
			AddWadLumps(name, handle);
		} else {
			// any other file is one lump named after it
			char base[8];
			ExtractFileBase(name, base);
			GrowLumpInfo(1);
			lumpinfo_t& lump = lumpinfo[numlumps++];
			memcpy(lump.name, base, 8);
			lump.handle = handle;
			lump.position = 0;
			lump.size = handle->Length();  // the whole file is the lump
		}
	} catch (...) {
		fileSystem->CloseFile(handle);
		throw;
	}
	// Stored last, so W_FreeWadFiles cannot close a handle that the catch block has already
	// closed.
	g->wadFiles[g->numWadFiles++] = handle;
}

// An existing directory is kept and names is then ignored; such a call only makes a new, empty
// cache.
void W_InitMultipleFiles(const char** names) {
	if (!lumpinfo) {
		numlumps = 0;
		for (; *names; names++) {
			W_AddFile(*names);
		}
		if (!numlumps) {
			I_Error("W_InitMultipleFiles: no files found");
		}
	}
	lumpcache = nullptr;
	void* cache = ZoneAlloc(numlumps * (int)sizeof(void*), ZTAG_STATIC, nullptr);
	if (!cache) {
		I_Error("Couldn't allocate lumpcache");
	}
	memset(cache, 0, numlumps * sizeof(void*));
	lumpcache = (void**)cache;
}

// Only the key is upper-cased and zero-padded, so a stored name must already have that form to
// match: "e1m1" is compared as E1M1 and four zeros. The search runs backwards to let later lumps
// win.
int W_CheckNumForName(const char* name) {
	char key[9] = {};
	strncpy(key, name, 8);
	for (int i = 0; i < 8; i++) {
		key[i] = (char)toupper((unsigned char)key[i]);
	}
	for (int i = numlumps - 1; i >= 0; i--) {
		if (memcmp(lumpinfo[i].name, key, 8) == 0) {
			return i;
		}
	}
	return -1;
}

int W_GetNumForName(const char* name) {
	const int i = W_CheckNumForName(name);
	if (i == -1) {
		I_Error("W_GetNumForName: %s not found!", name);
	}
	return i;
}

int W_NumLumps() {
	return numlumps;
}

int W_LumpLength(int lump) {
	// a negative number (a lump that was not found) is refused as well
	if ((unsigned)lump >= (unsigned)numlumps) {
		I_Error("W_LumpLength: %i >= numlumps", lump);
	}
	return lumpinfo[lump].size;
}

void W_ReadLump(int lump, void* dest) {
	if ((unsigned)lump >= (unsigned)numlumps) {
		I_Error("W_ReadLump: %i >= numlumps", lump);
	}
	const lumpinfo_t& l = lumpinfo[lump];
	int read = 0;
	// A lump of size 0 touches no file and succeeds. A failed seek leaves read at 0 and is caught
	// by the same test as a short read.
	if (l.size > 0 && l.handle->Seek(l.position, FS_FROM_START) == 0) {
		read = l.handle->Read(dest, l.size);
	}
	if (read < l.size) {
		I_Error("W_ReadLump: only read %i of %i on lump %i", read, l.size, lump);
	}
}

void* W_CacheLumpNum(int lump, int tag) {
	if ((unsigned)lump >= (unsigned)numlumps) {
		I_Error("W_LumpLength: %i >= numlumps", lump);
	}
	if (!lumpcache) {
		I_Error("W_CacheLumpNum: no lump cache");
	}
	// A loaded lump is returned as it is; tag counts only when the lump has to be loaded.
	if (lumpcache[lump]) {
		return lumpcache[lump];
	}
	// Nothing here fills the slot: the return below relies on the zone storing the new block's
	// address through the owner pointer.
	void* data = ZoneAlloc(W_LumpLength(lump), tag, &lumpcache[lump]);
	try {
		W_ReadLump(lump, data);
	} catch (...) {
		Z_Free(data);  // no half-read lump stays in the cache
		throw;
	}
	return lumpcache[lump];
}

// Only a lump's start address matches, not a pointer into its data.
int W_CachedLumpLength(const void* data) {
	if (!lumpcache || !data) {
		return -1;
	}
	for (int i = 0; i < numlumps; i++) {
		if (lumpcache[i] == data) {
			return lumpinfo[i].size;
		}
	}
	return -1;
}

void* W_CacheLumpName(const char* name, int tag) {
	return W_CacheLumpNum(W_GetNumForName(name), tag);
}

// Lumps go before the array, since their owner slots lie in it, and numlumps is cleared last
// because it bounds the loop.
void W_FreeLumps() {
	if (lumpcache) {
		for (int i = 0; i < numlumps; i++) {
			if (lumpcache[i]) {
				Z_Free(lumpcache[i]);
			}
		}
		Z_Free(lumpcache);
		lumpcache = nullptr;
	}
	free(lumpinfo);
	lumpinfo = nullptr;
	numlumps = 0;
}

void W_FreeWadFiles() {
	memset(wadfiles, 0, sizeof(wadfiles));
	if (!g) {
		return;
	}
	for (int i = 0; i < g->numWadFiles; i++) {
		fileSystem->CloseFile(g->wadFiles[i]);
		g->wadFiles[i] = nullptr;
	}
	g->numWadFiles = 0;
}

// The directory goes first because its records hold the handles that W_FreeWadFiles closes.
void W_Shutdown() {
	W_FreeLumps();
	W_FreeWadFiles();
}

void W_Reload() {}

void W_Profile() {}

int filelength(int handle) {
	return 0;
}
