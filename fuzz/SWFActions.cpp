// Arbitrary bytes as a block of actions, run as a frame action of a fresh
// movie's main timeline; then every function the block left on the root is
// called once with the block's own bytes as its argument, and the movie goes
// while one of them is still held. Operands the stack lacks, tables, branches,
// nesting and endless loops are the interpreter's to bound: nothing may end
// the program, hang or leak.

#include <vector>

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/MovieClock.h"
#include "swf/SWF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzMovieClock::Start();
	const KuFuzzInput input;
	if (size > (16 << 10)) {
		return 0;
	}
	const std::vector<uint8_t> block(data, data + size);
	kuSWFScriptVar held;
	{
		kuSWF swf("fuzzactions");
		kuSWFSpriteInstance* root = swf.GetMainSpriteInstance();
		kuSWFScriptFunction_Script* f = root->actionScript;
		f->data = block.data();
		f->length = static_cast<int>(block.size());
		kuSWFScriptObject* rootObject = root->GetScriptObject();
		rootObject->AddRef();
		f->Call(rootObject, kuSWFParmList());
		kuSWFParmList parms;
		parms.Append(kuSWFScriptVar(static_cast<int>(size)));
		// a few: each call may define more
		for (int i = 0; i < rootObject->NumVariables() && i < 8; i++) {
			const kuSWFScriptVar value = rootObject->GetVariableAt(i).value;
			if (value.IsFunction()) {
				value.GetFunction()->Call(rootObject, parms);
				// natives are members of the movie and end with it; bytecode functions outlive it
				if (dynamic_cast<kuSWFScriptFunction_Script*>(value.GetFunction()) != nullptr) {
					held = value;
				}
			}
		}
		rootObject->Release();
	}
	// the movie is gone: a held function answers undefined
	if (held.IsFunction() && !held.GetFunction()->Call(nullptr, kuSWFParmList()).IsUndefined()) {
		abort();
	}
	return 0;
}
