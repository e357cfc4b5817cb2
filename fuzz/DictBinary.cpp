// Arbitrary bytes as the binary form of a dictionary.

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
	kuFuzzFile in;
	in.bytes.assign(data, data + size);
	kuDict dict;
	try {
		dict.ReadFromFileHandle(&in);
	} catch (const kuException&) {
		if (dict.GetNumKeyVals() != 0) {
			abort();  // a refused file leaves nothing behind
		}
		return 0;
	}
	// What was read writes and reads back the same.
	kuFuzzFile out;
	dict.WriteToFileHandle(&out);
	kuDict again;
	again.ReadFromFileHandle(&out);
	if (again.Checksum() != dict.Checksum() || again.GetNumKeyVals() != dict.GetNumKeyVals()) {
		abort();
	}
	return 0;
}
