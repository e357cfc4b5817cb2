#ifndef FUZZ_SUPPORT_SAVEDETAILSINPUT_H
#define FUZZ_SUPPORT_SAVEDETAILSINPUT_H

// For the save screens' targets: a save's details and the language's save-information format read from an input.

#include <cstdint>
#include <string>

#include "fuzz/support/ByteReader.h"
#include "kulib/LangDict.h"
#include "sys/SaveGameDetails.h"

// Up to max bytes of any value but 0.
inline std::string KuFuzzSaveText(KuFuzzByteReader& in, int max) {
	std::string s;
	for (int n = in.Byte() % (max + 1); n > 0; n--) {
		const int c = in.Byte();
		s += static_cast<char>(c != 0 ? c : 'x');
	}
	return s;
}

// A folder name of any bytes, a date, damage and up to three of the details the panel reads.
inline kuSaveGameDetails KuFuzzReadSaveDetails(KuFuzzByteReader& in) {
	static const char* const keys[] = {"expansion", "difficulty", "playTime", "saveVersion", "mapName"};
	kuSaveGameDetails details;
	details.slotName = KuFuzzSaveText(in, MAX_SAVEGAME_FOLDER).c_str();
	for (int i = 0; i < 8; i++) {
		details.date = static_cast<int64_t>(static_cast<uint64_t>(details.date) << 8 | in.Byte());
	}
	details.damaged = in.Byte() % 4 == 0;
	for (int n = in.Byte() % 4; n > 0; n--) {
		details.descriptors.Set(keys[in.Byte() % 5], KuFuzzSaveText(in, 24).c_str());
	}
	return details;
}

// The language's save-information format: any printable text a language file can hold between its quotes (the
// loader itself refuses other bytes), in place of the dictionary the engine holds.
inline void KuFuzzLoadSaveInfoFormat(KuFuzzByteReader& in) {
	std::string format;
	for (int n = in.Byte() % 48; n > 0; n--) {
		const int c = in.Byte() & 0x7f;
		format += c == '"' || c == '\\' || c < ' ' || c == 0x7f ? '%' : static_cast<char>(c);
	}
	const std::string dict = "{\n\"#str_swf_save_info_format\" \"" + format + "\"\n}\n";
	kuLocalization::ClearDictionary();
	kuLocalization::LoadDictionary(reinterpret_cast<const byte*>(dict.data()), static_cast<int>(dict.size()),
	                               "strings/fuzz.lang");
}

#endif
