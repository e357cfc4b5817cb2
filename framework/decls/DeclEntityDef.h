#ifndef FRAMEWORK_DECLENTITYDEF_H
#define FRAMEWORK_DECLENTITYDEF_H

// An entity definition: spawn arguments as quoted key/value pairs, with the
// pairs of the definitions named by "inherit..." keys merged in once, when it
// is parsed. "classname" is always the definition's name.

#include "framework/decls/DeclManager.h"
#include "kulib/Dict.h"

class kuDeclEntityDef : public kuDecl {
public:
	kuDict dict;

	~kuDeclEntityDef() override { dict.Clear(); }
	size_t Size() const override { return sizeof(kuDeclEntityDef) + dict.Allocated(); }
	const char* DefaultDefinition() const override;
	bool Parse(const char* text, const int textLength, bool allowBinary) override;
	void FreeData() override { dict.Clear(); }
	// The pairs; the record's constant Print does not reach it.
	using kuDecl::Print;
	virtual void Print();
};

#endif
