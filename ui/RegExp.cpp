// Registers of window expressions: transfers between variables and the register array, records.

#include "ui/RegExp.h"

#include <cstring>
#include <memory>
#include <utility>

#include "framework/Common.h"
#include "framework/files/DemoFile.h"
#include "kulib/File.h"
#include "kulib/LangDict.h"
#include "kulib/Token.h"
#include "kulib/math/Math.h"
#include "ui/TokenParser.h"
#include "ui/Window.h"
#include "ui/Winvar.h"

// Moves values between window variables and the caller's array of float registers, and stores
// registers in save games and demos. AddReg gives a name one register, with up to four indexes
// from constants or parsed expressions; SetToRegs then copies variables into the array and
// GetFromRegs copies them back. A save record is checked against registers that already exist,
// while a demo record replaces them and leaves them without variables. REGCOUNT is indexed by
// registerType_t and must keep its order: RECTANGLE is 7 and has 4 components, STRING is 4 and has
// none.
const int kuRegister::REGCOUNT[NUMTYPES] = {4, 1, 1, 1, 0, 2, 3, 4};

namespace {

bool ReadBytes(kuFile* f, void* to, int n) {
	return f->Read(to, n) == n;
}

// The components of a variable that starts with three floats, for the unused three-vector type.
const float* LeadingFloats(kuWinVar* var) {
	// Callers read and write f[0] to f[2] through the returned pointer, so the value's floats must
	// lie next to each other, starting at x.
	if (kuWinVec4* v4 = dynamic_cast<kuWinVec4*>(var)) {
		return &v4->value.x;
	}
	if (kuWinRectangle* r = dynamic_cast<kuWinRectangle*>(var)) {
		return &r->value.x;
	}
	return nullptr;
}

}  // namespace

// ----- one register -----

bool kuRegister::Transfers() const {
	// The null test comes before the calls on var. Registers read from a demo have no variable and
	// so drop out here.
	return active && var != nullptr && !var->IsBound() && var->GetEval();
}

namespace {

// A register whose name a description defined again as another kind ("rect" and "float rect")
// holds a variable of that other kind: it transfers nothing rather than misread it.
template <class T>
T* Kind(kuWinVar* var) {
	return dynamic_cast<T*>(var);
}

}  // namespace

// A kind mismatch returns before the final loop, so the register array keeps what it held for
// these indexes.
void kuRegister::SetToRegs(float* registers) {
	if (!Transfers()) {
		return;
	}
	float v[4] = {0, 0, 0, 0};
	switch (type) {
		case VEC4: {
			const kuWinVec4* w = Kind<kuWinVec4>(var);
			if (w == nullptr) {
				return;
			}
			const kuVec4& d = w->value;
			v[0] = d.x, v[1] = d.y, v[2] = d.z, v[3] = d.w;
			break;
		}
		case RECTANGLE: {
			const kuWinRectangle* w = Kind<kuWinRectangle>(var);
			if (w == nullptr) {
				return;
			}
			const kuRectangle& r = w->value;
			v[0] = r.x, v[1] = r.y, v[2] = r.w, v[3] = r.h;
			break;
		}
		case VEC2: {
			const kuWinVec2* w = Kind<kuWinVec2>(var);
			if (w == nullptr) {
				return;
			}
			const kuVec2& d = w->value;
			v[0] = d.x, v[1] = d.y;
			break;
		}
		case VEC3:
			if (const float* f = LeadingFloats(var)) {
				v[0] = f[0], v[1] = f[1], v[2] = f[2];
			}
			break;
		case FLOAT:
			if (Kind<kuWinFloat>(var) == nullptr) {
				return;
			}
			v[0] = Kind<kuWinFloat>(var)->value;
			break;
		case BOOL:
			if (Kind<kuWinBool>(var) == nullptr) {
				return;
			}
			v[0] = Kind<kuWinBool>(var)->value ? 1.0f : 0.0f;
			break;
		case INT:
			if (Kind<kuWinInt>(var) == nullptr) {
				return;
			}
			// Registers are floats, so whole numbers arrive exactly only up to 16777216 in size;
			// 16777217 is stored as 16777216.
			v[0] = (float)Kind<kuWinInt>(var)->value;
			break;
		default:
			common->FatalError("kuRegister::SetToRegs: bad reg type");
	}
	for (int i = 0; i < count && i < 4; i++) {
		// An index outside the register array is skipped on its own; the other components are
		// still copied.
		if (regIndex[i] < kuWindow::MAX_EXPRESSION_REGISTERS) {
			registers[regIndex[i]] = v[i];
		}
	}
}

