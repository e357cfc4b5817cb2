// The declaration console commands and the manager's listings.

#include <cstdio>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManagerLocal.h"
#include "framework/decls/DeclPDA.h"
#include "framework/files/FileSystem.h"
#include "kulib/Str.h"

namespace {

// The words offered when completing the argument of the list commands. The array is passed on
// without a count, so the closing null has to stay last. ListType compares only "all" and "ever";
// "current" stands for what it does in every other case.
const char* listDeclStrings[] = {"current", "all", "ever", nullptr};

// A command handler receives only its arguments, so the declaration type is fixed as a template
// parameter and each type gets a handler of its own.
template <declType_t type>
void ListDecls_f(const kuCmdArgs& args) {
	declManager->ListType(args, type);
}

template <declType_t type>
void PrintDecls_f(const kuCmdArgs& args) {
	declManager->PrintType(args, type);
}

// Sums record and object sizes per registered type. A record without an object counts only its own
// size, and an object counts what its Size reports: kuDeclAF returns a plain sizeof, so the bodies
// and constraints it points to are not in the figure.
void ListDecls_All_f(const kuCmdArgs& args) {
	int64_t totalDecls = 0;
	int64_t totalStructs = 0;
	for (int i = 0; i < declManagerLocal.GetNumDeclTypes(); i++) {
		if (!declManagerLocal.IsRegistered(i)) {
			continue;
		}
		const declType_t type = (declType_t)i;
		const int num = declManagerLocal.GetNumDecls(type);
		int64_t size = 0;
		for (int j = 0; j < num; j++) {
			const kuDeclLocal* decl = declManagerLocal.RecordAt(type, j);
			size += decl->Size();
			if (decl->Object() != nullptr) {
				size += decl->Object()->Size();
			}
		}
		totalStructs += size;
		totalDecls += num;
		// The shift rounds each row down to whole kilobytes while the total adds up bytes, so rows
		// can sum to less than the total: two types of 1536 bytes print 1k each but give 3KB
		// together.
		common->Printf("%4lldk %4i %s\n", (long long)(size >> 10), num, declManagerLocal.GetDeclNameFromType(type));
	}
	int64_t totalText = 0;
	for (int i = 0; i < declManagerLocal.NumLoadedFiles(); i++) {
		totalText += declManagerLocal.LoadedFile(i)->length;
	}
	common->Printf("%lld total decls is %i decl files\n", (long long)totalDecls, declManagerLocal.NumLoadedFiles());
	common->Printf("%lldKB in text, %lldKB in structures\n", (long long)(totalText >> 10),
	               (long long)(totalStructs >> 10));
}

// Without an argument, or with one other than "all" in any letter case, force stays false.
void ReloadDecls_f(const kuCmdArgs& args) {
	const bool force = kuStr::Icmp(args.Argv(1), "all") == 0;
	if (force) {
		common->Printf("reloading all decl files:\n");
	} else {
		common->Printf("reloading changed decl files:\n");
	}
	declManager->Reload(force);
}

void TouchDecl_f(const kuCmdArgs& args) {
	// The count includes the command's own name, so exactly a type and a name must follow. A name
	// with spaces has to arrive quoted, which is how WritePrecacheCommands writes it.
	if (args.Argc() != 3) {
		common->Printf("usage: touch <type> <name>\n");
		common->Printf("valid types: ");
		for (int i = 0; i < declManagerLocal.GetNumDeclTypes(); i++) {
			if (declManagerLocal.IsRegistered(i)) {
				common->Printf("%s ", declManagerLocal.GetDeclType(i)->keyword.c_str());
			}
		}
		common->Printf("\n");
		return;
	}
	const declType_t type = declManager->GetDeclTypeFromName(args.Argv(1));
	// DECL_MAX_TYPES is the answer for a keyword that matches no type; it must not go on to
	// FindType as if it were one.
	if (type == DECL_MAX_TYPES) {
		common->Printf("unknown decl type '%s'\n", args.Argv(1));
		return;
	}
	if (declManager->FindType(type, args.Argv(2), false) == nullptr) {
		common->Printf("%s '%s' not found\n", declManager->GetDeclNameFromType(type), args.Argv(2));
	}
}

// Prints the counters as a C array, 32 rows of 8. The ratio is compressed size as a whole
// percentage of the original, rounded down: 300 of 1200 bytes gives 25. With nothing compressed
// yet it reports 100 instead of dividing by zero.
void ListHuffmanFrequencies_f(const kuCmdArgs& args) {
	// 64-bit: the counters outgrow what a percentage of them fits in 32 bits
	const int64_t ratio = totalUncompressedLength > 0 ? totalCompressedLength * 100 / totalUncompressedLength : 100;
	common->Printf("// compression ratio = %d%%\n", (int)ratio);
	common->Printf("static int huffmanFrequencies[] = {\n");
	for (int i = 0; i < 256; i += 8) {
		const int* f = &huffmanFrequencies[i];
		common->Printf("\t0x%08x, 0x%08x, 0x%08x, 0x%08x, 0x%08x, 0x%08x, 0x%08x, 0x%08x,\n", f[0], f[1], f[2], f[3],
		               f[4], f[5], f[6], f[7]);
	}
	common->Printf("}\n");
}

// The language file reads values with escapes and keys without: a value keeps every character,
// and a name that would break its key out of the quotes is left out.
class kuPDAStringWriter {
public:
	explicit kuPDAStringWriter(kuFile* f) : file(f) {}

