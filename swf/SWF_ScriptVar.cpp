// Script values: reference counting, conversions, the two equalities, type
// names and the console print-out.

#include <climits>
#include <cstdlib>

#include "kulib/CVar.h"
#include "kulib/LangDict.h"
#include "kulib/Lib.h"
#include "swf/SWF.h"

// Read in the function case of ToString, where it turns "[function]" into a text that also holds
// the pointer.
kuCVar swf_debugShowAddress("swf_debugShowAddress", "0", CVAR_BOOL,
                            "shows addresses along with object types when they are serialized");

// ---- payload references

void kuSWFScriptString::Destroy() {
	// The destructor is called by hand because the memory goes back through Mem_Free16 and not
	// through delete. The string is gone afterwards, so no member may be used past this point.
	this->~kuSWFScriptString();
	Mem_Free16(this);
}

// Const because only the payload's count changes, not the value itself. A string payload is a
// pointer too, but it falls to the default and gets no reference here.
void kuSWFScriptVar::AddRefCounted() const {
	switch (type) {
		case SWF_VAR_FUNCTION:
			value.function->AddRef();
			break;
		case SWF_VAR_OBJECT:
			value.object->AddRef();
			break;
		default:
			break;
	}
}

// Leaves type and pointer as they were. The caller must overwrite them before the value is used
// again, since this may have been the payload's last reference.
void kuSWFScriptVar::ReleaseCounted() {
	switch (type) {
		case SWF_VAR_FUNCTION:
			value.function->Release();
			break;
		case SWF_VAR_OBJECT:
			value.object->Release();
			break;
		default:
			break;
	}
}

void kuSWFScriptVar::SetObject(kuSWFScriptObject* o) {
	// Null turns into a null value, so the object type is not set with an empty pointer; the
	// conversions below dereference value.object without a test.
	if (o == nullptr) {
		SetNull();
		return;
	}
	o->AddRef();  // before the release: o may be what this value holds
	Replace(SWF_VAR_OBJECT).object = o;
}

void kuSWFScriptVar::SetFunction(kuSWFScriptFunction* f) {
	if (f == nullptr) {
		SetNull();
		return;
	}
	// Same order as in SetObject, for the case that f is the function already held.
	f->AddRef();
	Replace(SWF_VAR_FUNCTION).function = f;
}

// ---- conversions

int kuSWFScriptVar::FloatToInteger(float f) {
	// NaN is the one float unequal to itself. It would fail both range tests below and reach the
	// cast, which is undefined for it.
	if (f != f) {
		return 0;
	}
	// 2^31 is the first float past the int range; -2^31 is still inside it
	if (f >= 2147483648.0f) {
		return INT_MAX;
	}
	if (f < -2147483648.0f) {
		return INT_MIN;
	}
	// The cast drops the fraction towards zero: 3.9 gives 3 and -3.9 gives -3.
	return static_cast<int>(f);
}

kuStr kuSWFScriptVar::ToString() const {
	switch (type) {
		case SWF_VAR_STRINGID: {
			// an unbound or out-of-range index gives the empty string
			const kuLangDict& dict = kuLocalization::languageDict;
			if (value.i < 0 || value.i >= dict.GetNumKeyVals()) {
				return kuStr();
			}
			return kuStrId::FromIndex(value.i).GetLocalizedString();
		}
		case SWF_VAR_STRING:
			return *value.string;
		case SWF_VAR_FLOAT:
			// Prints at most six significant digits: 0.5 gives "0.5", 1234567 gives "1.23457e+06".
			return va("%g", static_cast<double>(value.f));
		case SWF_VAR_NULL:
			return "[null]";
		case SWF_VAR_UNDEF:
			return "[undefined]";
		case SWF_VAR_BOOL:
			return value.b ? "true" : "false";
		case SWF_VAR_INTEGER:
			return va("%i", value.i);
		case SWF_VAR_FUNCTION:
			if (swf_debugShowAddress.GetBool()) {
				return va("[function:%p]", static_cast<void*>(value.function));
			}
			return "[function]";
		case SWF_VAR_OBJECT:
			// The object is reduced to its default value, which then converts by its own type. The
			// number and bool conversions pass false here instead of true.
			return value.object->DefaultValue(true).ToString();
		default:
			return kuStr();
	}
}

