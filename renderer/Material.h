#ifndef RENDERER_MATERIAL_H
#define RENDERER_MATERIAL_H

// Material declarations (type "material"). For now only what declarations of
// other types ask of a material: whether it is drawn at all, that is whether
// it has a stage (a nested braced block), an entity GUI or a GUI.

#include "framework/DeclManager.h"

class kuMaterial : public kuDecl {
public:
	size_t Size() const override { return sizeof(kuMaterial); }
	const char* DefaultDefinition() const override;
	bool Parse(const char* text, const int textLength, bool allowBinary) override;
	void FreeData() override;

	int GetNumStages() const { return numStages; }
	bool HasGui() const { return entityGui != 0 || hasGui; }
	bool IsDrawn() const { return numStages > 0 || entityGui != 0 || hasGui; }

private:
	int numStages = 0;
	int entityGui = 0;
	bool hasGui = false;
};

#endif
