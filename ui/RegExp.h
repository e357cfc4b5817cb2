#ifndef UI_REGEXP_H
#define UI_REGEXP_H

// Registers tie window variables to the expression registers that compute them.

#include <cstdint>
#include <memory>

#include "kulib/Str.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/containers/List.h"
#include "kulib/math/Vector.h"

class kuWinVar;
class kuWindow;
class kuTokenParser;
class kuFile;
class kuDemoFile;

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

	// Copies the variable's components into the register array, and back. Only active registers
	// of unbound variables that still follow their expression take part.
	void SetToRegs(float* registers);
	void GetFromRegs(const float* registers);
	void WriteToSaveGame(kuFile* f) const;
	// Reads the values of a record into this register, which the GUI description made: false when
	// the record is short or was written for another register.
	bool ReadFromSaveGame(kuFile* f);
	void WriteToDemoFile(kuDemoFile* f) const;
	// Replaces the register by the record; false for a short record or a type out of range.
	bool ReadFromDemoFile(kuDemoFile* f);

private:
	bool Transfers() const;
};

class kuRegisterList {
public:
	kuRegisterList() {}
	~kuRegisterList() { Reset(); }
	kuRegisterList(const kuRegisterList&) = delete;
	kuRegisterList& operator=(const kuRegisterList&) = delete;

	// A register whose components are constants; nothing when the name is taken.
	void AddReg(const char* name, int type, const kuVec4& values, kuWindow* win, kuWinVar* var);
	// Reads the value (one token for text, else the type's count of comma-separated expressions).
	void AddReg(const char* name, int type, kuTokenParser* src, kuWindow* win, kuWinVar* var);
	// The register of that name, without regard to case, or null.
	kuRegister* FindReg(const char* name);
	void Reset();
	void SetToRegs(float* registers);
	void GetFromRegs(const float* registers);
	void WriteToSaveGame(kuFile* f) const;
	// False when the records do not match the registers the description made.
	bool ReadFromSaveGame(kuFile* f);
	void WriteToDemoFile(kuDemoFile* f) const;
	// The registers read replace these, with no variables attached; false on a damaged record.
	bool ReadFromDemoFile(kuDemoFile* f);
	int Num() const { return entries.Num(); }
	kuRegister* operator[](int index) const { return entries[index]; }

private:
	void Append(std::unique_ptr<kuRegister> reg);

	kuList<kuRegister*> entries;
	kuHashIndex nameIndex;
};

#endif
