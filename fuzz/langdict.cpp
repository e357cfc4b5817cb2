// Arbitrary bytes as a language file. The bytes are copied into a buffer of
// exactly their size, without a terminating zero, so any read past the end
// shows up under the address sanitizer. A file that loads must give back
// every pair it holds through the look-ups, and once saved must load again
// with the same texts.

#include "kulib/LangDict.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "fuzz/support/Fuzz.h"

namespace {

void LookUpEverything(const kuLangDict& dict) {
	for (int i = 0; i < dict.GetNumKeyVals(); i++) {
		const kuLangKeyValue* kv = dict.GetKeyVal(i);
		KuFuzzCheck(kv->key != nullptr);
		const int found = dict.FindStringIndex(kv->key);
		KuFuzzCheck(found >= 0 && kuStr::Icmp(dict.GetKeyVal(found)->key, kv->key) == 0);
		dict.FindString(kv->key);
		KuFuzzCheck(dict.GetString(kv->key) != nullptr || kv->key[0] == '\0');
		int depth = 0;
		dict.FindString_r(kv->key, depth);
	}
}

// Saves the dictionary under a folder of this process and loads the file back.
void SaveAndReload(kuLangDict& dict) {
	static const std::string folder = kuTestDataFolder() + "/langdict";
	kuCVar* savePath = cvarSystem->Find("fs_savepath");
	const std::string oldPath = savePath->GetString();
	savePath->SetString(folder.c_str());
	const bool complete = dict.Save("saved.lang");
	savePath->SetString(oldPath.c_str());
	const std::string path = folder + "/base/saved.lang";
	std::vector<byte> text;
	if (FILE* f = fopen(path.c_str(), "rb")) {
		byte chunk[4096];
		for (size_t n; (n = fread(chunk, 1, sizeof(chunk), f)) > 0;) {
			text.insert(text.end(), chunk, chunk + n);
		}
		fclose(f);
	}
	remove(path.c_str());
	rmdir((folder + "/base").c_str());
	rmdir(folder.c_str());
	KuFuzzCheck(!text.empty());

	// the saved file must load; an error here is the writer's fault, not the input's
	cvarSystem->SetCVarBool("lang_maskLocalizedStrings", false);
	kuLangDict back;
	try {
		KuFuzzCheck(back.Load(text.data(), static_cast<int>(text.size()), "saved.lang"));
	} catch (...) {
		abort();
	}
	if (!complete) {
		return;  // pairs the file could not keep were left out with a warning
	}
	for (int i = 0; i < dict.GetNumKeyVals(); i++) {
		const kuLangKeyValue* kv = dict.GetKeyVal(i);
		if (kv->value == nullptr) {
			continue;
		}
		// a carriage return is saved as the line feed escape and so reads back as a line feed
		std::string expected = kv->value;
		for (char& c : expected) {
			if (c == '\r') {
				c = '\n';
			}
		}
		const int found = back.FindStringIndex(kv->key);
		KuFuzzCheck(found >= 0 && expected == back.GetKeyVal(found)->value);
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1) {
		return 0;
	}
	std::vector<byte> file(data, data + size);
	// the last byte's low bit turns masking on, which rewrites values while loading
	cvarSystem->SetCVarBool("lang_maskLocalizedStrings", (data[size - 1] & 1) != 0);
	kuLangDict dict;
	try {
		if (dict.Load(file.data(), static_cast<int>(file.size()), "fuzz.lang")) {
			LookUpEverything(dict);
			SaveAndReload(dict);
		}
	} catch (kuException&) {
	} catch (const kuTestFatalError& fatal) {
		KuFuzzAcceptFatal(fatal, {"Language file fuzz.lang ", "fuzz.lang File ended while reading "});
	}
	// pairs read before an error stay usable
	LookUpEverything(dict);
	return 0;
}