// String ids, null, undefined and functions give 0. A string counts by its leading number: "12px"
// gives 12 and "abc" gives 0.
float kuSWFScriptVar::ToFloat() const {
	switch (type) {
		case SWF_VAR_STRING:
			return static_cast<float>(atof(value.string->c_str()));
		case SWF_VAR_FLOAT:
			return value.f;
		case SWF_VAR_BOOL:
			return value.b ? 1.0f : 0.0f;
		case SWF_VAR_INTEGER:
			return static_cast<float>(value.i);
		case SWF_VAR_OBJECT:
			return value.object->DefaultValue(false).ToFloat();
		default:
			return 0.0f;
	}
}

int kuSWFScriptVar::ToInteger() const {
	switch (type) {
		case SWF_VAR_STRING:
			// atoi stops at the first character that cannot belong to a whole number, so "1e3"
			// gives 1 here but 1000 in ToFloat.
			return atoi(value.string->c_str());
		case SWF_VAR_FLOAT:
			return FloatToInteger(value.f);
		case SWF_VAR_BOOL:
			return value.b ? 1 : 0;
		case SWF_VAR_INTEGER:
			return value.i;
		case SWF_VAR_OBJECT:
			return value.object->DefaultValue(false).ToInteger();
		default:
			return 0;
	}
}

bool kuSWFScriptVar::ToBool() const {
	switch (type) {
		case SWF_VAR_STRING:
			// Only a text matching "true" or "1" counts as true; "2" is false here although
			// ToInteger gives 2 for it.
			return value.string->Icmp("true") == 0 || value.string->Icmp("1") == 0;
		case SWF_VAR_FLOAT:
			// NaN differs from 0 and so comes out true, while ToInteger turns it into 0.
			return value.f != 0.0f;
		case SWF_VAR_BOOL:
			return value.b;
		case SWF_VAR_INTEGER:
			return value.i != 0;
		case SWF_VAR_OBJECT:
			return value.object->DefaultValue(false).ToBool();
		default:
			return false;
	}
}

// ---- equality

bool kuSWFScriptVar::StrictEquals(const kuSWFScriptVar& other) const {
	// Nothing is converted: integer 1 and float 1.0 differ, and so do a string id and a string
	// with the same text.
	if (type != other.type) {
		return false;
	}
	switch (type) {
		case SWF_VAR_STRINGID:
		case SWF_VAR_INTEGER:
			// String ids compare by dictionary index; their texts are not looked up.
			return value.i == other.value.i;
		case SWF_VAR_STRING:
			return value.string->Cmp(other.value.string->c_str()) == 0;
		case SWF_VAR_FLOAT:
			return value.f == other.value.f;
		case SWF_VAR_NULL:
		case SWF_VAR_UNDEF:
			return true;
		case SWF_VAR_BOOL:
			return value.b == other.value.b;
		case SWF_VAR_FUNCTION:
			return value.function == other.value.function;
		case SWF_VAR_OBJECT:
			return value.object == other.value.object;
		default:
			return false;
	}
}

// Equality with conversion. Values of one type go to StrictEquals; otherwise the left type picks
// the common ground. A float, bool or integer on the left converts the right side to its own type,
// so float 1.0 equals integer 1.
bool kuSWFScriptVar::AbstractEquals(const kuSWFScriptVar& other) const {
	if (type == other.type) {
		return StrictEquals(other);
	}
	switch (type) {
		case SWF_VAR_STRINGID:
			// Compared as text whatever the other type is: integer 5 equals a string id whose
			// localized text is "5".
			return ToString().Cmp(other.ToString().c_str()) == 0;
		case SWF_VAR_STRING:
			switch (other.type) {
				case SWF_VAR_STRINGID:
				case SWF_VAR_OBJECT:
					return value.string->Cmp(other.ToString().c_str()) == 0;
				case SWF_VAR_FLOAT:
					// Against a number or bool the string is parsed, not the other side printed,
					// so "1.50" equals float 1.5.
					return ToFloat() == other.value.f;
				case SWF_VAR_BOOL:
					return ToBool() == other.value.b;
				case SWF_VAR_INTEGER:
					return ToInteger() == other.value.i;
				default:
					return false;
			}
		case SWF_VAR_FLOAT:
			return other.ToFloat() == value.f;
		case SWF_VAR_NULL:
			// Null and undefined equal each other; on the left they match no further type.
			return other.type == SWF_VAR_UNDEF;
		case SWF_VAR_UNDEF:
			return other.type == SWF_VAR_NULL;
		case SWF_VAR_BOOL:
			return other.ToBool() == value.b;
		case SWF_VAR_INTEGER:
			return other.ToInteger() == value.i;
		case SWF_VAR_OBJECT:
			// Two objects do not get here, as StrictEquals has compared their pointers. Against
			// the types below, the object's default value stands in for it.
			switch (other.type) {
				case SWF_VAR_STRING:
					return ToString().Cmp(other.value.string->c_str()) == 0;
				case SWF_VAR_FLOAT:
					return ToFloat() == other.value.f;
				case SWF_VAR_BOOL:
					return ToBool() == other.value.b;
				case SWF_VAR_INTEGER:
					return ToInteger() == other.value.i;
				default:
					return false;
			}
		default:
			return false;
	}
}

