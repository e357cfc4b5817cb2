// Registers of window expressions.

#include "ui/RegExp.h"

#include <memory>

#include "framework/Common.h"
#include "kulib/LangDict.h"
#include "kulib/Token.h"
#include "ui/TokenParser.h"
#include "ui/Window.h"
#include "ui/Winvar.h"

const int kuRegister::REGCOUNT[NUMTYPES] = {4, 1, 1, 1, 0, 2, 3, 4};

void kuRegister::SetToRegs(float* registers) {
	if (!active || var == nullptr || var->IsBound() || !var->GetEval()) {
		return;
	}
	float v[4] = {0, 0, 0, 0};
	switch (type) {
		case VEC4: {
			const kuVec4& d = static_cast<kuWinVec4*>(var)->data;
			v[0] = d.x, v[1] = d.y, v[2] = d.z, v[3] = d.w;
			break;
		}
		case RECTANGLE: {
			const kuRectangle& r = static_cast<kuWinRectangle*>(var)->data;
			v[0] = r.x, v[1] = r.y, v[2] = r.w, v[3] = r.h;
			break;
		}
		case VEC2: {
			const kuVec2& d = static_cast<kuWinVec2*>(var)->data;
			v[0] = d.x, v[1] = d.y;
			break;
		}
		case VEC3: {
			const kuVec4& d = static_cast<kuWinVec4*>(var)->data;
			v[0] = d.x, v[1] = d.y, v[2] = d.z;
			break;
		}
		case FLOAT:
		case BOOL:
		case INT:
			v[0] = var->x();
			break;
		default:
			common->FatalError("kuRegister::SetToRegs: bad reg type");
	}
	for (int i = 0; i < count && i < 4; i++) {
		registers[regIndex[i]] = v[i];
	}
}

void kuRegister::GetFromRegs(const float* registers) {
	if (!active || var == nullptr || var->IsBound() || !var->GetEval()) {
		return;
	}
	float v[4] = {0, 0, 0, 0};
	for (int i = 0; i < count && i < 4; i++) {
		v[i] = registers[regIndex[i]];
	}
	switch (type) {
		case VEC4:
		case VEC3:
			static_cast<kuWinVec4*>(var)->data = kuVec4(v[0], v[1], v[2], type == VEC4 ? v[3] : 0.0f);
			break;
		case RECTANGLE:
			static_cast<kuWinRectangle*>(var)->data = kuRectangle(v[0], v[1], v[2], v[3]);
			break;
		case VEC2:
			static_cast<kuWinVec2*>(var)->data = kuVec2(v[0], v[1]);
			break;
		case FLOAT:
			static_cast<kuWinFloat*>(var)->data = v[0];
			break;
		case BOOL:
			static_cast<kuWinBool*>(var)->data = v[0] != 0.0f;
			break;
		case INT:
			static_cast<kuWinInt*>(var)->data = (int)v[0];
			break;
		default:
			common->FatalError("kuRegister::GetFromRegs: bad reg type");
	}
}

static void ParseComponents(kuRegister* reg, int count, kuTokenParser* src, kuWindow* win) {
	for (int i = 0; i < count && i < 4; i++) {
		reg->regIndex[i] = (uint16_t)win->ParseExpression(src);
		if (i < count - 1) {
			src->ExpectTokenString(",");
		}
	}
}

void kuRegisterList::AddReg(const char* name, int type, kuTokenParser* src, kuWindow* win, kuWinVar* var) {
	if (type < 0 || type >= kuRegister::NUMTYPES) {
		return;
	}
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
	entries.Append(reg.get());
	reg.release();
}

kuRegister* kuRegisterList::FindReg(const char* name) {
	for (kuRegister* reg : entries) {
		if (reg->name.Icmp(name) == 0) {
			return reg;
		}
	}
	return nullptr;
}

void kuRegisterList::Reset() {
	for (kuRegister* reg : entries) {
		delete reg;
	}
	entries.Clear();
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
