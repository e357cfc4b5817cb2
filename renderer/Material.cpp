/*
 * Registers the material declaration type and scans a declaration just far enough to count its
 * stages and note a GUI surface. Parse adds to the counts it finds, so FreeData has to zero them
 * before an object is parsed again.
 */
#include "renderer/Material.h"

#include "kulib/Lexer.h"

static kuDeclTypeLink materialType("material", DECL_MATERIAL, kuDeclAllocator<kuMaterial>);

const char* kuMaterial::DefaultDefinition() const {
	return "{\n\t{\n\t\tblend\tblend\n\t\tmap\t_default\n\t}\n}";
}

void kuMaterial::FreeData() {
	numStages = 0;
	entityGui = 0;
	hasGui = false;
}

bool kuMaterial::Parse(const char* text, const int textLength, bool allowBinary) {
	kuLexer src;
	src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
	src.SetFlags(DECL_LEXER_FLAGS);
	src.SkipUntilString("{");
	kuToken token;
	while (src.ReadToken(&token) && token != "}") {
		if (token == "{") {
			numStages++;
			src.SkipBracedSection(false);
		} else if (token.Icmp("guisurf") == 0) {
			if (src.ReadToken(&token)) {
				if (token.Icmp("entity") == 0 || token.Icmp("entity2") == 0 || token.Icmp("entity3") == 0) {
					// The bare word has six letters and gives 1; "entity2" gives '2' - '0' = 2.
					entityGui = token.Length() == 6 ? 1 : token[6] - '0';
				} else {
					hasGui = true;
				}
			}
		}
	}
	return true;
}
