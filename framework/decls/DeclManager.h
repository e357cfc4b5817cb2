#ifndef FRAMEWORK_DECLMANAGER_H
#define FRAMEWORK_DECLMANAGER_H

// Declarations: named text definitions of resources (tables, materials, skins,
// sound shaders, entity definitions, ...). The manager splits the files of the
// registered folders into records at registration, keeps each text compressed,
// and parses a declaration on its first look-up into the object of its type.
// Objects live until Shutdown, so pointers handed out stay valid for the run;
// at each level start every declaration goes back to the unparsed state.
// Main thread only, except that FindType of an already parsed declaration may
// come from any thread.

#include <cstdint>

#include "kulib/CmdArgs.h"
#include "kulib/File.h"
#include "kulib/Lib.h"

class kuMaterial;
class kuSoundShader;
class kuDeclSkin;

typedef enum {
	DECL_TABLE = 0,
	DECL_MATERIAL,
	DECL_SKIN,
	DECL_SOUND,
	DECL_ENTITYDEF,
	DECL_MODELDEF,
	DECL_FX,
	DECL_PARTICLE,
	DECL_AF,
	DECL_PDA,
	DECL_VIDEO,
	DECL_AUDIO,
	DECL_EMAIL,
	DECL_MODELEXPORT,
	DECL_MAPDEF,
	DECL_MAX_TYPES = 32  // also the answer for an unknown type
} declType_t;

typedef enum {
	DS_UNPARSED,   // text known, object empty or stale
	DS_DEFAULTED,  // object holds its type's default definition
	DS_PARSED
} kuDeclState;

// Lexer flags of declaration text: errors as warnings, no string concatenation
// or escapes, path names, multi-character literals, backslash concatenation.
const int DECL_LEXER_FLAGS = 6300;

// The manager's record of one declaration.
class kuDeclBase {
public:
	virtual ~kuDeclBase() {}
	virtual const char* GetName() const = 0;
	virtual declType_t GetType() const = 0;
	virtual kuDeclState GetState() const = 0;
	virtual bool IsImplicit() const = 0;
	virtual bool IsValid() const = 0;
	virtual void Invalidate() = 0;
	virtual void Reload() = 0;
	virtual void EnsureNotPurged() = 0;
	virtual int Index() const = 0;
	virtual int GetLineNum() const = 0;
	virtual const char* GetFileName() const = 0;
	// text must hold GetTextLength() + 1 bytes.
	virtual void GetText(char* text) const = 0;
	virtual int GetTextLength() const = 0;
	virtual void SetText(const char* text) = 0;
	virtual bool ReplaceSourceFileText() = 0;
	virtual bool SourceFileChanged() const = 0;
	virtual void MakeDefault() = 0;
	virtual bool EverReferenced() const = 0;
	virtual bool SetDefaultText() = 0;
	virtual const char* DefaultDefinition() const = 0;
	virtual bool Parse(const char* text, const int textLength, bool allowBinary) = 0;
	virtual void FreeData() = 0;
	virtual size_t Size() const = 0;
	virtual void List() const = 0;
	virtual void Print() const = 0;
};

// Base of every declaration type's object. The defaults forward to the record:
// no default text, "{ }" as default, a parse that skips the body, no data.
class kuDecl {
public:
	kuDecl() { baseRecord = nullptr; }
	virtual ~kuDecl() {}

	// True when it gave the record a text (asked when the record has none).
	virtual bool SetDefaultText() { return baseRecord->SetDefaultText(); }
	virtual const char* DefaultDefinition() const { return baseRecord->DefaultDefinition(); }
	// allowBinary: the record's own text (a type may use a binary cache), not a default.
	virtual bool Parse(const char* text, const int textLength, bool allowBinary) {
		return baseRecord->Parse(text, textLength, allowBinary);
	}
	virtual void FreeData() { baseRecord->FreeData(); }
	virtual size_t Size() const { return baseRecord->Size(); }
	virtual void List() const { baseRecord->List(); }
	virtual void Print() const { baseRecord->Print(); }

	const char* GetName() const { return baseRecord->GetName(); }
	declType_t GetType() const { return baseRecord->GetType(); }
	kuDeclState GetState() const { return baseRecord->GetState(); }
	bool IsImplicit() const { return baseRecord->IsImplicit(); }
	bool IsValid() const { return baseRecord->IsValid(); }
	void Invalidate() { baseRecord->Invalidate(); }
	void Reload() { baseRecord->Reload(); }
	void EnsureNotPurged() { baseRecord->EnsureNotPurged(); }
	int Index() const { return baseRecord->Index(); }
	int GetLineNum() const { return baseRecord->GetLineNum(); }
	const char* GetFileName() const { return baseRecord->GetFileName(); }
	void GetText(char* text) const { baseRecord->GetText(text); }
	int GetTextLength() const { return baseRecord->GetTextLength(); }
	void SetText(const char* text) { baseRecord->SetText(text); }
	bool ReplaceSourceFileText() { return baseRecord->ReplaceSourceFileText(); }
	bool SourceFileChanged() const { return baseRecord->SourceFileChanged(); }
	void MakeDefault() { baseRecord->MakeDefault(); }
	bool EverReferenced() const { return baseRecord->EverReferenced(); }

public:
	kuDeclBase* baseRecord;  // set by the manager right after the allocator made the object
};