	// False when the name cannot form a key.
	bool Begin(const char* declName, const char* kind) {
		if (strpbrk(declName, "\"\n\r") != nullptr) {
			common->Warning("'%s' cannot be written as a string key", declName);
			return false;
		}
		// The prefix opens the key's quote and leaves it open for Field to close. For a
		// declaration "x" of kind "email" it is a tab, a quote and #str_x_email_, and Field("to",
		// ...) completes the key as #str_x_email_to.
		prefix = "\t\"#str_";
		prefix += declName;
		prefix += "_";
		prefix += kind;
		prefix += "_";
		return true;
	}
	// Writes one line: the key, a tab, and the quoted value with its special characters escaped.
	// It uses the prefix of the last successful Begin, so callers must write nothing after a Begin
	// that returned false, or the lines would carry the previous declaration's key.
	void Field(const char* field, const char* value) {
		kuStr line = prefix;
		line += field;
		line += "\"\t\"";
		for (const char* p = value; *p != '\0'; p++) {
			switch (*p) {
				case '\t':
					line += "\\t";
					break;
				case '\n':
					line += "\\n";
					break;
				// A carriage return adds nothing, so a CR LF pair comes out as a single \n escape.
				case '\r':
					break;
				case '"':
					line += "\\\"";
					break;
				// Without doubling, a backslash followed by the letter n in the source text would
				// be read back as a line break.
				case '\\':
					line += "\\\\";
					break;
				default:
					line += *p;
					break;
			}
		}
		line += "\"\n";
		file->Write(line.c_str(), line.Length());
	}
	void Text(const char* text) { file->Write(text, (int)strlen(text)); }

private:
	// Borrowed: whoever opened the file closes it, after the last write.
	kuFile* file;
	kuStr prefix;
};

// Replaces the writer's prefix, so a caller in the middle of another declaration must call Begin
// again before writing more of its fields.
void WriteEmail(kuPDAStringWriter& out, const kuDeclEmail* email) {
	if (!out.Begin(email->GetName(), "email")) {
		return;
	}
	out.Text("\t//Email\n");
	out.Field("date", email->GetDate());
	out.Field("to", email->GetTo());
	out.Field("from", email->GetFrom());
	out.Field("subject", email->GetSubject());
	out.Field("text", email->GetBody());
}

// Exports the PDAs with their emails and audio records, then the emails of one particular file,
// then the videos, as language file lines. All sections share one writer, and each declaration
// sets its key prefix through Begin before its fields.
void ConvertPDAsToStrings_f(const kuCmdArgs& args) {
	const kuStr fileName = "temppdas/pdas.lang";
	kuFile* f = fileSystem->OpenFileWrite(fileName.c_str());
	if (f == nullptr) {
		common->Printf("Failed to Convert PDA data to Strings.\n");
		return;
	}
	kuPDAStringWriter out(f);
	int totalEmailCount = 0;
	int totalAudioCount = 0;
	int totalVideoCount = 0;
	const int pdaCount = declManager->GetNumDecls(DECL_PDA);
	for (int i = 0; i < pdaCount; i++) {
		// The record supplies only the name; FindType returns the declaration object that the cast
		// needs, and an entry that yields none is skipped.
		const kuDeclPDA* pda = static_cast<const kuDeclPDA*>(
		    declManager->FindType(DECL_PDA, declManagerLocal.RecordAt(DECL_PDA, i)->GetName(), false));
		if (pda == nullptr) {
			continue;
		}
		// Checked before the heading is written, so a refused PDA leaves no empty section. Its
		// emails and audio records are skipped with it.
		if (!out.Begin(pda->GetName(), "pda")) {
			continue;
		}
		out.Text(va("\n\n//////// %s PDA ////////////\n", pda->GetName()));
		// These fields have to come before the loops below, where every email and audio record
		// puts its own prefix in place of the PDA's.
		out.Field("name", pda->GetPdaName());
		out.Field("fullname", pda->GetFullName());
		out.Field("id", pda->GetID());
		out.Field("post", pda->GetPost());
		out.Field("title", pda->GetTitle());
		out.Field("security", pda->GetSecurity());
		for (int e = 0; e < pda->GetNumEmails(); e++) {
			WriteEmail(out, pda->GetEmailByIndex(e));
			totalEmailCount++;
		}
		for (int a = 0; a < pda->GetNumAudios(); a++) {
			const kuDeclAudio* audio = pda->GetAudioByIndex(a);
			if (!out.Begin(audio->GetName(), "audio")) {
				continue;
			}
			out.Text("\t//Audio\n");
			out.Field("name", audio->GetAudioName());
			out.Field("info", audio->GetInfo());
			totalAudioCount++;
		}
	}
	if (declManager->GetNumDecls(DECL_EMAIL) > 0) {
		out.Text("\n\n//////// PDA Info Emails ////////////\n");
		for (int i = 0; i < declManager->GetNumDecls(DECL_EMAIL); i++) {
			const kuDeclEmail* email = static_cast<const kuDeclEmail*>(
			    declManager->FindType(DECL_EMAIL, declManagerLocal.RecordAt(DECL_EMAIL, i)->GetName(), false));
			// Only emails declared in this one file belong to the section; the comparison ignores
			// letter case.
			if (email != nullptr && kuStr::Icmp(email->GetFileName(), "newpdas/info_emails.pda") == 0) {
				WriteEmail(out, email);
				totalEmailCount++;
			}
		}
	}
	if (declManager->GetNumDecls(DECL_VIDEO) > 0) {
		out.Text("\n\n//////// PDA Videos ////////////\n");
		for (int i = 0; i < declManager->GetNumDecls(DECL_VIDEO); i++) {
			const kuDeclVideo* video = static_cast<const kuDeclVideo*>(
			    declManager->FindType(DECL_VIDEO, declManagerLocal.RecordAt(DECL_VIDEO, i)->GetName(), false));
			if (video == nullptr || !out.Begin(video->GetName(), "video")) {
				continue;
			}
			out.Text("\t//Video\n");
			out.Field("name", video->GetVideoName());
			out.Field("info", video->GetInfo());
			totalVideoCount++;
		}
	}
	fileSystem->CloseFile(f);

	common->Printf("\nData written to %s\n", fileName.c_str());
	common->Printf("----------------------------\n");
	common->Printf("Wrote %d PDAs.\n", pdaCount);
	common->Printf("Wrote %d Emails.\n", totalEmailCount);
	common->Printf("Wrote %d Audio Records.\n", totalAudioCount);
	common->Printf("Wrote %d Video Records.\n", totalVideoCount);
	common->Printf("Please copy the results into the appropriate .lang file.\n");
}

// One row of the command table; a null completion means the command offers none for its arguments.
struct declCommand_s {
	const char* name;
	cmdFunction_t function;
	const char* description;
	argCompletion_t completion;
};

// Binds one type to its own ListDecls_f instance, with the words of listDeclStrings as completion.
#define KU_LIST_CMD(name, type, text) \
	{ name, ListDecls_f<type>, text, kuCmdSystem::ArgCompletion_String<listDeclStrings> }
// Here the type is used twice, for the handler and for completing declaration names, so the two
// cannot drift apart within a row.
#define KU_PRINT_CMD(name, type, text) \
	{ name, PrintDecls_f<type>, text, kuCmdSystem::ArgCompletion_Decl<type> }

// Both AddCommands and RemoveCommands walk this table, so a row added here is registered and
// removed without further changes.
const declCommand_s declCommands[] = {
    {"listDecls", ListDecls_All_f, "lists all decls", nullptr},
    {"reloadDecls", ReloadDecls_f, "reloads decls", nullptr},
    {"touch", TouchDecl_f, "touches a decl", nullptr},
    KU_LIST_CMD("listTables", DECL_TABLE, "lists tables"),
    KU_LIST_CMD("listMaterials", DECL_MATERIAL, "lists materials"),
    KU_LIST_CMD("listSkins", DECL_SKIN, "lists skins"),
    KU_LIST_CMD("listSoundShaders", DECL_SOUND, "lists sound shaders"),
    KU_LIST_CMD("listEntityDefs", DECL_ENTITYDEF, "lists entity defs"),
    KU_LIST_CMD("listFX", DECL_FX, "lists FX systems"),
    KU_LIST_CMD("listParticles", DECL_PARTICLE, "lists particle systems"),
    KU_LIST_CMD("listAF", DECL_AF, "lists articulated figures"),
    KU_LIST_CMD("listPDAs", DECL_PDA, "lists PDAs"),
    KU_LIST_CMD("listEmails", DECL_EMAIL, "lists Emails"),
    KU_LIST_CMD("listVideos", DECL_VIDEO, "lists Videos"),
    KU_LIST_CMD("listAudios", DECL_AUDIO, "lists Audios"),
    KU_PRINT_CMD("printTable", DECL_TABLE, "prints a table"),
    KU_PRINT_CMD("printMaterial", DECL_MATERIAL, "prints a material"),
    KU_PRINT_CMD("printSkin", DECL_SKIN, "prints a skin"),
    KU_PRINT_CMD("printSoundShader", DECL_SOUND, "prints a sound shader"),
    KU_PRINT_CMD("printEntityDef", DECL_ENTITYDEF, "prints an entity def"),
    KU_PRINT_CMD("printFX", DECL_FX, "prints an FX system"),
    KU_PRINT_CMD("printParticle", DECL_PARTICLE, "prints a particle system"),
    KU_PRINT_CMD("printAF", DECL_AF, "prints an articulated figure"),
    KU_PRINT_CMD("printPDA", DECL_PDA, "prints an PDA"),
    KU_PRINT_CMD("printEmail", DECL_EMAIL, "prints an Email"),
    KU_PRINT_CMD("printVideo", DECL_VIDEO, "prints a Video"),
    KU_PRINT_CMD("printAudio", DECL_AUDIO, "prints an Audio"),
    {"listHuffmanFrequencies", ListHuffmanFrequencies_f, "lists decl text character frequencies", nullptr},
    {"convertPDAsToStrings", ConvertPDAsToStrings_f,
     "Converts *.pda files to text which can be plugged into *.lang files.", nullptr},
};

// Whether a name replays through the command line as one plain argument.
bool IsPlainArgument(const char* name) {
	// An empty name would vanish from the line unless quoted. A single slash is allowed below, so
	// the comment openers need their own test: "textures/base" passes, "textures//base" does not.
	if (name[0] == '\0' || strstr(name, "//") != nullptr || strstr(name, "/*") != nullptr) {
		return false;
	}
	for (const char* p = name; *p; p++) {
		const char c = *p;
		// Anything outside this set, such as a space or a dot, makes the caller quote the name; it
		// does not reject it.
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '/' ||
		      c == '-')) {
			return false;
		}
	}
	return true;
}

}  // namespace

