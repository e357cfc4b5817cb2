// Arbitrary bytes read as a save-game stream. The first byte sets the checksums (bit 0) and
// the worker threads (bits 1-2); the second the size of the reads. The same bytes written
// through a stream must then read back.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/files/File_SaveGame.h"
#include "framework/files/tests/MemoryFile.h"
#include "fuzz/support/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 2 || size > (1 << 20)) {
		return 0;
	}
	cvarSystem->SetCVarBool("sgf_checksums", (data[0] & 1) != 0);
	cvarSystem->SetCVarInteger("sgf_threads", (data[0] >> 1) % 3);
	const int piece = 1 + data[1] * 1021;
	const std::vector<unsigned char> payload(data + 2, data + size);
	{
		kuTestMemoryFile in(payload);
		kuFile_SaveGamePipelined sgf;
		if (!sgf.OpenForReading(&in)) {
			abort();
		}
		std::vector<unsigned char> out(piece);
		size_t total = 0;
		// A damaged stream ends; an undamaged one inflates at most 1032 times its size.
		while (total < (size_t(64) << 20)) {
			const int got = sgf.Read(out.data(), piece);
			if (got < 0 || got > piece) {
				abort();
			}
			total += got;
			if (got < piece) {
				break;
			}
		}
		sgf.Finish();
	}
	kuTestMemoryFile packed;
	{
		kuFile_SaveGamePipelined sgf;
		sgf.OpenForWriting(&packed);
		sgf.Write(payload.data(), static_cast<int>(payload.size()));
		if (!sgf.Finish()) {
			abort();
		}
	}
	kuFile_SaveGamePipelined sgf;
	sgf.OpenForReading(&packed);
	std::vector<unsigned char> back(payload.size() + 1);
	const int got = sgf.Read(back.data(), static_cast<int>(back.size()));
	if (got != static_cast<int>(payload.size()) || (got > 0 && memcmp(back.data(), payload.data(), got) != 0) ||
	    !sgf.Finish()) {
		abort();
	}
	return 0;
}
