#ifndef FUZZ_SUPPORT_KEPTCVARS_H
#define FUZZ_SUPPORT_KEPTCVARS_H

// The console variables as they stood before the first input, set back at every input's end: a value an
// input left (a setting its screens stepped, a text it typed) would start the next input elsewhere, and a
// value's text that outgrows or shrinks back into its variable's own buffer made an input end holding more
// or fewer blocks than it began with, which the fuzzer runs again and searches for leaks.

#include <cstring>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "kulib/CVar.h"
#include "kulib/Dict.h"

class KuFuzzKeptCVars {
public:
	// Once, before the first input changes any.
	void Keep() {
		if (kept) {
			return;
		}
		kuDict start;
		cvarSystem->MoveCVarsToDict(CVAR_ALL, start);
		for (int i = 0; i < start.GetNumKeyVals(); i++) {
			const kuKeyValue* kv = start.GetKeyVal(i);
			// the variables live as long as the system: held, they are not looked up by name at every input's end
			const kuCVar* cvar = cvarSystem->Find(kv->GetKey().c_str());
			if (cvar != nullptr) {
				values.push_back({cvar, kv->GetValue().c_str()});
			}
		}
		kept = true;
	}
	// Only what differs is set again: most inputs change a few of the hundreds.
	void SetBack() const {
		for (const value_t& v : values) {
			if (strcmp(v.cvar->GetString(), v.value.c_str()) != 0) {
				cvarSystem->SetCVarString(v.cvar->GetName(), v.value.c_str());
			}
		}
	}

private:
	struct value_t {
		const kuCVar* cvar;
		std::string value;
	};
	std::vector<value_t> values;
	bool kept = false;
};

#endif
