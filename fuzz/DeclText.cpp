// Arbitrary bytes as one declaration file. The file is split, then every
// declaration it yields is parsed, listed, printed and purged; each must end
// parsed or defaulted, and a text must decompress to exactly the bytes it was
// cut from.

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	if (fileSystem->WriteFile("fuzzdecls/in.def", data, (int)size, "fs_basepath") != (int)size) {
		abort();
	}
	const std::string file((const char*)data, size);
	declManager->Init();
	try {
		declManager->RegisterDeclFolder("fuzzdecls", ".def", DECL_ENTITYDEF);
		for (int type = 0; type < declManager->GetNumDeclTypes(); type++) {
			if (type == DECL_MODELDEF || type == DECL_MODELEXPORT || type >= DECL_MAX_TYPES) {
				continue;
			}
			const declType_t t = (declType_t)type;
			for (int i = 0; i < declManager->GetNumDecls(t); i++) {
				const kuDecl* decl = declManager->DeclByIndex(t, i, false);
				const std::string name = decl->GetName();
				std::string text(decl->GetTextLength() + 1, '\0');
				decl->GetText(&text[0]);
				text.resize(decl->GetTextLength());
				if (!decl->IsImplicit()) {
					KuFuzzCheck(file.find(text) != std::string::npos);
				}
				const kuDecl* found = declManager->FindType(t, name.c_str(), false);
				KuFuzzCheck(found == decl);
				KuFuzzCheck(found->GetState() == DS_PARSED || found->GetState() == DS_DEFAULTED);
				found->List();
				cmdSystem->ExecuteCommandText(
				    ("printEntityDef \"" + name + "\"").c_str());  // names with quotes print nothing
			}
		}
		cmdSystem->ExecuteCommandText("listDecls");
		declManager->BeginLevelLoad();
		declManager->Reload(true);
	} catch (const kuException&) {
	}
	declManager->Shutdown();
	return 0;
}
