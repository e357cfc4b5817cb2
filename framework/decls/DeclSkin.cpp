/*
 * Turns a skin's text into an ordered list of material pairs and answers, for a surface's
 * material, which one is drawn instead. Parse fills the pairs and the model names;
 * RemapShaderBySkin then scans the pairs from the front and takes the first match.
 */
#include "framework/decls/DeclSkin.h"

#include "kulib/Lexer.h"
#include "renderer/materials/Material.h"

const char* kuDeclSkin::DefaultDefinition() const {
	return "{\n\t\"*\"\t\"_default\"\n}";
}

bool kuDeclSkin::SetDefaultText() {
	// The lookup passes false so that merely asking does not create a material of this name.
	if (declManager->FindType(DECL_MATERIAL, GetName(), false) == nullptr) {
		return false;
	}
	char generated[2048];
	kuStr::snPrintf(generated, sizeof(generated), "skin %s // IMPLICITLY GENERATED\n{\n_default %s\n}\n", GetName(),
	                GetName());
	SetText(generated);
	return true;
}

bool kuDeclSkin::Parse(const char* text, const int textLength, bool allowBinary) {
	kuLexer src;
	src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
	src.SetFlags(DECL_LEXER_FLAGS);
	src.SkipUntilString("{");

	modelAssociations.Clear();
	kuToken token;
	kuToken token2;
	while (true) {
		if (!src.ReadToken(&token) || token.Icmp("}") == 0) {
			break;
		}
		if (!src.ReadToken(&token2)) {
			src.Warning("Unexpected end of file");
			MakeDefault();
			return false;
		}
		if (token.Icmp("model") == 0) {
			modelAssociations.Append(token2);
			continue;
		}
		skinPair_t map;
		// Null marks the wildcard, so it hides the pairs after it: with "*" a, then b c, a drawn
		// material b becomes a, not c.
		map.source = token == "*" ? nullptr : declManager->FindMaterial(token.c_str());
		map.replacement = declManager->FindMaterial(token2.c_str());
		mappings.Append(map);
	}
	return false;
}

const kuMaterial* kuDeclSkin::RemapShaderBySkin(const kuMaterial* shader) const {
	if (shader == nullptr) {
		return nullptr;
	}
	if (!shader->IsDrawn()) {
		return shader;
	}
	for (int i = 0; i < mappings.Num(); i++) {
		const skinPair_t& map = mappings[i];
		if (map.source == nullptr || map.source == shader) {
			return map.replacement;
		}
	}
	return shader;
}

const char* kuDeclSkin::GetAssociatedModel(int index) const {
	if (index >= 0 && index < modelAssociations.Num()) {
		return modelAssociations[index].c_str();
	}
	return "";
}
