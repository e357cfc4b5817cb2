// Arbitrary bytes as the body of a material file. Every material it yields
// must end parsed or defaulted, its ops must read and write registers it
// has, and its registers must evaluate and print.

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"

namespace {

// The register count n bounds every index checked here, and these checks come before the
// evaluation that follows those indexes into a buffer of n floats.
void CheckMaterial(const kuMaterial* m) {
	KuFuzzCheck(m->GetState() == DS_PARSED || m->GetState() == DS_DEFAULTED);
	const int n = m->GetNumRegisters();
	KuFuzzCheck(n >= EXP_REG_NUM_PREDEFINED && n <= MAX_EXPRESSION_REGISTERS);
	for (int i = 0; i < m->GetNumOps(); i++) {
		const expOp_t& op = m->GetOps()[i];
		KuFuzzCheck(op.opType >= OP_TYPE_ADD && op.opType <= OP_TYPE_SOUND);
		// A table op's a is not held to the register range; its b and c still are.
		KuFuzzCheck(op.opType == OP_TYPE_TABLE || (op.a >= 0 && op.a < n));
		// The result register c starts past the predefined ones, so no op may overwrite an input.
		KuFuzzCheck(op.b >= 0 && op.b < n && op.c >= EXP_REG_NUM_PREDEFINED && op.c < n);
	}
	KuFuzzCheck(m->GetNumStages() <= MAX_SHADER_STAGES);
	for (int s = 0; s < m->GetNumStages(); s++) {
		const shaderStage_t* stage = m->GetStage(s);
		KuFuzzCheck(stage->ifRegister >= 0 && stage->ifRegister < n);
		for (int c : stage->colorRegisters) {
			KuFuzzCheck(c >= 0 && c < n);
		}
		for (const auto& row : stage->texture.matrix) {
			for (int r : row) {
				KuFuzzCheck(r >= 0 && r < n);
			}
		}
	}
	std::vector<float> regs(n);
	// The six values left out are zero, so expressions meet fractions, negatives, zeros and a huge
	// 1e30.
	const float parms[12] = {1, 0.5f, -2, 1e30f, 0, 3};
	const float globals[8] = {2, -1};
	m->EvaluateRegisters(regs.data(), parms, globals, 12.5f, nullptr);
	m->Print();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	// The static's initializer runs on the first input only; later inputs reuse the image manager.
	static bool once = [] {
		globalImages->Init();
		return true;
	}();
	(void)once;
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	// The input starts right after the name, so it must bring its own braces, and text after a
	// closing brace can declare further materials.
	const std::string file = "table sinTable { { 0, 1, 0, -1 } }\ntable cosTable { { 1, 0, -1, 0 } }\nfuzz/m\n" +
	                         std::string(reinterpret_cast<const char*>(data), size);
	if (fileSystem->WriteFile("fuzzmtr/in.mtr", file.data(), (int)file.size(), "fs_basepath") != (int)file.size()) {
		abort();
	}
	declManager->Init();
	try {
		declManager->RegisterDeclFolder("fuzzmtr", ".mtr", DECL_MATERIAL);
		// The count is read again on each pass, so materials added while parsing another are
		// checked too.
		for (int i = 0; i < declManager->GetNumDecls(DECL_MATERIAL); i++) {
			const kuDecl* decl = declManager->DeclByIndex(DECL_MATERIAL, i, true);
			CheckMaterial(static_cast<const kuMaterial*>(decl));
		}
	} catch (const kuException&) {
	} catch (const kuTestFatalError& e) {
		// "guisurf" loads a GUI, and this harness has no fonts for it
		KuFuzzAcceptFatal(e, {"Could not load default font"});
	}
	// Reached after a caught error as well, which pairs it with the Init above before the next
	// input.
	declManager->Shutdown();
	return 0;
}