void kuRegister::GetFromRegs(const float* registers) {
	if (!Transfers()) {
		return;
	}
	// A component whose index is out of range stays 0 and is written to the variable as 0.
	float v[4] = {0, 0, 0, 0};
	for (int i = 0; i < count && i < 4; i++) {
		if (regIndex[i] < kuWindow::MAX_EXPRESSION_REGISTERS) {
			v[i] = registers[regIndex[i]];
		}
	}
	switch (type) {
		case VEC4:
			if (kuWinVec4* w = Kind<kuWinVec4>(var)) {
				w->value = kuVec4(v[0], v[1], v[2], v[3]);
			}
			break;
		case VEC3:
			if (float* f = const_cast<float*>(LeadingFloats(var))) {
				f[0] = v[0], f[1] = v[1], f[2] = v[2];
			}
			break;
		case RECTANGLE:
			if (kuWinRectangle* w = Kind<kuWinRectangle>(var)) {
				w->value = kuRectangle(v[0], v[1], v[2], v[3]);
			}
			break;
		case VEC2:
			if (kuWinVec2* w = Kind<kuWinVec2>(var)) {
				w->value = kuVec2(v[0], v[1]);
			}
			break;
		case FLOAT:
			if (kuWinFloat* w = Kind<kuWinFloat>(var)) {
				w->value = v[0];
			}
			break;
		case BOOL:
			if (kuWinBool* w = Kind<kuWinBool>(var)) {
				// Any nonzero result counts as true, so 0.25 sets the variable, and SetToRegs then
				// hands it back as 1.
				w->value = v[0] != 0.0f;
			}
			break;
		case INT:
			// truncation toward zero; values out of the int range saturate rather than overflow
			if (kuWinInt* w = Kind<kuWinInt>(var)) {
				w->value = kuMath::ClampedInt(v[0]);
			}
			break;
		default:
			common->FatalError("kuRegister::GetFromRegs: bad reg type");
	}
}

// The order and sizes here are the record's format, and ReadFromSaveGame must read the same
// sequence. The name is stored as a length and its characters without a terminator, and the value
// follows only if there is a variable.
void kuRegister::WriteToSaveGame(kuFile* f) const {
	f->Write(&active, sizeof(active));
	f->Write(&type, sizeof(type));
	f->Write(&count, sizeof(count));
	f->Write(regIndex, sizeof(regIndex));
	const int len = name.Length();
	f->Write(&len, sizeof(len));
	f->Write(name.c_str(), len);
	if (var != nullptr) {
		var->WriteToSaveGame(f);
	}
}

