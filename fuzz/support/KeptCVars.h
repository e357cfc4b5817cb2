#ifndef FUZZ_SUPPORT_KEPTCVARS_H
#define FUZZ_SUPPORT_KEPTCVARS_H

// The console variables as they stood before the first input, set back at every input's end: a value an
// input left (a setting its screens stepped, a text it typed) would start the next input elsewhere, and a
// value's text that outgrows or shrinks back into its variable's own buffer made an input end holding more
// or fewer blocks than it began with, which the fuzzer runs again and searches for leaks.

#include <cstring>

#include "framework/console/CVarSystem.h"
#include "kulib/CVar.h"
#include "kulib/Dict.h"
#include "kulib/containers/List.h"

class KuFuzzKeptCVars {
public:
	// Once, before the first input changes any.
	void Keep() {
		if (!kept) {
			cvarSystem->MoveCVarsToDict(CVAR_ALL, start);
			// each variable once by name: looking up every one of them by name at every input's end took more
			// of a short input's time than its screens
			found.SetNum(start.GetNumKeyVals());
			for (int i = 0; i < start.GetNumKeyVals(); i++) {
				found[i] = cvarSystem->Find(start.GetKeyVal(i)->GetKey().c_str());
			}
			kept = true;
		}
	}
	// Only what differs is set again: most inputs change a few of the hundreds.
	void SetBack() const {
		for (int i = 0; i < start.GetNumKeyVals(); i++) {
			const kuKeyValue* kv = start.GetKeyVal(i);
			const char* now =
			    found[i] != nullptr ? found[i]->GetString() : cvarSystem->GetCVarString(kv->GetKey().c_str());
			if (strcmp(now, kv->GetValue().c_str()) != 0) {
				cvarSystem->SetCVarString(kv->GetKey().c_str(), kv->GetValue().c_str());
			}
		}
	}

private:
	kuDict start;
	// the variables themselves, which live as long as the variable system
	kuList<kuCVar*> found;
	bool kept = false;
};

#endif
