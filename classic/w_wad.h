#ifndef CLASSIC_W_WAD_H
#define CLASSIC_W_WAD_H

// Data files: one directory of named lumps over every file opened at
// start-up (a later file wins a name), with lumps loaded on demand into the
// zone under a purge tag. The directory and its cache are shared by all
// instances; each instance keeps its own open files. Every malformed file is
// a fatal classic error, never a read outside it.

#include <cstdint>

#include "classic/ClassicDefs.h"

class kuFile;

// Files an instance may open, and names the start-up list may hold.
const int MAX_WAD_FILES = 20;

struct wadinfo_t {
	char identification[4];  // "IWAD" or "PWAD"
	int32_t numlumps;
	int32_t infotableofs;
};

struct filelump_t {
	int32_t filepos;
	int32_t size;
	char name[8];
};

struct lumpinfo_t {
	char name[8];  // as stored; no terminator when 8 characters long
	kuFile* handle;
	int32_t position;
	int32_t size;
};

extern lumpinfo_t* lumpinfo;
extern int numlumps;
extern void** lumpcache;
// The start-up list of data-file names, null-terminated.
extern const char* wadfiles[MAX_WAD_FILES + 1];

void W_InitMultipleFiles(const char** names);
void W_AddFile(const char* name);
// -1 when absent. Names are matched on their first 8 characters, upper-cased.
int W_CheckNumForName(const char* name);
int W_GetNumForName(const char* name);
int W_NumLumps();
int W_LumpLength(int lump);
void W_ReadLump(int lump, void* dest);
void* W_CacheLumpNum(int lump, int tag);
void* W_CacheLumpName(const char* name, int tag);
// The size of a lump from the pointer its cache handed out; -1 when data is not a cached lump.
int W_CachedLumpLength(const void* data);
void W_FreeLumps();
void W_FreeWadFiles();
void W_Shutdown();
// The base name (after the last '/' or '\', up to the first '.'), upper-cased, into 8 cleared characters.
void ExtractFileBase(const char* path, char* dest);
void W_Reload();
void W_Profile();
int filelength(int handle);

#endif