bool kuRegister::ReadFromSaveGame(kuFile* f) {
	// Type, count, indexes and name must be those the description gave; only the switch and the
	// variable's value come from the record.
	uint8_t savedActive = 0;
	int16_t savedType = 0;
	int savedCount = 0;
	uint16_t savedIndex[4];
	int len = 0;
	if (!ReadBytes(f, &savedActive, 1) || !ReadBytes(f, &savedType, sizeof(savedType)) ||
	    !ReadBytes(f, &savedCount, sizeof(savedCount)) || !ReadBytes(f, savedIndex, sizeof(savedIndex)) ||
	    !ReadBytes(f, &len, sizeof(len))) {
		return false;
	}
	// Comparing the layout before anything is assigned keeps a record of another register from
	// changing this one.
	if (savedType != type || savedCount != count || memcmp(savedIndex, regIndex, sizeof(regIndex)) != 0) {
		return false;
	}
	// A negative length is taken as 0 and so matches only an empty name.
	if (len < 0) {
		len = 0;
	}
	if (len != name.Length()) {
		return false;
	}
	char buffer[256];
	// The name is compared in pieces, so its length is not limited by the buffer: 300 characters
	// are read as 256 and then 44.
	for (int at = 0; at < len;) {
		const int n = len - at < (int)sizeof(buffer) ? len - at : (int)sizeof(buffer);
		if (!ReadBytes(f, buffer, n) || memcmp(buffer, name.c_str() + at, (size_t)n) != 0) {
			return false;
		}
		at += n;
	}
	active = savedActive != 0;
	return var == nullptr || var->ReadFromSaveGame(f);
}

// Only the register's layout is written, not the variable's value. Both directions must keep the
// same field order.
void kuRegister::WriteToDemoFile(kuDemoFile* f) const {
	f->WriteBool(active);
	f->WriteShort(type);
	f->WriteInt(count);
	for (uint16_t index : regIndex) {
		f->WriteUnsignedShort(index);
	}
	f->WriteHashString(name.c_str());
}

bool kuRegister::ReadFromDemoFile(kuDemoFile* f) {
	short t = 0;
	int c = 0;
	// The demo reads return the bytes they got, so 1, 2 and 4 mean complete fields.
	if (f->ReadBool(active) != 1 || f->ReadShort(t) != 2 || f->ReadInt(c) != 4) {
		return false;
	}
	for (uint16_t& index : regIndex) {
		unsigned short u = 0;
		if (f->ReadUnsignedShort(u) != 2) {
			return false;
		}
		index = u;
	}
	// The range test must come first because t indexes REGCOUNT. A FLOAT record with a count of 2
	// is refused, since REGCOUNT gives 1.
	if (t < 0 || t >= NUMTYPES || c != REGCOUNT[t]) {
		return false;
	}
	type = t;
	count = c;
	const char* n = f->ReadHashString();
	name = n != nullptr ? n : "";
	var = nullptr;
	return true;
}

// ----- the list -----

void kuRegisterList::Append(std::unique_ptr<kuRegister> reg) {
	// The list gets the pointer before the unique_ptr lets go of it; from then on Reset deletes
	// it. The index stored under the hash is the position in entries, so entries must not be
	// reordered or removed singly without rebuilding nameIndex.
	const int index = entries.Append(reg.get());
	kuRegister* owned = reg.release();
	nameIndex.Add(kuStr::IHash(owned->name.c_str()), index);
}

static void ParseComponents(kuRegister* reg, int count, kuTokenParser* src, kuWindow* win) {
	for (int i = 0; i < count && i < 4; i++) {
		reg->regIndex[i] = (uint16_t)win->ParseExpression(src);
		// Commas are expected between components only: a count of 4 takes four expressions and
		// three commas.
		if (i < count - 1) {
			src->ExpectTokenString(",");
		}
	}
}

void kuRegisterList::AddReg(const char* name, int type, const kuVec4& values, kuWindow* win, kuWinVar* var) {
	if (type < 0 || type >= kuRegister::NUMTYPES || FindReg(name) != nullptr) {
		return;
	}
	std::unique_ptr<kuRegister> reg(new kuRegister);
	reg->name = name;
	reg->type = (int16_t)type;
	// Text has no float components, so its register starts inactive. Transfers then stops it
	// before the switches, which have no case for STRING and would end in FatalError.
	reg->active = type != kuRegister::STRING;
	reg->count = kuRegister::REGCOUNT[type];
	reg->var = var;
	for (int i = 0; i < reg->count; i++) {
		reg->regIndex[i] = (uint16_t)win->ExpressionConstant(values[i]);
	}
	Append(std::move(reg));
}

