/*
 * Parses lists of numbers into one array and samples it by interpolation. Parse gathers the values
 * of all brace groups in text order and closes the array with a copy of the first; TableLookup
 * relies on that extra entry when it reads the one after iIndex.
 */
#include "framework/decls/DeclTable.h"

#include <cmath>

#include "kulib/Lexer.h"

size_t kuDeclTable::Size() const {
	return sizeof(kuDeclTable) + values.Allocated();
}

const char* kuDeclTable::DefaultDefinition() const {
	return "{ { 0 } }";
}

void kuDeclTable::FreeData() {
	clamp = false;
	snap = false;
	values.Clear();
}

bool kuDeclTable::Parse(const char* text, const int textLength, bool allowBinary) {
	kuLexer src;
	src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
	src.SetFlags(DECL_LEXER_FLAGS);
	src.SkipUntilString("{");

	clamp = false;
	snap = false;
	values.Clear();
	kuToken token;
	while (src.ReadToken(&token) && token != "}") {
		if (token.Icmp("snap") == 0) {
			snap = true;
		} else if (token.Icmp("clamp") == 0) {
			clamp = true;
		} else if (token == "{") {
			while (true) {
				bool errorFlag = false;
				const float v = src.ParseFloat(&errorFlag);
				if (errorFlag) {
					MakeDefault();
					return false;
				}
				values.Append(v);
				if (!src.ReadToken(&token)) {
					// An empty token matches neither brace nor comma, so text that ends inside a
					// list takes the error path below.
					token = "";
				}
				if (token == "}") {
					break;
				}
				if (token == ",") {
					continue;
				}
				src.Warning("expected comma or brace");
				MakeDefault();
				return false;
			}
		} else {
			src.Warning("unknown token '%s'", token.c_str());
			MakeDefault();
			return false;
		}
	}
	if (values.Num() > 0) {
		values.Append(values[0]);
	}
	return true;
}

float kuDeclTable::TableLookup(float index) const {
	const int domain = values.Num() - 1;
	if (domain < 1) {
		return 1.0f;
	}
	// one value: nothing to interpolate between
	if (domain == 1) {
		return values[0];
	}
	int iIndex;
	float iFrac;
	if (clamp) {
		index *= (float)(domain - 1);
		if (index >= (float)(domain - 1)) {
			return values[domain - 1];
		}
		// Written as a negation so that NaN also lands on the first value rather than in the
		// integer cast.
		if (!(index > 0.0f)) {
			return values[0];
		}
		iIndex = (int)index;
		iFrac = index - (float)iIndex;
	} else {
		index *= (float)domain;
		if (!std::isfinite(index)) {
			return values[0];
		}
		if (index < 0.0f) {
			// Adds whole periods: with 4 values, a scaled index of -1 gets 4 * ceil(0.25) = 4 and
			// becomes 3.
			index += (float)domain * std::ceil(-index / (float)domain);
		}
		const float whole = std::floor(index);
		iFrac = index - whole;
		// The sum above can round up to the full domain; fmod brings that back to 0.
		iIndex = (int)std::fmod(whole, (float)domain);
		if (iIndex < 0 || iIndex >= domain) {
			iIndex = 0;
		}
	}
	if (snap) {
		return values[iIndex];
	}
	return values[iIndex] * (1.0f - iFrac) + values[iIndex + 1] * iFrac;
}
