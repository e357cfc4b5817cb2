// Demo files: header, compression type and the item stream with its string table.

#include "framework/files/DemoFile.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "kulib/Dict.h"
#include "kulib/Heap.h"

// Records and plays back a demo as a plain header, a four-byte compression type and a compressed
// stream of items. OpenForWriting and OpenForReading set up the disk file and a matching coder,
// and after that Read and Write go through the coder alone. Strings pass through a table that both
// sides grow in the same order, so a repeated string costs only its index. A short read marks the
// end of the stream until Close resets everything. Close must run to finish a written stream, and
// the destructor calls it.
const char kuDemoFile::HEADER[kuDemoFile::HEADER_LENGTH] = "VORK 3: QVZ Edition RDEMO";

kuCVar kuDemoFile::com_logDemos("com_logDemos", "0", CVAR_BOOL | CVAR_SYSTEM,
                                "Write demo.log with debug information in it");
kuCVar kuDemoFile::com_compressDemos("com_compressDemos", "1", CVAR_INTEGER | CVAR_SYSTEM | CVAR_ARCHIVE,
                                     "Compression scheme for demo files\n"
                                     "0: None    (Fast, large files)\n"
                                     "1: LZW     (Fast to compress, Fast to decompress, medium/small files)\n"
                                     "2: LZSS    (Slow to compress, Fast to decompress, small files)\n"
                                     "3: Huffman (Fast to compress, Slow to decompress, medium files)\n"
                                     "See also: The 'CompressDemo' command");
kuCVar kuDemoFile::com_preloadDemos("com_preloadDemos", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_ARCHIVE,
                                    "Load the whole demo in to RAM before running it");

kuDemoFile::kuDemoFile()
    : preloadBuffer(nullptr),
      diskFile(nullptr),
      coder(nullptr),
      stringTable(16),
      demoLogFile(nullptr),
      logEnabled(false),
      isWriting(false),
      readPastEnd(false) {}

kuDemoFile::~kuDemoFile() {
	Close();
}

// Any number other than 0, 2 or 3 selects LZW. Writing stores the number as it is and reading maps
// it here again, so both sides choose the same coder even for a number outside the list.
kuCompressor* kuDemoFile::AllocCompressor(int type) {
	switch (type) {
		case 0:
			return kuCompressor::AllocNoCompression();
		case 2:
			return kuCompressor::AllocLZSS();
		case 3:
			return kuCompressor::AllocHuffman();
		default:
			return kuCompressor::AllocLZW();
	}
}

/*
===============================================================================
    Opening and closing
===============================================================================
*/

bool kuDemoFile::OpenForWriting(const char* fileName) {
	// Finishes and releases a file that is still open, so one object can be used again.
	Close();
	if (fileName == nullptr || fileSystem == nullptr) {
		return false;
	}
	diskFile = fileSystem->OpenFileWrite(fileName, "fs_savepath");
	if (diskFile == nullptr) {
		return false;
	}
	if (com_logDemos.GetBool()) {
		demoLogFile = fileSystem->OpenFileWrite("demowrite.log", "fs_savepath");
	}
	isWriting = true;
	const int type = com_compressDemos.GetInteger();
	// Stored lowest byte first whatever the machine's own order: type 2 becomes 2, 0, 0, 0.
	const byte typeBytes[4] = {static_cast<byte>(type), static_cast<byte>(type >> 8), static_cast<byte>(type >> 16),
	                           static_cast<byte>(type >> 24)};
	// Header and type go straight to the disk file, before the coder exists, because the reader
	// needs them to choose its coder.
	diskFile->Write(HEADER, HEADER_LENGTH);
	diskFile->Write(typeBytes, 4);
	diskFile->ForceFlush();
	coder = AllocCompressor(type);
	if (coder == nullptr) {
		Close();
		return false;
	}
	coder->Init(diskFile, true, 8);
	return true;
}

bool kuDemoFile::OpenForReading(const char* fileName) {
	Close();
	if (fileName == nullptr || fileSystem == nullptr) {
		return false;
	}
	diskFile = fileSystem->OpenFileRead(fileName);
	if (diskFile == nullptr) {
		return false;
	}
	if (com_preloadDemos.GetBool()) {
		const int length = std::max(diskFile->Length(), 0);
		// At least one byte is requested, so an empty file still gets a buffer.
		preloadBuffer = static_cast<byte*>(Mem_Alloc16(std::max(length, 1), TAG_KULIB));
		if (preloadBuffer == nullptr) {
			Close();
			return false;
		}
		const int got = std::max(diskFile->Read(preloadBuffer, length), 0);
		// the name is made before the file goes: running out of memory here must not leave it closed twice
		kuStr memName;
		memName.Format("preloaded(%s)", fileName);
		fileSystem->CloseFile(diskFile);
		diskFile = nullptr;
		// The memory file works on the bytes actually read, which may be fewer than length.
		// preloadBuffer has to stay until this file is closed.
		diskFile = new kuFile_Memory(memName.c_str(), reinterpret_cast<const char*>(preloadBuffer), got);
	}
	if (com_logDemos.GetBool()) {
		demoLogFile = fileSystem->OpenFileWrite("demoread.log", "fs_savepath");
	}
	isWriting = false;

	int type = 0;
	char header[HEADER_LENGTH];
	if (diskFile->Read(header, HEADER_LENGTH) == HEADER_LENGTH && memcmp(header, HEADER, HEADER_LENGTH) == 0) {
		// Zeroed first, so type bytes missing from a cut file count as 0.
		byte typeBytes[4] = {};
		diskFile->Read(typeBytes, 4);
		type = typeBytes[0] | (typeBytes[1] << 8) | (typeBytes[2] << 16) | (typeBytes[3] << 24);
	} else {
		// No header: an uncompressed stream from the first byte.
		diskFile->Rewind();
	}
	coder = AllocCompressor(type);
	if (coder == nullptr) {
		Close();
		return false;
	}
	coder->Init(diskFile, false, 8);
	return true;
}

