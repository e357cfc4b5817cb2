// Arbitrary bytes as a language file. The bytes are copied into a buffer of
// exactly their size, without a terminating zero, so any read past the end
// shows up under the address sanitizer. A file that loads must give back
// every pair it holds through the look-ups.

#include "kulib/LangDict.h"

#include <cstdlib>
#include <vector>

#include "framework/CVarSystem.h"
#include "fuzz/support/Fuzz.h"

namespace {

void Check(bool condition) {
	if (!condition) {
		abort();
	}
}

void LookUpEverything(const kuLangDict& dict) {
	for (int i = 0; i < dict.GetNumKeyVals(); i++) {
		const kuLangKeyValue* kv = dict.GetKeyVal(i);
		Check(kv->key != nullptr);
		const int found = dict.FindStringIndex(kv->key);
		Check(found >= 0 && kuStr::Icmp(dict.GetKeyVal(found)->key, kv->key) == 0);
		dict.FindString(kv->key);
		Check(dict.GetString(kv->key) != nullptr || kv->key[0] == '\0');
		int depth = 0;
		dict.FindString_r(kv->key, depth);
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
		}
	} catch (kuException&) {
	} catch (kuTestFatalError&) {
	}
	// pairs read before an error stay usable
	LookUpEverything(dict);
	return 0;
}
