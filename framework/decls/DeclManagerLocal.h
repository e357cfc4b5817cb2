#ifndef FRAMEWORK_DECLMANAGERLOCAL_H
#define FRAMEWORK_DECLMANAGERLOCAL_H

// The declaration manager's own records, files and text coder; private to
// framework/ (and its tests).

#include <cstdint>

#include "framework/decls/DeclManager.h"
#include "kulib/Str.h"
#include "kulib/Thread.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/containers/List.h"

class kuDeclFile;

// ---- text coder (static Huffman code over a fixed byte distribution)

void SetupHuffman();
void ShutdownHuffman();
// Output must hold textLength * ((maxHuffmanBits + 7) / 8) bytes; returns the bytes written.
int HuffmanCompressText(const char* text, int textLength, uint8_t* compressed, int maxCompressedSize);
// Writes textLength characters and a terminator; returns the compressed bytes read. Bits past
// compressedSize read as zero, so a short input gives a wrong text, never a read outside it.
int HuffmanDecompressText(char* text, int textLength, const uint8_t* compressed, int compressedSize);
// Longest code in bits (22 with the program's table).
int HuffmanMaxBits();
// Byte counters over every compression since start-up.
extern int64_t totalUncompressedLength;
extern int64_t totalCompressedLength;
extern const int huffmanFrequencies[256];

// ---- records

class kuDeclLocal : public kuDeclBase {
	friend class kuDeclFile;
	friend class kuDeclManagerLocal;

public:
	kuDeclLocal();
	~kuDeclLocal() override;

	const char* GetName() const override { return name.c_str(); }
	declType_t GetType() const override { return type; }
	kuDeclState GetState() const override { return state; }
	bool IsImplicit() const override;
	bool IsValid() const override { return state != DS_UNPARSED; }
	void Invalidate() override { state = DS_UNPARSED; }
	void Reload() override;
	void EnsureNotPurged() override;
	int Index() const override { return index; }
	int GetLineNum() const override { return firstLine; }
	const char* GetFileName() const override;
	void GetText(char* text) const override;
	int GetTextLength() const override { return textLength; }
	void SetText(const char* text) override;
	bool ReplaceSourceFileText() override;
	bool SourceFileChanged() const override;
	void MakeDefault() override;
	bool EverReferenced() const override { return usedEver; }

	bool SetDefaultText() override { return false; }
	const char* DefaultDefinition() const override { return "{ }"; }
	bool Parse(const char* text, const int textLength, bool allowBinary) override;
	void FreeData() override {}
	size_t Size() const override;
	void List() const override;
	void Print() const override {}

	void SetTextLocal(const char* text, int length);
	void AllocateSelf();
	void ParseLocal();
	void Purge();
	void FreeText();
	kuDecl* Object() const { return declObject; }
	bool UsedThisLevel() const { return usedThisLevel; }
	kuDeclFile* Owner() const { return ownerFile; }
	uint32_t TextChecksum() const { return textChecksum; }

private:
	kuDecl* declObject;
	kuStr name;
	uint8_t* packedText;
	int textLength;
	int packedLength;
	kuDeclFile* ownerFile;
	int fileOffset;
	int fileSpan;
	int firstLine;
	uint32_t textChecksum;
	declType_t type;
	kuDeclState state;
	int index;
	bool usedEver;
	bool usedThisLevel;
	bool definedInLastLoad;
	kuDeclLocal* nextInOwnerFile;
};

// ---- source files

class kuDeclFile {
public:
	kuDeclFile();
	kuDeclFile(const char* path, declType_t fallbackType);

	void Reload(bool force);
	// The file's text checksum; 0 when it could not be parsed.
	uint32_t LoadAndParse();

	kuStr path;
	declType_t fallbackType;
	int64_t timestamp;
	uint32_t textChecksum;
	int length;
	int lineCount;
	kuDeclLocal* firstDecl;
};

// ---- the manager

struct kuDeclTypeEntry {
	kuStr keyword;
	declType_t type;
	kuDeclAllocatorFunc allocator;
};

struct kuDeclFolderEntry {
	kuStr folder;
	kuStr extension;
	declType_t fallbackType;
};

// What the manager held at one moment, for a fixture that keeps it from one case to the next (a test, a fuzz
// target's inputs), where starting it again would read every folder again. Taken by Mark, given back by RewindTo;
// good until the manager's Shutdown.
struct kuDeclMark {
	// A record of then: its place, text, state and flags.
	struct record_t {
		kuDeclLocal* decl = nullptr;
		kuDeclFile* ownerFile = nullptr;
		kuList<uint8_t> packedText;
		bool hasText = false;
		int textLength = 0;
		int fileOffset = 0;
		int fileSpan = 0;
		int firstLine = 0;
		uint32_t textChecksum = 0;
		kuDeclState state = DS_UNPARSED;
		bool usedEver = false;
		bool usedThisLevel = false;
		bool definedInLastLoad = false;
		kuDeclLocal* nextInOwnerFile = nullptr;
	};
	// A file of then, as its last split left it.
	struct file_t {
		int64_t timestamp = 0;
		uint32_t textChecksum = 0;
		int length = 0;
		int lineCount = 0;
		kuDeclLocal* firstDecl = nullptr;
	};
	int records[DECL_MAX_TYPES] = {};
	int folders = 0;
	kuList<record_t> kept;
	kuList<file_t> files;
	kuDeclLocal* implicitFirst = nullptr;
};