void kuDeclManagerLocal::AddCommands() {
	for (const declCommand_s& c : declCommands) {
		cmdSystem->AddCommand(c.name, c.function, CMD_SYSTEM, c.description, c.completion);
	}
}

void kuDeclManagerLocal::RemoveCommands() {
	// Tolerates a command system that is already gone, or was never there, when the manager shuts
	// down.
	if (cmdSystem == nullptr) {
		return;
	}
	for (const declCommand_s& c : declCommands) {
		cmdSystem->RemoveCommand(c.name);
	}
}

// By default lists declarations that are both parsed or defaulted and used this level. "ever"
// drops the level condition, and "all" drops both.
void kuDeclManagerLocal::ListType(const kuCmdArgs& args, declType_t type) {
	const bool all = kuStr::Icmp(args.Argv(1), "all") == 0;
	const bool ever = kuStr::Icmp(args.Argv(1), "ever") == 0;
	common->Printf("--------------------\n");
	int printed = 0;
	const int count = GetNumDecls(type);
	for (int i = 0; i < count; i++) {
		const kuDeclLocal* decl = declsByType[type][i];
		if (!all && decl->state == DS_UNPARSED) {
			continue;
		}
		if (!all && !ever && !decl->usedThisLevel) {
			continue;
		}
		// The first column is * for used this level, . for used only earlier and blank for never;
		// the second is D for a defaulted declaration.
		common->Printf("%s", decl->usedThisLevel ? "*" : (decl->usedEver ? "." : " "));
		common->Printf("%s", decl->state == DS_DEFAULTED ? "D" : " ");
		common->Printf("%4i: ", decl->index);
		printed++;
		// An unparsed declaration has no content to list, so its name comes from the record.
		if (decl->state == DS_UNPARSED || decl->declObject == nullptr) {
			common->Printf("%s\n", decl->GetName());
		} else {
			decl->declObject->List();
		}
	}
	common->Printf("--------------------\n");
	common->Printf("%i of %i %s\n", printed, count, typeTable[type]->keyword.c_str());
}

