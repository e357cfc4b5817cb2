// Developer commands that prepare maps and GUIs for translation: displayable
// texts move into the English language file under new "#str_" keys and the
// sources are rewritten to name the keys; the test commands only report.

#include <cstring>
#include <map>
#include <string>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "kulib/LangDict.h"
#include "kulib/Lexer.h"
#include "kulib/MapFile.h"
#include "sys/Sys.h"

namespace {

kuCVar com_product_lang_ext("com_product_lang_ext", "1", CVAR_INTEGER | CVAR_SYSTEM | CVAR_STATIC | CVAR_ARCHIVE,
                            "Extension to use when creating language files.");

const int LEXER_FLAGS =
    LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_ALLOWMULTICHARLITERALS | LEXER_ALLOWBACKSLASHCONCAT;

// Written out in pieces so a large GUI is never held twice.
const int GUI_FLUSH_LENGTH = 200000;

// Class name (with case) to the keys whose values are localised; "all" applies to every entity.
typedef std::map<std::string, kuList<kuStr>> localizeClassKeys_t;

// The maps of the base game folder, wherever this installation keeps it.
kuStr MapFolder() {
	return fileSystem->RelativePathToOSPath("maps/game", "fs_basepath");
}

kuStr LanguageFileName() {
	return kuStr(va("strings/english%.3i.lang", com_product_lang_ext.GetInteger()));
}

void LoadLanguageFile(kuLangDict& dict) {
	const kuStr name = LanguageFileName();
	void* buffer = nullptr;
	const int len = fileSystem->ReadFile(name.c_str(), &buffer, nullptr);
	if (len > 0 && buffer != nullptr) {
		dict.Load(static_cast<const byte*>(buffer), len, name.c_str());
	}
	if (buffer != nullptr) {
		fileSystem->FreeFile(buffer);
	}
}

// Loads a configuration file into the lexer; false when it is missing or empty.
bool LoadConfig(const char* name, kuLexer& src, std::string& text) {
	void* buffer = nullptr;
	const int len = fileSystem->ReadFile(name, &buffer, nullptr);
	if (len <= 0 || buffer == nullptr) {
		if (buffer != nullptr) {
			fileSystem->FreeFile(buffer);
		}
		return false;
	}
	text.assign(static_cast<const char*>(buffer), len);
	fileSystem->FreeFile(buffer);
	return src.LoadMemory(text.data(), static_cast<int>(text.size()), name);
}

void LoadMapLocalizeData(localizeClassKeys_t& classKeys) {
	kuLexer src(LEXER_FLAGS);
	std::string text;
	if (!LoadConfig("map_localize.cfg", src, text)) {
		return;
	}
	kuToken token;
	while (src.ReadToken(&token)) {
		const std::string className = token.c_str();
		src.ExpectTokenString("{");
		kuList<kuStr> keys;
		while (src.ReadToken(&token)) {
			if (token.Cmp("}") == 0) {
				break;
			}
			keys.Append(token);
		}
		classKeys[className] = keys;
	}
}

void LoadGuiParmExcludeList(kuList<kuStr>& excludes) {
	kuLexer src(LEXER_FLAGS);
	std::string text;
	if (!LoadConfig("guiparm_exclude.cfg", src, text)) {
		return;
	}
	kuToken token;
	while (src.ReadToken(&token)) {
		excludes.Append(token);
	}
}

bool TestGuiParm(const char* value, const kuList<kuStr>& excludes) {
	if (strstr(value, "#str_") != nullptr || kuStr::IsNumeric(value) || strstr(value, "::") != nullptr ||
	    strchr(value, '/') != nullptr) {
		return false;
	}
	for (const kuStr& e : excludes) {
		if (e.Cmp(value) == 0) {
			return false;
		}
	}
	return true;
}

bool TestMapVal(const char* value) {
	return strstr(value, "#str_") == nullptr;
}

// Sub-folders first, then the folder's own matches, each as "folder/name".
void GetFileList(const char* folder, const char* extension, kuList<kuStr>& list) {
	kuList<kuStr> dirs;
	Sys_ListFiles(folder, "/", dirs);
	for (const kuStr& d : dirs) {
		if (d.Cmp(".") != 0 && d.Cmp("..") != 0) {
			GetFileList(va("%s/%s", folder, d.c_str()), extension, list);
		}
	}
	kuList<kuStr> files;
	Sys_ListFiles(folder, extension, files);
	for (const kuStr& f : files) {
		list.Append(kuStr(va("%s/%s", folder, f.c_str())));
	}
}

// A field quoted so that commas, quotes and line ends in a value keep the columns apart.
kuStr CsvField(const char* text) {
	kuStr out = "\"";
	for (const char* p = text; *p; p++) {
		if (*p == '"') {
			out += '"';
		}
		out += *p;
	}
	out += '"';
	return out;
}

void WriteCsvLine(kuFile* f, const char* value, const char* key, const char* mapName) {
	if (f != nullptr) {
		const kuStr line = CsvField(value) + "," + CsvField(key) + "," + CsvField(mapName) + "\r\n";
		f->Write(line.c_str(), line.Length());
	}
}

// Calls visit(key, value) for each class-listed and "all"-listed key of the entity that is to be
// localised. With strictLocation (the test report) the "info_location" rule starts at "location"
// whether or not the entity has a value for it.
template <typename Visit>
void VisitClassKeys(const kuMapEntity* ent, const localizeClassKeys_t& classKeys, bool strictLocation, Visit visit) {
	const char* className = ent->epairs.GetString("classname");
	auto listed = classKeys.find(className);
	if (listed != classKeys.end()) {
		const bool isLocation = kuStr::Cmp(className, "info_location") == 0;
		bool locationSeen = false;
		for (const kuStr& key : listed->second) {
			if (isLocation && locationSeen && key.Cmp("location") != 0) {
				continue;
			}
			const char* value = ent->epairs.GetString(key.c_str());
			if (isLocation && key.Cmp("location") == 0 && (strictLocation || value[0] != '\0')) {
				locationSeen = true;
			}
			if (value[0] != '\0' && TestMapVal(value)) {
				visit(key.c_str(), value);
			}
		}
	}
	auto all = classKeys.find("all");
	if (all != classKeys.end()) {
		for (const kuStr& key : all->second) {
			const char* value = ent->epairs.GetString(key.c_str());
			if (value[0] != '\0' && TestMapVal(value)) {
				visit(key.c_str(), value);
			}
		}
	}
}

int LocalizeMap(const char* mapName, kuLangDict& langDict, const localizeClassKeys_t& classKeys,
                const kuList<kuStr>& excludes, bool writeMaps) {
	common->Printf("Localizing Map '%s'\n", mapName);
	kuMapFile map;
	if (!map.Parse(mapName)) {
		common->Printf("Count: %d\n", 0);
		return 0;
	}
	int count = 0;
	for (kuMapEntity* ent : map.entities) {
		VisitClassKeys(ent, classKeys, false, [&](const char* key, const char* value) {
			const kuStr text = value;  // the set below replaces the value the pointer names
			ent->epairs.Set(key, langDict.AddString(text.c_str()));
			count++;
		});
		for (const kuKeyValue* kv = ent->epairs.MatchPrefix("gui_parm"); kv != nullptr;
		     kv = ent->epairs.MatchPrefix("gui_parm", kv)) {
			if (TestGuiParm(kv->GetValue().c_str(), excludes)) {
				const kuStr key = kv->GetKey();
				const kuStr text = kv->GetValue();
				ent->epairs.Set(key.c_str(), langDict.AddString(text.c_str()));
				kv = ent->epairs.FindKey(key.c_str());
				count++;
			}
		}
	}
	if (count > 0 && writeMaps) {
		// The map file is the ".map" the parser read, whatever extension the name was given with;
		// the backup swaps that extension for ".bak_loc". Both go under the save path, as every write does.
		kuStr mapFile = mapName;
		mapFile.SetFileExtension("map");
		kuStr backup = mapFile;
		backup.StripFileExtension();
		backup += ".bak_loc";
		void* original = nullptr;
		const int length = fileSystem->ReadFile(mapFile.c_str(), &original);
		if (length >= 0 && original != nullptr) {
			fileSystem->WriteFile(backup.c_str(), original, length, "fs_savepath");
		}
		fileSystem->FreeFile(original);
		map.Write(mapName, ".map");
	}
	common->Printf("Count: %d\n", count);
	return count;
}

bool IsLocalizedGuiToken(const kuToken& token) {
	if (token.Icmp("text") == 0 || token.Icmp("choices") == 0) {
		return true;
	}
	return token.Length() > 6 && kuStr::Icmp(token.c_str() + token.Length() - 6, "::text") == 0;
}

// Appends a quoted value with its tabs and line ends escaped so it stays on its line.
void AppendQuotedValue(kuStr& out, const char* value) {
	out += '"';
	for (const char* p = value; *p; p++) {
		if (*p == '\t') {
			out += "\\t";
		} else if (*p == '\n' || *p == '\r') {
			out += "\\n";
		} else {
			out += *p;
		}
	}
	out += '"';
}

void LocalizeGui(const char* fileName, kuLangDict& langDict) {
	kuLexer src(LEXER_FLAGS);
	std::string text;
	if (!LoadConfig(fileName, src, text)) {
		return;
	}
	kuFile* out = fileSystem->OpenFileWrite(fileName, "fs_savepath");
	if (out == nullptr) {
		common->Warning("Cannot write %s; not localized", fileName);
		return;
	}
	common->Printf("Processing %s\n", fileName);
	common->UpdateScreen(false, true);

	kuStr outText;
	kuStr ws;
	kuToken token;
	auto appendNext = [&](kuToken& next) {
		if (!src.ReadToken(&next)) {
			return false;
		}
		src.GetLastWhiteSpace(ws);
		outText += ws;
		return true;
	};
	while (src.ReadToken(&token)) {
		src.GetLastWhiteSpace(ws);
		outText += ws;
		if (token.type == TOKEN_STRING) {
			outText += va("\"%s\"", token.c_str());
		} else {
			outText += token;
		}
		if (outText.Length() > GUI_FLUSH_LENGTH) {
			out->Write(outText.c_str(), outText.Length());
			outText = "";
		}
		if (IsLocalizedGuiToken(token)) {
			kuToken value;
			if (!appendNext(value)) {
				break;
			}
			AppendQuotedValue(outText, langDict.AddString(value.c_str()));
		} else if (token.Icmp("comment") == 0) {
			kuToken value;
			if (!appendNext(value)) {
				break;
			}
			AppendQuotedValue(outText, value.c_str());
		}
	}
	out->Write(outText.c_str(), outText.Length());
	fileSystem->CloseFile(out);
}

// Every map of the map folder, as operating-system paths.
void ListMaps(kuList<kuStr>& osPaths) {
	GetFileList(MapFolder().c_str(), ".map", osPaths);
}

// The test reports: each map of the map folder is announced, parsed by its relative name and its
// entities handed to visit(entity, relative name); maps that do not parse are passed over.
template <typename Visit>
void TestEachMap(Visit visit) {
	kuList<kuStr> maps;
	ListMaps(maps);
	for (const kuStr& path : maps) {
		common->Printf("Testing Map '%s'\n", path.c_str());
		const kuStr relative = fileSystem->OSPathToRelativePath(path.c_str());
		kuMapFile map;
		if (!map.Parse(relative.c_str())) {
			continue;
		}
		for (const kuMapEntity* ent : map.entities) {
			visit(ent, relative.c_str());
		}
	}
}

void CloseReport(kuFile* f) {
	if (f != nullptr) {
		fileSystem->CloseFile(f);
	}
}

void LocalizeMaps_f(const kuCmdArgs& args) {
	if (args.Argc() < 2) {
		common->Printf("Usage: localizeMaps <count | dictupdate | all> <map>\n");
		return;
	}
	bool writeMaps;
	bool saveDict;
	const char* mode = args.Argv(1);
	if (kuStr::Icmp(mode, "count") == 0) {
		writeMaps = false;
		saveDict = false;
	} else if (kuStr::Icmp(mode, "dictupdate") == 0) {
		writeMaps = false;
		saveDict = true;
	} else if (kuStr::Icmp(mode, "all") == 0) {
		writeMaps = true;
		saveDict = true;
	} else {
		common->Printf("Invalid Command\n");
		common->Printf("Usage: localizeMaps <count | dictupdate | all>\n");
		return;
	}
	kuLangDict langDict;
	LoadLanguageFile(langDict);
	common->SetRefreshOnPrint(true);
	localizeClassKeys_t classKeys;
	LoadMapLocalizeData(classKeys);
	kuList<kuStr> excludes;
	LoadGuiParmExcludeList(excludes);
	int count = 0;
	if (args.Argc() == 3) {
		count = LocalizeMap(args.Argv(2), langDict, classKeys, excludes, writeMaps);
	} else {
		kuList<kuStr> maps;
		ListMaps(maps);
		for (const kuStr& path : maps) {
			const kuStr relative = fileSystem->OSPathToRelativePath(path.c_str());
			count += LocalizeMap(relative.c_str(), langDict, classKeys, excludes, writeMaps);
		}
	}
	common->Printf("Localize String Count: %d\n", count);
	common->SetRefreshOnPrint(false);
	if (saveDict) {
		langDict.Save(LanguageFileName().c_str());
	}
}

void LocalizeGuis_f(const kuCmdArgs& args) {
	if (args.Argc() != 2) {
		common->Printf("Usage: localizeGuis <all | gui>\n");
		return;
	}
	kuLangDict langDict;
	LoadLanguageFile(langDict);
	if (kuStr::Icmp(args.Argv(1), "all") == 0) {
		const kuStr expansion = cvarSystem->GetCVarString("game_expansion");
		const char* gamedir = expansion.Length() > 0 ? expansion.c_str() : nullptr;
		kuFileList* guis = fileSystem->ListFilesTree("guis", ".gui", true, gamedir);
		for (const kuStr& name : guis->GetList()) {
			LocalizeGui(name.c_str(), langDict);
		}
		fileSystem->FreeFileList(guis);
		kuFileList* pdas = fileSystem->ListFilesTree("guis", ".pd", true, gamedir ? gamedir : "v3er");
		for (const kuStr& name : pdas->GetList()) {
			LocalizeGui(name.c_str(), langDict);
		}
		fileSystem->FreeFileList(pdas);
	} else {
		LocalizeGui(args.Argv(1), langDict);
	}
	langDict.Save(LanguageFileName().c_str());
}

void LocalizeGuiParmsTest_f(const kuCmdArgs& args) {
	common->SetRefreshOnPrint(true);
	kuFile* localizeFile = fileSystem->OpenFileWrite("gui_parm_localize.csv", "fs_savepath");
	kuFile* noLocalizeFile = fileSystem->OpenFileWrite("gui_parm_nolocalize.csv", "fs_savepath");
	kuList<kuStr> excludes;
	LoadGuiParmExcludeList(excludes);
	TestEachMap([&](const kuMapEntity* ent, const char* mapName) {
		for (const kuKeyValue* kv = ent->epairs.MatchPrefix("gui_parm"); kv != nullptr;
		     kv = ent->epairs.MatchPrefix("gui_parm", kv)) {
			const char* value = kv->GetValue().c_str();
			WriteCsvLine(TestGuiParm(value, excludes) ? localizeFile : noLocalizeFile, value, kv->GetKey().c_str(),
			             mapName);
		}
	});
	CloseReport(localizeFile);
	CloseReport(noLocalizeFile);
	common->SetRefreshOnPrint(false);
}

void LocalizeMapsTest_f(const kuCmdArgs& args) {
	localizeClassKeys_t classKeys;
	LoadMapLocalizeData(classKeys);
	common->SetRefreshOnPrint(true);
	kuFile* report = fileSystem->OpenFileWrite("map_localize.csv", "fs_savepath");
	TestEachMap([&](const kuMapEntity* ent, const char* mapName) {
		VisitClassKeys(ent, classKeys, true,
		               [&](const char* key, const char* value) { WriteCsvLine(report, value, key, mapName); });
	});
	CloseReport(report);
	common->SetRefreshOnPrint(false);
}

kuCommandLink localizeMapsLink("localizeMaps", LocalizeMaps_f, "localize maps");
kuCommandLink localizeGuisLink("localizeGuis", LocalizeGuis_f, "localize guis");
kuCommandLink localizeGuiParmsTestLink("localizeGuiParmsTest", LocalizeGuiParmsTest_f,
                                       "Create test files that show gui parms localized and ignored.");
kuCommandLink localizeMapsTestLink("localizeMapsTest", LocalizeMapsTest_f,
                                   "Create test files that shows which strings will be localized.");

}  // namespace
