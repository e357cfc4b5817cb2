#ifndef FRAMEWORK_DECLSKIN_H
#define FRAMEWORK_DECLSKIN_H

// A skin replaces the materials of a model's surfaces: pairs of source and
// replacement material (the source "*" matches every drawn material), tried in
// text order, and the names of the models it is meant for.
//   skin name { [model name] source replacement ... }

#include "framework/decls/DeclManager.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

struct skinPair_t {
	const kuMaterial* source;  // null: every material
	const kuMaterial* replacement;
};

class kuDeclSkin : public kuDecl {
public:
	kuDeclSkin() {
		mappings.SetGranularity(16);
		modelAssociations.SetGranularity(16);
	}
	size_t Size() const override { return sizeof(kuDeclSkin); }
	// A skin named after a material that no skin file defines maps "_default" to that material.
	bool SetDefaultText() override;
	const char* DefaultDefinition() const override;
	bool Parse(const char* text, const int textLength, bool allowBinary) override;
	void FreeData() override { mappings.Clear(); }

	// Materials that are not drawn, and those no pair names, come back unchanged.
	const kuMaterial* RemapShaderBySkin(const kuMaterial* shader) const;
	int GetNumModelAssociations() const { return modelAssociations.Num(); }
	// "" for an index outside the list.
	const char* GetAssociatedModel(int index) const;

private:
	kuList<skinPair_t> mappings;
	kuList<kuStr> modelAssociations;
};

#endif
