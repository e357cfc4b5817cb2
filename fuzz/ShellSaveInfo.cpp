// Bytes as the details of a few saves and the language's save-information format, each save described as the
// load and save screens' panel describes it: its date, title, difficulty and play time through the format, and
// its damage or newer version. The panel's reading alone, without the shell around it (ShellSaves drives the
// whole path, which starts a shell for each input). Nothing may crash or read past a text, and a description
// always begins with the save's date on a line of its own.

#include <cstring>

#include "fuzz/support/ByteReader.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/SaveDetailsInput.h"
#include "game/menus/MenuWidget_Shell_SaveInfo.h"
#include "kulib/LangDict.h"
#include "sys/Sys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzInput input;
	if (size > (4 << 10)) {
		return 0;
	}
	KuFuzzByteReader in(data, size);
	KuFuzzLoadSaveInfoFormat(in);
	for (int n = in.Byte() % 4 + 1; n > 0; n--) {
		const kuSaveGameDetails save = KuFuzzReadSaveDetails(in);
		const kuStr text = kuMenuWidget_Shell_SaveInfo::Describe(save);
		const kuStr date = Sys_TimeStampToStr(save.date);
		KuFuzzCheck(strncmp(text.c_str(), date.c_str(), date.Length()) == 0 && text[date.Length()] == '\n');
	}
	kuLocalization::ClearDictionary();
	return 0;
}
