// Byte-driven sequences of property writes and reads on a few script objects:
// names are movie data, so any bytes; writes by name and by index, "length"
// writes on arrays, prototype links (never into a cycle, which movie scripts
// cannot make either) and values that hold other objects. Afterwards every
// own property must be found by its name, through its chain.

#include <cstdlib>
#include <string>

#include "fuzz/support/Fuzz.h"
#include "swf/SWF.h"

namespace {

const int kObjects = 4;

struct reader_t {
	const uint8_t* data;
	size_t size, at = 0;
	bool More() const { return at < size; }
	int Byte() { return at < size ? data[at++] : 0; }
	// A name of up to 15 bytes; "length" and decimal numbers come often.
	std::string Name() {
		const int kind = Byte();
		if (kind < 40) {
			return "length";
		}
		if (kind < 120) {
			return std::to_string(Byte() - 8);
		}
		std::string name;
		for (int n = Byte() & 15; n > 0 && More(); n--) {
			const char c = static_cast<char>(Byte());
			name += c != '\0' ? c : '?';
		}
		return name;
	}
};

void Check(kuSWFScriptObject* o) {
	for (int i = 0; i < o->NumVariables(); i++) {
		const char* name = o->GetVariableAt(i).name.c_str();
		if (o->GetVariable(name, false) != &o->GetVariableAt(i)) {
			abort();
		}
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzInput input;
	if (size > 4096) {
		return 0;
	}
	kuSWFScriptObject* objects[kObjects];
	for (kuSWFScriptObject*& o : objects) {
		o = kuSWFScriptObject::Alloc();
	}
	reader_t in{data, size};
	while (in.More()) {
		const int op = in.Byte();
		kuSWFScriptObject* o = objects[op & 3];
		switch ((op >> 2) % 8) {
			case 0:
				o->Set(in.Name().c_str(), kuSWFScriptVar(in.Byte() - 16));
				break;
			case 1:
				o->Set(in.Name().c_str(), kuSWFScriptVar(in.Name().c_str()));
				break;
			case 2:
				o->Set(in.Byte() - 8, kuSWFScriptVar(static_cast<float>(in.Byte()) * 0.5f));
				break;
			case 3: {
				const kuSWFScriptVar v = o->Get(in.Name().c_str());
				(void)v.ToString();
				(void)v.ToInteger();
				break;
			}
			case 4:
				o->MakeArray();
				break;
			case 5: {
				// an object links only to one numbered below it: no cycle
				const int below = in.Byte() % kObjects;
				if (below < (op & 3) && o->GetPrototype() == nullptr) {
					o->SetPrototype(objects[below]);
				}
				break;
			}
			case 6:
				o->Set(in.Name().c_str(), kuSWFScriptVar(objects[in.Byte() % kObjects]));
				break;
			default:
				(void)o->DefaultValue((op & 32) != 0).ToString();
				break;
		}
	}
	for (kuSWFScriptObject* o : objects) {
		Check(o);
	}
	// values may hold objects in a cycle, which counting never frees: break it first
	for (kuSWFScriptObject* o : objects) {
		o->Clear();
	}
	for (kuSWFScriptObject* o : objects) {
		o->Release();
	}
	return 0;
}