// Allocators only construct; the manager links the object to its record.
template <class type>
inline kuDecl* kuDeclAllocator() {
	return new type;
}
typedef kuDecl* (*kuDeclAllocatorFunc)();

// What FindTypeOrRequest did with a declaration it could not parse on its thread.
enum declRequest_t {
	DECL_REQUEST_NONE,     // the answer is FindType's
	DECL_REQUEST_NEW,      // held back and asked of the main thread by this call
	DECL_REQUEST_PENDING,  // held back, asked before and not parsed yet
};

class kuDeclManager {
public:
	virtual ~kuDeclManager() {}

	// Registers the engine's types (and those of kuDeclTypeLink), the materials folder and the commands.
	virtual void Init() = 0;
	// The skins and sound folders.
	virtual void Init2() = 0;
	virtual void Shutdown() = 0;
	// All files, or those whose time stamp changed.
	virtual void Reload(bool force) = 0;
	// Every declaration back to its default data and unparsed.
	virtual void BeginLevelLoad() = 0;
	virtual void EndLevelLoad() = 0;

	// A taken number warns and changes nothing.
	virtual void RegisterDeclType(const char* typeName, declType_t type, kuDeclAllocatorFunc allocator) = 0;
	// Loads and splits every file of the folder with the extension at once.
	virtual void RegisterDeclFolder(const char* folder, const char* extension, declType_t defaultType) = 0;

	// Over the texts of file-defined declarations, the PDA family aside.
	virtual int GetChecksum() const = 0;
	virtual int GetNumDeclTypes() const = 0;
	// A type number that has a registered type.
	virtual bool IsRegistered(int type) const = 0;
	virtual const char* GetDeclNameFromType(declType_t type) const = 0;
	// DECL_MAX_TYPES when no type has the keyword.
	virtual declType_t GetDeclTypeFromName(const char* typeName) const = 0;

	// Finds (or creates) the declaration, parses it on first use and marks it used. Under the
	// manager's lock; a parse from a thread other than the main thread is an error.
	virtual const kuDecl* FindType(declType_t type, const char* name, bool makeDefault = true) = 0;
	// FindType for a caller on any thread. Off the main thread a declaration that would have to be parsed is not:
	// it is kept for ParseRequested and the answer is its object as it stands (its default data since the level
	// started) with makeDefault, else null; request, when given, says whether that happened.
	virtual const kuDecl* FindTypeOrRequest(declType_t type, const char* name, bool makeDefault,
	                                        declRequest_t* request) = 0;
	// Parses what FindTypeOrRequest kept; the main thread, while no other thread looks declarations up.
	virtual void ParseRequested() = 0;
	// Neither parses nor creates the object: null for a record never used.
	virtual const kuDecl* FindDeclWithoutParsing(declType_t type, const char* name, bool makeDefault = true) = 0;
	virtual void ReloadFile(const char* filename, bool force) = 0;

	virtual int GetNumDecls(declType_t type) = 0;
	virtual const kuDecl* DeclByIndex(declType_t type, int index, bool forceParse = true) = 0;

	virtual void ListType(const kuCmdArgs& args, declType_t type) = 0;
	virtual void PrintType(const kuCmdArgs& args, declType_t type) = 0;

	// A declaration with its type's default text in the (possibly new, unread) file.
	virtual kuDecl* CreateNewDecl(declType_t type, const char* name, const char* fileName) = 0;
	// False when no record has the current name; the new name is not checked.
	virtual bool RenameDecl(declType_t type, const char* oldName, const char* newName) = 0;

	// Indented debug print, shown with decl_show.
	virtual void MediaPrint(const char* fmt, ...) KU_PRINTF(2, 3) = 0;
	// One "touch" line per declaration used since the level started.
	virtual void WritePrecacheCommands(kuFile* f) = 0;

	virtual const kuMaterial* FindMaterial(const char* name, bool makeDefault = true) = 0;
	virtual const kuDeclSkin* FindSkin(const char* name, bool makeDefault = true) = 0;
	virtual const kuSoundShader* FindSound(const char* name, bool makeDefault = true) = 0;
	virtual const kuMaterial* MaterialByIndex(int index, bool forceParse = true) = 0;
	virtual const kuDeclSkin* SkinByIndex(int index, bool forceParse = true) = 0;
	virtual const kuSoundShader* SoundByIndex(int index, bool forceParse = true) = 0;

	// Parses an unparsed declaration through FindType.
	virtual void Touch(const kuDecl* decl) = 0;
};

extern kuDeclManager* declManager;

// A declaration type of another subsystem, registered by the manager's Init
// after its own types: a static object in the subsystem's source file.
//   static kuDeclTypeLink materialType("material", DECL_MATERIAL, kuDeclAllocator<kuMaterial>);
class kuDeclTypeLink {
public:
	kuDeclTypeLink(const char* typeName, declType_t type, kuDeclAllocatorFunc allocator);

	const char* typeName;
	declType_t type;
	kuDeclAllocatorFunc allocator;
	kuDeclTypeLink* next;

	// Head of the chain, in reverse order of construction.
	static kuDeclTypeLink* first;
};

#endif
