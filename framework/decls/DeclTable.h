#ifndef FRAMEWORK_DECLTABLE_H
#define FRAMEWORK_DECLTABLE_H

// A lookup table: numbers sampled by a normalised index, wrapping or clamped,
// interpolated or snapped to the lower entry.
//   table name { [clamp] [snap] { v0, v1, ... } ... }

#include "framework/decls/DeclManager.h"
#include "kulib/containers/List.h"

class kuDeclTable : public kuDecl {
public:
	size_t Size() const override;
	const char* DefaultDefinition() const override;
	bool Parse(const char* text, const int textLength, bool allowBinary) override;
	void FreeData() override;

	// 0 to 1 spans the real values; a single value is returned for every index.
	float TableLookup(float index) const;

private:
	bool clamp = false;
	bool snap = false;
	// the values, then a copy of the first so wrapping interpolation needs no special case
	kuList<float> values;
};

#endif
