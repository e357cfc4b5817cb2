// Arbitrary text as an image program: parsed from a material lexer (its
// canonical text must fit and the lexer must end past it), then run over a
// few small pictures of the game folder ("a", "b", "c", "n") so every function
// sees real pixels, sizes that differ and files that are missing.

#include "renderer/images/ImageProgram.h"

#include <cstring>
#include <string>

#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "kulib/Lexer.h"
#include "renderer/world/RenderMemory.h"

namespace {

void PutPicture(const char* name, int width, int height, uint8_t seed) {
	std::string file(18, '\0');
	file[2] = 2;
	file[12] = static_cast<char>(width);
	file[14] = static_cast<char>(height);
	file[16] = 32;
	for (int i = 0; i < width * height * 4; i++) {
		file.push_back(static_cast<char>(seed + i * 37));
	}
	fileSystem->WriteFile(name, file.data(), static_cast<int>(file.size()), "fs_basepath");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static bool once = [] {
		PutPicture("a.tga", 3, 2, 1);
		PutPicture("b.tga", 4, 4, 90);
		PutPicture("c.tga", 1, 1, 200);
		PutPicture("n.tga", 2, 3, 128);
		return true;
	}();
	(void)once;
	KuFuzzReset();
	if (size > 4096) {
		return 0;
	}
	const std::string text(reinterpret_cast<const char*>(data), size);
	try {
		kuLexer src(LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_ALLOWPATHNAMES);
		src.LoadMemory(text.c_str(), static_cast<int>(text.size()), "fuzz", 1);
		const char* canonical = R_ParsePastImageProgram(src);
		if (strlen(canonical) > static_cast<size_t>(IMAGE_PROGRAM_MAX_TEXT)) {
			abort();
		}
		const std::string program = canonical;
		uint8_t* pic = nullptr;
		int width = 0, height = 0;
		int64_t stamp = 0;
		textureUsage_t usage = TD_DEFAULT;
		R_LoadImageProgram(program.c_str(), &pic, &width, &height, &stamp, &usage);
		if (pic != nullptr) {
			unsigned sum = 0;
			for (int i = 0; i < width * height * 4; i++) {
				sum += pic[i];
			}
			(void)sum;
		}
		R_StaticFree(pic);
		// the raw text too, as an image name may hold it
		R_LoadImageProgram(text.substr(0, 300).c_str(), &pic, &width, &height, &stamp, &usage);
		R_StaticFree(pic);
	} catch (const kuException&) {
	}
	return 0;
}
