#ifndef UI_REGEXP_H
#define UI_REGEXP_H

// Registers tie window variables to the expression registers that compute them.

#include <cstdint>

#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuWinVar;
class kuWindow;
class kuTokenParser;

class kuRegister {
public:
	enum registerType_t { VEC4 = 0, FLOAT, BOOL, INT, STRING, VEC2, VEC3, RECTANGLE, NUMTYPES };
	static const int REGCOUNT[NUMTYPES];

	bool active = false;
	int16_t type = 0;
	kuStr name;
	int count = 0;
	uint16_t regIndex[4] = {0, 0, 0, 0};
	kuWinVar* var = nullptr;  // not owned

	// Copies the variable's components into the register array, and back.
	void SetToRegs(float* registers);
	void GetFromRegs(const float* registers);
};

class kuRegisterList {
public:
	kuRegisterList() {}
	~kuRegisterList() { Reset(); }
	kuRegisterList(const kuRegisterList&) = delete;
	kuRegisterList& operator=(const kuRegisterList&) = delete;

	// Reads the value (one token for text, else the type's count of comma-separated expressions).
	void AddReg(const char* name, int type, kuTokenParser* src, kuWindow* win, kuWinVar* var);
	kuRegister* FindReg(const char* name);
	void Reset();
	void SetToRegs(float* registers);
	void GetFromRegs(const float* registers);
	int Num() const { return entries.Num(); }
	kuRegister* operator[](int index) const { return entries[index]; }

private:
	kuList<kuRegister*> entries;
};

#endif
