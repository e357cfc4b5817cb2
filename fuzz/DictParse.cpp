// Arbitrary text as a braced dictionary, then each value through the number,
// vector, angle and matrix conversions, as a definition's keys are read.

#include <cmath>
#include <cstdlib>
#include <vector>

#include "fuzz/support/Fuzz.h"
#include "kulib/Dict.h"
#include "kulib/Parser.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	std::vector<char> text(data, data + size);
	kuDict dict;
	try {
		kuParser parser(LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_ALLOWPATHNAMES);
		parser.LoadMemory(text.empty() ? "" : text.data(), (int)text.size(), "fuzz");
		dict.Parse(parser);
	} catch (const kuException&) {
		// refused with its error; what was read so far stays
	}
	for (int i = 0; i < dict.GetNumKeyVals(); i++) {
		const kuKeyValue* kv = dict.GetKeyVal(i);
		const char* key = kv->GetKey().c_str();
		const char* value = kv->GetValue().c_str();
		float f;
		int n;
		bool b;
		kuVec2 v2;
		kuVec3 v3;
		kuVec4 v4;
		kuAngles a;
		kuMat3 m;
		if (!dict.GetFloat(key, "0", f) || !dict.GetInt(key, "0", n) || !dict.GetBool(key, "0", b) ||
		    !dict.GetVec2(key, nullptr, v2) || !dict.GetVector(key, nullptr, v3) || !dict.GetVec4(key, nullptr, v4) ||
		    !dict.GetAngles(key, nullptr, a) || !dict.GetMatrix(key, nullptr, m)) {
			abort();  // every key read is found
		}
		// the same text as a default for a key that is absent converts the same way
		if (dict.FindKey("") == nullptr) {
			float g;
			int k;
			dict.GetFloat("", value, g);
			dict.GetInt("", value, k);
			if (k != n || (std::isnan(f) ? !std::isnan(g) : g != f)) {
				abort();
			}
		}
	}
	kuDict copy = dict;
	if (copy.Checksum() != dict.Checksum() || copy.GetNumKeyVals() != dict.GetNumKeyVals()) {
		abort();
	}
	return 0;
}