void kuDemoFile::Close() {
	// The order matters: the coder still writes its last bytes to diskFile, so it finishes before
	// the file is closed. Pointers are cleared on the way, so a second call finds nothing to do.
	// The log switch and prefix are kept.
	if (isWriting && coder != nullptr) {
		coder->FinishCompress();
	}
	if (diskFile != nullptr) {
		fileSystem->CloseFile(diskFile);
		diskFile = nullptr;
	}
	if (demoLogFile != nullptr) {
		fileSystem->CloseFile(demoLogFile);
		demoLogFile = nullptr;
	}
	// Released only after the memory file that reads from it has been closed.
	Mem_Free16(preloadBuffer);
	preloadBuffer = nullptr;
	delete coder;
	coder = nullptr;
	// The table holds pointers it owns, so the strings are deleted before it is cleared. Pointers
	// returned by ReadHashString end here.
	for (kuStr* s : stringTable) {
		delete s;
	}
	stringTable.Clear();
	isWriting = false;
	readPastEnd = false;
}

/*
===============================================================================
    The stream
===============================================================================
*/

int kuDemoFile::Read(void* buffer, int length) {
	if (readPastEnd || coder == nullptr) {
		// the stream has ended: nothing more comes from the decoder, whatever it would make of its last bits
		if (length > 3) {
			memset(buffer, 0, 4);
		}
		return 0;
	}
	const int read = coder->Read(buffer, length);
	if (read < length) {
		// A short read is the end of the stream. Huffman and arithmetic streams end in padding bits that may
		// decode into a few bytes: an int cut there reads as 0, the end of a demo.
		readPastEnd = true;
		// Only the first four bytes are cleared, and only if the buffer has that many: an int cut
		// after two bytes becomes 0, while a longer read that got four or more keeps them.
		if (length > 3 && read < 4) {
			memset(buffer, 0, 4);
		}
	}
	return read;
}

int kuDemoFile::Write(const void* buffer, int length) {
	return coder != nullptr ? coder->Write(buffer, length) : 0;
}

/*
===============================================================================
    Hashed strings and dictionaries
===============================================================================
*/

const char* kuDemoFile::ReadHashString() {
	// Needs both the switch from SetLog and a log file, which is opened only if com_logDemos was
	// set when the demo was opened.
	if (logEnabled && demoLogFile != nullptr) {
		demoLogFile->Printf("%s > Reading hash string\n", logPrefix.c_str());
	}
	int index = 0;
	ReadInt(index);
	// -1 announces a new string, which follows in the stream and takes the next table index. Any
	// other value must be the index of a string already read.
	if (index == -1) {
		// the table owns the string before it is read, so running out of memory loses nothing
		std::unique_ptr<kuStr> owned(new kuStr);
		stringTable.Append(owned.get());
		kuStr* str = owned.release();
		ReadString(*str);
		return str->c_str();
	}
	if (index < -1 || index >= stringTable.Num()) {
		Close();
		common->Error("demo hash index out of range");
	}
	return stringTable[index]->c_str();
}

void kuDemoFile::WriteHashString(const char* str) {
	if (logEnabled && demoLogFile != nullptr) {
		demoLogFile->Printf("%s > Writing hash string\n", logPrefix.c_str());
	}
	// The position in the table is the index sent. Writing a, b, a sends -1 and a, -1 and b, then
	// 0.
	for (int i = 0; i < stringTable.Num(); i++) {
		if (strcmp(stringTable[i]->c_str(), str) == 0) {
			WriteInt(i);
			return;
		}
	}
	// Appended at the same point where ReadHashString appends, which keeps the indexes equal on
	// both sides.
	stringTable.Append(new kuStr(str));
	WriteInt(-1);
	WriteString(str);
}

void kuDemoFile::ReadDict(kuDict& dict) {
	dict.Clear();
	int count = 0;
	ReadInt(count);
	// A damaged count stops at the end of the stream.
	for (int i = 0; i < count && !readPastEnd; i++) {
		kuStr key = ReadHashString();
		const char* value = ReadHashString();
		// The stream ended inside this pair, so it is dropped instead of being stored with a false
		// key or value.
		if (readPastEnd) {
			break;
		}
		dict.Set(key.c_str(), value);
	}
}

void kuDemoFile::WriteDict(const kuDict& dict) {
	// The count comes first and then key and value in turn, the order ReadDict expects. Keys
	// repeated in later dictionaries shrink to an index.
	const int count = dict.GetNumKeyVals();
	WriteInt(count);
	for (int i = 0; i < count; i++) {
		WriteHashString(dict.GetKeyVal(i)->GetKey().c_str());
		WriteHashString(dict.GetKeyVal(i)->GetValue().c_str());
	}
}

/*
===============================================================================
    Debug log
===============================================================================
*/

void kuDemoFile::SetLog(bool b, const char* prefix) {
	logEnabled = b;
	// A null prefix changes only the switch and keeps the earlier prefix.
	if (prefix != nullptr) {
		logPrefix = prefix;
	}
}

void kuDemoFile::Log(const char* p) {
	// Depends on the log file alone, not on the switch in SetLog. The text is passed as an
	// argument, so percent signs in it are printed as they are.
	if (demoLogFile != nullptr && p != nullptr && *p != '\0') {
		demoLogFile->Printf("%s", p);
	}
}