void kuRegisterList::AddReg(const char* name, int type, kuTokenParser* src, kuWindow* win, kuWinVar* var) {
	if (type < 0 || type >= kuRegister::NUMTYPES) {
		return;
	}
	// A known name keeps its register, type and place in entries; the variable is replaced. The
	// number of expressions read follows the stored type, which count and the transfers also use.
	if (kuRegister* reg = FindReg(name)) {
		reg->var = var;
		if (type == kuRegister::STRING) {
			kuToken token;
			if (src->ReadToken(&token)) {
				var->Init(token.c_str(), win);
			}
		} else {
			ParseComponents(reg, kuRegister::REGCOUNT[reg->type], src, win);
		}
		return;
	}
	std::unique_ptr<kuRegister> reg(new kuRegister);
	reg->name = name;
	reg->type = (int16_t)type;
	reg->active = type != kuRegister::STRING;
	reg->count = kuRegister::REGCOUNT[type];
	reg->var = var;
	if (type == kuRegister::STRING) {
		kuToken token;
		if (src->ReadToken(&token)) {
			var->Init(kuLocalization::GetString(token.c_str()), win);
		}
	} else {
		ParseComponents(reg.get(), reg->count, src, win);
	}
	Append(std::move(reg));
}

kuRegister* kuRegisterList::FindReg(const char* name) {
	// Different names can share a hash, so each candidate is compared by name as well. Both steps
	// ignore case.
	for (int i = nameIndex.First(kuStr::IHash(name)); i != -1; i = nameIndex.Next(i)) {
		if (entries[i]->name.Icmp(name) == 0) {
			return entries[i];
		}
	}
	return nullptr;
}

void kuRegisterList::Reset() {
	for (kuRegister* reg : entries) {
		delete reg;
	}
	entries.Clear();
	nameIndex.Clear();
}

void kuRegisterList::SetToRegs(float* registers) {
	for (kuRegister* reg : entries) {
		reg->SetToRegs(registers);
	}
}

void kuRegisterList::GetFromRegs(const float* registers) {
	for (kuRegister* reg : entries) {
		reg->GetFromRegs(registers);
	}
}

void kuRegisterList::WriteToSaveGame(kuFile* f) const {
	const int num = entries.Num();
	f->Write(&num, sizeof(num));
	for (const kuRegister* reg : entries) {
		reg->WriteToSaveGame(f);
	}
}

bool kuRegisterList::ReadFromSaveGame(kuFile* f) {
	int num = 0;
	// Records carry no position of their own and are matched by order, so the counts must agree
	// before the first one is read. If a later record fails, the registers before it keep the
	// values already read.
	if (!ReadBytes(f, &num, sizeof(num)) || num != entries.Num()) {
		return false;
	}
	for (kuRegister* reg : entries) {
		if (!reg->ReadFromSaveGame(f)) {
			return false;
		}
	}
	return true;
}

void kuRegisterList::WriteToDemoFile(kuDemoFile* f) const {
	f->WriteInt(entries.Num());
	for (const kuRegister* reg : entries) {
		reg->WriteToDemoFile(f);
	}
}

bool kuRegisterList::ReadFromDemoFile(kuDemoFile* f) {
	// The old registers go before the record is checked. On a failure the list holds those read so
	// far, and the unique_ptr frees the incomplete one.
	Reset();
	int num = 0;
	if (f->ReadInt(num) != 4 || num < 0) {
		return false;
	}
	for (int i = 0; i < num; i++) {
		std::unique_ptr<kuRegister> reg(new kuRegister);
		if (!reg->ReadFromDemoFile(f)) {
			return false;
		}
		Append(std::move(reg));
	}
	return true;
}
