// Arbitrary bytes as "savegame/profile.bin" read back: the first byte says
// whether the worker's checksum comes first, the rest is the file. Whatever
// reads must write back through the profile's own layer and read again.

#include <cstdlib>
#include <vector>

#include "framework/PlayerProfile.h"
#include "framework/files/File_SaveGame.h"
#include "fuzz/support/Fuzz.h"
#include "kulib/BitMsg.h"
#include "sys/ProfileMgr.h"
#include "sys/SaveGameThread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1 || size > (size_t)kuPlayerProfile::MAX_PROFILE_FILE_SIZE + 16) {
		return 0;
	}
	kuFile_Memory disk("profile.bin", reinterpret_cast<const char*>(data + 1), (int)size - 1);
	kuFile_SaveGame file("profile.bin", SAVEGAMEFILE_BINARY);
	file.SetMaxLength(4 + kuPlayerProfile::MAX_PROFILE_FILE_SIZE);
	if (!SaveGameReadFileData(&disk, &file, data[0] & 1)) {
		return 0;
	}
	static kuPlayerProfileLocal profile;
	if (kuProfileMgr::ReadProfileData(file, profile) != SAVEGAME_E_NONE) {
		return 0;
	}
	static std::vector<byte> buffer(kuPlayerProfile::MAX_PROFILE_SIZE);
	kuBitMsg out;
	out.InitWrite(buffer.data(), (int)buffer.size());
	kuSerializer writer(out, true);
	profile.Serialize(writer);
	static kuPlayerProfileLocal again;
	kuBitMsg in;
	in.InitRead(buffer.data(), out.GetSize());
	kuSerializer reader(in, false);
	if (!again.Serialize(reader)) {
		abort();
	}
	return 0;
}