// ---- objects behind a value

kuSWFSpriteInstance* kuSWFScriptVar::ToSprite() const {
	// Also null when the object has no sprite behind it, which TypeOf uses to tell the kinds of
	// object apart.
	return type == SWF_VAR_OBJECT ? value.object->GetSprite() : nullptr;
}

kuSWFTextInstance* kuSWFScriptVar::ToText() const {
	return type == SWF_VAR_OBJECT ? value.object->GetText() : nullptr;
}

kuSWFScriptVar kuSWFScriptVar::GetNestedVar(const char* arg1, const char* arg2, const char* arg3, const char* arg4,
                                            const char* arg5, const char* arg6) const {
	// A value that is not an object has nothing to look into and gives a default-constructed
	// value; the pointer versions below give null.
	if (type != SWF_VAR_OBJECT) {
		return kuSWFScriptVar();
	}
	return value.object->GetNestedVar(arg1, arg2, arg3, arg4, arg5, arg6);
}

kuSWFScriptObject* kuSWFScriptVar::GetNestedObj(const char* arg1, const char* arg2, const char* arg3, const char* arg4,
                                                const char* arg5, const char* arg6) const {
	return type == SWF_VAR_OBJECT ? value.object->GetNestedObj(arg1, arg2, arg3, arg4, arg5, arg6) : nullptr;
}

kuSWFSpriteInstance* kuSWFScriptVar::GetNestedSprite(const char* arg1, const char* arg2, const char* arg3,
                                                     const char* arg4, const char* arg5, const char* arg6) const {
	return type == SWF_VAR_OBJECT ? value.object->GetNestedSprite(arg1, arg2, arg3, arg4, arg5, arg6) : nullptr;
}

kuSWFTextInstance* kuSWFScriptVar::GetNestedText(const char* arg1, const char* arg2, const char* arg3, const char* arg4,
                                                 const char* arg5, const char* arg6) const {
	return type == SWF_VAR_OBJECT ? value.object->GetNestedText(arg1, arg2, arg3, arg4, arg5, arg6) : nullptr;
}

// ---- debugging

const char* kuSWFScriptVar::TypeOf() const {
	switch (type) {
		case SWF_VAR_STRINGID:
			return "stringid";
		case SWF_VAR_STRING:
			return "string";
		case SWF_VAR_FLOAT:
		case SWF_VAR_INTEGER:
			return "number";
		case SWF_VAR_NULL:
			return "null";
		case SWF_VAR_UNDEF:
			return "undefined";
		case SWF_VAR_BOOL:
			return "boolean";
		case SWF_VAR_FUNCTION:
			return "function";
		case SWF_VAR_OBJECT:
			// The sprite test comes first, so it decides the name before text is asked for.
			if (value.object->GetSprite() != nullptr) {
				return "movieclip";
			}
			if (value.object->GetText() != nullptr) {
				return "text";
			}
			return "object";
		default:
			return "";
	}
}

void kuSWFScriptVar::PrintToConsole() const {
	kuLib::Printf("Object type: %s\n", TypeOf());
	switch (type) {
		case SWF_VAR_STRINGID:
		case SWF_VAR_STRING:
			kuLib::Printf("%s\n", ToString().c_str());
			break;
		case SWF_VAR_FLOAT:
		case SWF_VAR_BOOL:
		case SWF_VAR_INTEGER:
			// Floats pass through ToInteger as well, so 2.75 prints as 2; a bool prints as 1 or 0.
			kuLib::Printf("%d\n", ToInteger());
			break;
		case SWF_VAR_OBJECT:
			value.object->PrintToConsole();
			break;
		default:
			// Null, undefined and functions end here; the type line above has already named them.
			kuLib::Printf("unknown\n");
			break;
	}
}