void kuDeclManagerLocal::PrintType(const kuCmdArgs& args, declType_t type) {
	if (args.Argc() < 2) {
		common->Printf("USAGE: Print<decl type> <decl name> [type specific parms]\n");
		return;
	}
	// Looked up without parsing, so that printing does not change the state reported below and
	// "Unparsed." can really appear.
	kuDeclLocal* decl = FindTypeWithoutParsing(type, args.Argv(1), false);
	if (decl == nullptr) {
		common->Printf("%s '%s' not found.\n", typeTable[type]->keyword.c_str(), args.Argv(1));
		return;
	}
	common->Printf("%s %s:\n", typeTable[type]->keyword.c_str(), decl->GetName());
	common->Printf("source: %s:%i\n", decl->GetFileName(), decl->GetLineNum());
	common->Printf("----------\n");
	if (decl->packedText != nullptr) {
		kuList<char> text;
		// One element more than the text length, for the terminating zero that the %s below relies
		// on.
		text.SetNum(decl->textLength + 1);
		decl->GetText(&text[0]);
		common->Printf("%s\n", &text[0]);
	} else {
		common->Printf("NO SOURCE\n");
	}
	common->Printf("----------\n");
	switch (decl->state) {
		case DS_UNPARSED:
			common->Printf("Unparsed.\n");
			break;
		case DS_DEFAULTED:
			common->Printf("<DEFAULTED>\n");
			break;
		case DS_PARSED:
			common->Printf("Parsed.\n");
			break;
	}
	// Tested before usedEver, so a declaration with both flags is reported as current.
	if (decl->usedThisLevel) {
		common->Printf("Currently referenced this level.\n");
	} else if (decl->usedEver) {
		common->Printf("Referenced in a previous level.\n");
	} else {
		common->Printf("Never referenced.\n");
	}
	if (decl->declObject != nullptr) {
		decl->declObject->Print();
	}
}

