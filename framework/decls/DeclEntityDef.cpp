/*
 * Turns a definition's text into key/value pairs, then folds in the pairs of the definitions it
 * inherits from and hands the result to the game to cache its media. Bad syntax falls back to the
 * default definition through MakeDefault, while an unknown parent costs a warning and not the
 * parse.
 */
#include "framework/decls/DeclEntityDef.h"

#include "game/Game.h"
#include "kulib/Lexer.h"
#include "kulib/containers/List.h"

const char* kuDeclEntityDef::DefaultDefinition() const {
	return "{\n\t\"DEFAULTED\"\t\"1\"\n}";
}

bool kuDeclEntityDef::Parse(const char* text, const int textLength, bool allowBinary) {
	kuLexer src;
	src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
	src.SetFlags(DECL_LEXER_FLAGS);
	src.SkipUntilString("{");

	kuToken token;
	kuToken token2;
	while (true) {
		if (!src.ReadToken(&token) || token.Icmp("}") == 0) {
			break;
		}
		if (token.type != TOKEN_STRING) {
			src.Warning("Expected quoted string, but found '%s'", token.c_str());
			MakeDefault();
			return false;
		}
		if (!src.ReadToken(&token2)) {
			src.Warning("Unexpected end of file");
			MakeDefault();
			return false;
		}
		if (dict.FindKey(token.c_str()) != nullptr) {
			src.Warning("'%s' already defined", token.c_str());
		}
		dict.Set(token.c_str(), token2.c_str());
	}

	// Set before the merge, so the parents' own classname pairs do not take the place of this
	// name.
	dict.Set("classname", GetName());

	// inherited definitions parse first; a definition being parsed counts as parsed, so loops end
	kuList<const kuDeclEntityDef*> defList;
	while (const kuKeyValue* kv = dict.MatchPrefix("inherit", nullptr)) {
		const kuDeclEntityDef* copy =
		    static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, kv->GetValue().c_str(), false));
		if (copy == nullptr) {
			src.Warning("Unknown entityDef '%s' inherited by '%s'", kv->GetValue().c_str(), GetName());
		} else {
			defList.Append(copy);
		}
		// Copied, because Delete removes the pair that owns this string. The deletion also lets
		// the search, restarted from null on each pass, reach the next inherit key and finally
		// end.
		const kuStr key = kv->GetKey();
		dict.Delete(key.c_str());
	}
	for (int i = 0; i < defList.Num(); i++) {
		dict.SetDefaults(&defList[i]->dict);
	}

	if (game != nullptr) {
		game->CacheDictionaryMedia(&dict);
	}
	return true;
}

void kuDeclEntityDef::Print() {
	dict.Print();
}
