// Arbitrary text as the INI form of a dictionary.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/File.h"
#include "fuzz/support/Fuzz.h"
#include "kulib/Dict.h"

namespace {

class kuFuzzFile : public kuFile {
public:
	std::vector<uint8_t> bytes;
	size_t pos = 0;
	const char* GetName() const override { return "fuzz.ini"; }
	int Read(void* buffer, int len) override {
		const size_t n = std::min(static_cast<size_t>(len), bytes.size() - pos);
		if (n > 0) {
			memcpy(buffer, bytes.data() + pos, n);
		}
		pos += n;
		return static_cast<int>(n);
	}
	int Write(const void* buffer, int len) override {
		bytes.insert(bytes.end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + len);
		return len;
	}
	int Length() const override { return static_cast<int>(bytes.size()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 65536) {
		return 0;
	}
	kuFuzzFile in;
	in.bytes.assign(data, data + size);
	kuDict dict;
	try {
		dict.ReadFromIniFile(&in);
		// Whatever the writer keeps it reads back: a second trip changes nothing.
		kuFuzzFile out;
		dict.WriteToIniFile(&out);
		kuDict again;
		again.ReadFromIniFile(&out);
		kuFuzzFile out2;
		again.WriteToIniFile(&out2);
		kuDict third;
		third.ReadFromIniFile(&out2);
		if (third.Checksum() != again.Checksum() || third.GetNumKeyVals() != again.GetNumKeyVals()) {
			abort();
		}
	} catch (const kuException&) {
	} catch (const kuTestFatalError&) {
	}
	return 0;
}
