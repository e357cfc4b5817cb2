#ifndef FRAMEWORK_DEMOFILE_H
#define FRAMEWORK_DEMOFILE_H

/*
===============================================================================
    kuDemoFile

    A demo: the 26-byte header "VORK 3: QVZ Edition RDEMO" with its zero byte,
    a little-endian int32 compression type (0 none, 1 LZW, 2 LZSS, 3 Huffman,
    any other LZW), then one compressed stream through which every item is
    written and read. A file without the header is read from its first byte as
    an uncompressed stream.

    On the stream it offers hashed strings (an int32 index of a string sent
    before, or -1 and the string) and dictionaries of them. Indices count from
    the start of the file: the table starts empty at every open.

    Closed -> open for writing or reading -> closed. Main thread.
===============================================================================
*/

#include "framework/files/Compressor.h"
#include "framework/files/File.h"
#include "kulib/CVar.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuDict;

class kuDemoFile : public kuFile {
public:
	static const int HEADER_LENGTH = 26;
	static const char HEADER[HEADER_LENGTH];

	kuDemoFile();
	~kuDemoFile() override;
	kuDemoFile(const kuDemoFile&) = delete;
	kuDemoFile& operator=(const kuDemoFile&) = delete;

	// Under "fs_savepath", with the compression of com_compressDemos. False with nothing open.
	bool OpenForWriting(const char* fileName);
	// The compression comes from the file's header. False with nothing open.
	bool OpenForReading(const char* fileName);
	// Finishes the stream when writing, closes the files and empties the string table.
	void Close();
	bool IsOpen() const { return coder != nullptr; }
	bool IsWriting() const { return isWriting; }

	const char* GetName() const override { return diskFile ? diskFile->GetName() : ""; }
	const char* GetFullPath() const override { return diskFile ? diskFile->GetFullPath() : ""; }
	// A read that comes back short ends the stream: every later read gives 0. When more than 3
	// bytes were asked and fewer than 4 came, the first 4 bytes of the buffer are zeroed, so that
	// an int read at the end is 0 under every compression kind.
	int Read(void* buffer, int length) override;
	int Write(const void* buffer, int length) override;

	// Ints and strings on the stream are kuFile's: little-endian, a string as its int32 length
	// then the characters.

	// Valid until the demo is closed. A damaged index closes the demo and raises the
	// recoverable error "demo hash index out of range".
	const char* ReadHashString();
	void WriteHashString(const char* str);
	// Clears dict, then reads its pairs.
	void ReadDict(kuDict& dict);
	void WriteDict(const kuDict& dict);

	// A non-null prefix replaces the prefix of the debug lines.
	void SetLog(bool b, const char* prefix);
	void Log(const char* p);

	// 0 pass-through, 2 LZSS, 3 Huffman, any other LZW.
	static kuCompressor* AllocCompressor(int type);

	static kuCVar com_logDemos;
	static kuCVar com_compressDemos;
	static kuCVar com_preloadDemos;

private:
	byte* preloadBuffer;
	kuFile* diskFile;
	kuCompressor* coder;
	kuList<kuStr*> stringTable;
	kuFile* demoLogFile;
	bool logEnabled;
	kuStr logPrefix;
	bool isWriting;
	bool readPastEnd;  // a Read came back short: counts read from here on are not trusted
};

#endif