// Writes one touch command for each declaration used this level, in the form TouchDecl_f accepts,
// and echoes it to the console. Names that cannot survive the replay are skipped with a warning,
// and the rest still go out.
void kuDeclManagerLocal::WritePrecacheCommands(kuFile* f) {
	for (int i = 0; i < typeTable.Num(); i++) {
		if (!IsRegistered(i)) {
			continue;
		}
		for (int j = 0; j < declsByType[i].Num(); j++) {
			const kuDeclLocal* decl = declsByType[i][j];
			if (!decl->usedThisLevel) {
				continue;
			}
			const char* name = decl->GetName();
			// the file is replayed as commands: a name must stay one argument of one line
			if (strpbrk(name, "\"\n\r") != nullptr) {
				common->Warning("%s '%s' cannot be written as a touch command", typeTable[i]->keyword.c_str(), name);
				continue;
			}
			char str[1024];
			const char* format = IsPlainArgument(name) ? "touch %s %s\n" : "touch %s \"%s\"\n";
			const int len = snprintf(str, sizeof(str), format, typeTable[i]->keyword.c_str(), name);
			// snprintf returns the length the full line would have had, so 1024 or more means it
			// was cut. A cut line would lose its newline and run into the next command.
			if (len < 0 || len >= (int)sizeof(str)) {
				common->Warning("%s '%s' cannot be written as a touch command", typeTable[i]->keyword.c_str(), name);
				continue;
			}
			common->Printf("%s", str);
			f->Printf("%s", str);
		}
	}
}
