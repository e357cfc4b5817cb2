// Program sources to GLSL: arbitrary text through the dead-code stripper and
// the converter under each driver dialect and upload scheme. The first byte
// picks the options; the rest is the source, without a terminating zero.

#include "renderer/GLSLConvert.h"

#include <vector>

#include "fuzz/support/Fuzz.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderProgs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1) {
		return 0;
	}
	const uint8_t options = data[0];
	glConfig.driverKind = options % 6;
	glConfig.hasGpuSkinning = (options & 0x08) != 0;
	r_useUniformArrays.SetBool((options & 0x10) == 0);
	r_skipStripDeadCode.SetBool((options & 0x20) != 0);
	const bool vertex = (options & 0x40) == 0;

	// The converters take zero-terminated text; a zero inside ends it early, as a file read would.
	std::vector<char> text(data + 1, data + size);
	text.push_back('\0');
	try {
		const kuStr stripped = StripDeadCode(text.data(), "fuzz");
		kuStr uniforms;
		const kuStr glsl = ConvertCG2GLSL(stripped, "fuzz", vertex, uniforms);
		if (glsl.Length() == 0 || uniforms.Length() == 0 || uniforms[uniforms.Length() - 1] != '\n') {
			__builtin_trap();  // every result has its prelude, and the uniform text its closing line
		}
	} catch (kuException&) {
	} catch (const kuTestFatalError& fatal) {
		KuFuzzAcceptFatal(fatal, {});  // bad source is never fatal
	}
	return 0;
}