class kuDeclManagerLocal : public kuDeclManager {
	friend class kuDeclLocal;

public:
	kuDeclManagerLocal();
	~kuDeclManagerLocal() override;

	void Init() override;
	void Init2() override;
	void Shutdown() override;
	void Reload(bool force) override;
	void BeginLevelLoad() override;
	void EndLevelLoad() override {}
	void RegisterDeclType(const char* typeName, declType_t type, kuDeclAllocatorFunc allocator) override;
	void RegisterDeclFolder(const char* folder, const char* extension, declType_t defaultType) override;
	int GetChecksum() const override;
	int GetNumDeclTypes() const override { return typeTable.Num(); }
	const char* GetDeclNameFromType(declType_t type) const override;
	declType_t GetDeclTypeFromName(const char* typeName) const override;
	const kuDecl* FindType(declType_t type, const char* name, bool makeDefault = true) override;
	const kuDecl* FindTypeOrRequest(declType_t type, const char* name, bool makeDefault,
	                                declRequest_t* request) override;
	void ParseRequested() override;
	const kuDecl* FindDeclWithoutParsing(declType_t type, const char* name, bool makeDefault = true) override;
	void ReloadFile(const char* filename, bool force) override;
	int GetNumDecls(declType_t type) override;
	const kuDecl* DeclByIndex(declType_t type, int index, bool forceParse = true) override;
	void ListType(const kuCmdArgs& args, declType_t type) override;
	void PrintType(const kuCmdArgs& args, declType_t type) override;
	kuDecl* CreateNewDecl(declType_t type, const char* name, const char* fileName) override;
	bool RenameDecl(declType_t type, const char* oldName, const char* newName) override;
	void MediaPrint(const char* fmt, ...) override KU_PRINTF(2, 3);
	void WritePrecacheCommands(kuFile* f) override;
	const kuMaterial* FindMaterial(const char* name, bool makeDefault = true) override;
	const kuDeclSkin* FindSkin(const char* name, bool makeDefault = true) override;
	const kuSoundShader* FindSound(const char* name, bool makeDefault = true) override;
	const kuMaterial* MaterialByIndex(int index, bool forceParse = true) override;
	const kuDeclSkin* SkinByIndex(int index, bool forceParse = true) override;
	const kuSoundShader* SoundByIndex(int index, bool forceParse = true) override;
	void Touch(const kuDecl* decl) override;

	kuDeclLocal* FindTypeWithoutParsing(declType_t type, const char* name, bool makeDefault = true);
	// FindTypeWithoutParsing of the name, "_emptyName" standing for none (name is set to it); under the lock.
	kuDeclLocal* FindRecord(declType_t type, const char*& name, bool makeDefault);
	const kuDeclTypeEntry* GetDeclType(int type) const { return typeTable[type]; }
	int NumLoadedFiles() const { return loadedFileList.Num(); }
	const kuDeclFile* LoadedFile(int i) const { return loadedFileList[i]; }
	kuDeclLocal* RecordAt(declType_t type, int index) { return declsByType[type][index]; }
	bool IsRegistered(int type) const override {
		return type >= 0 && type < typeTable.Num() && type < DECL_MAX_TYPES && typeTable[type] != nullptr;
	}

	// Notes every record, file and folder the manager holds now. Main thread.
	void Mark(kuDeclMark& mark);
	// Back to the mark: the records, files and folders made since are destroyed (nothing may hold their objects
	// any more), and the records of then get their owner, text, state and flags back; those whose text, owner or
	// state changed are parsed again as they were then. Renames and new types are not undone. Main thread.
	void RewindTo(const kuDeclMark& mark);

	// Lower case, '/' for '\\', cut at the first '.' and to maxLength - 1; a canonical name is its own.
	static void MakeNameCanonical(const char* name, char* result, int maxLength);

	kuDeclFile implicitFile;  // owner of every record no file defines

private:
	void RegisterEngineTypes();
	void AddCommands();
	void RemoveCommands();
	// Appends to its type's list and name index, both or neither.
	void AddRecord(kuDeclLocal* decl, int hash);

	kuSysMutex declLock;
	kuList<kuDeclLocal*> requested;  // by FindTypeOrRequest, under declLock, for ParseRequested
	kuList<kuDeclTypeEntry*> typeTable;
	kuList<kuDeclFolderEntry*> folderTable;
	kuList<kuDeclFile*> loadedFileList;
	kuHashIndex nameHashes[DECL_MAX_TYPES];
	kuList<kuDeclLocal*> declsByType[DECL_MAX_TYPES];
	int printIndent;
};

extern kuDeclManagerLocal declManagerLocal;

#endif
