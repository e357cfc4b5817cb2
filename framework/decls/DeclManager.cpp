// The declaration manager: registry of types and folders, the records of each
// type with their name index, look-ups that parse on first use, level purges
// and reloads.

#include "framework/decls/DeclManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/Common.h"
#include "framework/decls/DeclAF.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclFX.h"
#include "framework/decls/DeclManagerLocal.h"
#include "framework/decls/DeclPDA.h"
#include "framework/decls/DeclParticle.h"
#include "framework/decls/DeclSkin.h"
#include "framework/decls/DeclTable.h"
#include "framework/files/FileSystem.h"
#include "kulib/CVar.h"
#include "kulib/CmdSystem.h"
#include "kulib/hashing/MD5.h"
#include "renderer/materials/Material.h"
#include "sound/SoundShader.h"

// MediaPrint is silent at 0; the line for each reference in FindTypeWithoutParsing needs 2.
kuCVar decl_show("decl_show", "0", CVAR_SYSTEM, "set to 1 to print parses, 2 to also print references", 0, 2,
                 kuCmdSystem::ArgCompletion_Integer<0, 2>);

kuDeclManagerLocal declManagerLocal;
kuDeclManager* declManager = &declManagerLocal;

// A constant initial value, in place before any constructor runs, so links built during static
// start-up in other source files find a valid list whatever their order.
kuDeclTypeLink* kuDeclTypeLink::first = nullptr;

kuDeclTypeLink::kuDeclTypeLink(const char* typeName, declType_t type, kuDeclAllocatorFunc allocator)
    : typeName(typeName), type(type), allocator(allocator) {
	// Pushed at the front, so the link built last is the first one met when the list is walked.
	next = first;
	first = this;
}

kuDeclManagerLocal::kuDeclManagerLocal() {
	for (int i = 0; i < DECL_MAX_TYPES; i++) {
		nameHashes[i].Init(1024, 1024);
		declsByType[i].SetGranularity(16);
	}
	printIndent = 0;
}

kuDeclManagerLocal::~kuDeclManagerLocal() {}

// Cut at the first '.', not the last: a record stores its canonical name and is looked up again by it
// (save games, precache files, listings), so the canonical form of a canonical name must be itself.
// Cutting at the last '.' made "a.b.c" the record "a.b", which a look-up of "a.b" never found.
void kuDeclManagerLocal::MakeNameCanonical(const char* name, char* result, int maxLength) {
	int i = 0;
	// Stops one short of maxLength to leave room for the NUL; longer names are cut.
	// "Textures\Base.tga" becomes "textures/base" and "a.b.c" becomes "a".
	for (; i < maxLength - 1 && name[i] != '\0' && name[i] != '.'; i++) {
		char c = name[i];
		if (c == '\\') {
			c = '/';
		} else if (c >= 'A' && c <= 'Z') {
			c = (char)(c + ('a' - 'A'));
		}
		result[i] = c;
	}
	// A name that starts with a dot comes out empty, which callers have to allow for.
	result[i] = '\0';
}

/*
===============================================================================
    Start-up and shut-down
===============================================================================
*/

void kuDeclManagerLocal::RegisterEngineTypes() {
	struct engineType_s {
		const char* keyword;
		declType_t type;
		kuDeclAllocatorFunc allocator;  // null: supplied by the subsystem of its class
	};
	static const engineType_s engineTypes[] = {
	    {"table", DECL_TABLE, kuDeclAllocator<kuDeclTable>},
	    {"material", DECL_MATERIAL, nullptr},
	    {"skin", DECL_SKIN, kuDeclAllocator<kuDeclSkin>},
	    {"sound", DECL_SOUND, nullptr},
	    {"entityDef", DECL_ENTITYDEF, kuDeclAllocator<kuDeclEntityDef>},
	    {"mapDef", DECL_MAPDEF, kuDeclAllocator<kuDeclEntityDef>},
	    {"fx", DECL_FX, kuDeclAllocator<kuDeclFX>},
	    {"particle", DECL_PARTICLE, kuDeclAllocator<kuDeclParticle>},
	    {"articulatedFigure", DECL_AF, kuDeclAllocator<kuDeclAF>},
	    {"pda", DECL_PDA, kuDeclAllocator<kuDeclPDA>},
	    {"email", DECL_EMAIL, kuDeclAllocator<kuDeclEmail>},
	    {"video", DECL_VIDEO, kuDeclAllocator<kuDeclVideo>},
	    {"audio", DECL_AUDIO, kuDeclAllocator<kuDeclAudio>},
	};
	for (const engineType_s& t : engineTypes) {
		kuDeclAllocatorFunc allocator = t.allocator;
		// Not entered when the table already names an allocator; otherwise it stops at the first
		// link of the right type.
		for (kuDeclTypeLink* link = kuDeclTypeLink::first; allocator == nullptr && link != nullptr; link = link->next) {
			if (link->type == t.type) {
				allocator = link->allocator;
			}
		}
		// A type whose subsystem brought no allocator stays unregistered, which is why Init and
		// Init2 ask IsRegistered before adding the folders of materials and sounds.
		if (allocator != nullptr) {
			RegisterDeclType(t.keyword, t.type, allocator);
		}
	}
	// every other type brought by its own subsystem
	for (kuDeclTypeLink* link = kuDeclTypeLink::first; link != nullptr; link = link->next) {
		// Skips the links already used for the table above, which would otherwise bring an
		// "already exists" warning.
		if (!IsRegistered(link->type)) {
			RegisterDeclType(link->typeName, link->type, link->allocator);
		}
	}
}

void kuDeclManagerLocal::Init() {
	common->Printf("----- Initializing Decls -----\n");
	// Must come before any folder is registered: loading a file compresses each text, which needs
	// the code tree.
	SetupHuffman();
	// The types also come before the folders, because the loader recognises a definition by its
	// registered keyword.
	RegisterEngineTypes();
	if (IsRegistered(DECL_MATERIAL)) {
		RegisterDeclFolder("materials", ".mtr", DECL_MATERIAL);
	}
	AddCommands();
	common->Printf("------------------------------\n");
}

void kuDeclManagerLocal::Init2() {
	// Needs no check, as the engine table supplies the skin allocator itself. These folders can be
	// loaded only after Init has set up the code and the types.
	RegisterDeclFolder("skins", ".skin", DECL_SKIN);
	if (IsRegistered(DECL_SOUND)) {
		RegisterDeclFolder("sound", ".sndshd", DECL_SOUND);
	}
}

void kuDeclManagerLocal::Shutdown() {
	RemoveCommands();
	// Dropped before the records, as it holds plain pointers to them.
	requested.Clear();
	for (int i = 0; i < DECL_MAX_TYPES; i++) {
		for (int j = 0; j < declsByType[i].Num(); j++) {
			kuDeclLocal* decl = declsByType[i][j];
			if (decl->declObject != nullptr) {
				// The object goes before its record, which does not delete it. FreeData runs while
				// the object is still whole.
				decl->declObject->FreeData();
				delete decl->declObject;
			}
			delete decl;
		}
		declsByType[i].Clear();
		nameHashes[i].Free();
	}
	for (int i = 0; i < loadedFileList.Num(); i++) {
		delete loadedFileList[i];
	}
	loadedFileList.Clear();
	// A member rather than an entry of loadedFileList, so it is reset and not deleted.
	implicitFile.firstDecl = nullptr;
	for (int i = 0; i < typeTable.Num(); i++) {
		delete typeTable[i];
	}
	typeTable.Clear();
	for (int i = 0; i < folderTable.Num(); i++) {
		delete folderTable[i];
	}
	folderTable.Clear();
	ShutdownHuffman();
}

/*
===============================================================================
    Registration
===============================================================================
*/

void kuDeclManagerLocal::RegisterDeclType(const char* typeName, declType_t type, kuDeclAllocatorFunc allocator) {
	// The first registration of a type stands; a later one is warned about and ignored.
	if (type < typeTable.Num() && typeTable[type] != nullptr) {
		common->Warning("kuDeclManager::RegisterDeclType: type '%s' already exists", typeName);
		return;
	}
	if (kuNever(type < 0)) {
		return;
	}
	kuDeclTypeEntry* entry = new kuDeclTypeEntry;
	entry->keyword = typeName;
	entry->type = type;
	entry->allocator = allocator;
	// The table is indexed by the type's number and padded with nulls. Registering type 5 in an
	// empty table makes six slots, with 0 to 4 null, so readers must check a slot before using it.
	while (typeTable.Num() <= type) {
		typeTable.Append(nullptr);
	}
	typeTable[type] = entry;
}

// Loads every file of the folder with this extension. Calling it again for the same pair reuses
// the folder entry and the known file objects, but reads each file again whatever its timestamp.
void kuDeclManagerLocal::RegisterDeclFolder(const char* folder, const char* extension, declType_t defaultType) {
	kuDeclFolderEntry* folderEntry = nullptr;
	for (int i = 0; i < folderTable.Num(); i++) {
		if (folderTable[i]->folder.Icmp(folder) == 0 && folderTable[i]->extension.Icmp(extension) == 0) {
			folderEntry = folderTable[i];
			break;
		}
	}
	if (folderEntry == nullptr) {
		folderEntry = new kuDeclFolderEntry;
		folderEntry->folder = folder;
		folderEntry->extension = extension;
		folderEntry->fallbackType = defaultType;
		folderTable.Append(folderEntry);
	}

	kuFileList* fileList = fileSystem->ListFiles(folder, extension, true);
	for (int i = 0; fileList != nullptr && i < fileList->GetNumFiles(); i++) {
		kuStr fileName = folder;
		fileName += "/";
		fileName += fileList->GetFile(i);
		// One object per path, compared without case: two would each claim the same definitions
		// and warn about duplicates.
		kuDeclFile* df = nullptr;
		for (int j = 0; j < loadedFileList.Num(); j++) {
			if (loadedFileList[j]->path.Icmp(fileName.c_str()) == 0) {
				df = loadedFileList[j];
				break;
			}
		}
		if (df == nullptr) {
			// The folder's type becomes the fallback for definitions in this file that are written
			// without a type keyword.
			df = new kuDeclFile(fileName.c_str(), defaultType);
			loadedFileList.Append(df);
		}
		df->LoadAndParse();
	}
	fileSystem->FreeFileList(fileList);
}

// Condenses the text checksums of the file-defined records into one number. The order of the
// records counts as well as their texts, and the four skipped types can differ without changing
// it.
int kuDeclManagerLocal::GetChecksum() const {
	kuList<uint8_t> bytes;
	int ordinal = 0;
	for (int i = 0; i < DECL_MAX_TYPES; i++) {
		if (i == DECL_PDA || i == DECL_VIDEO || i == DECL_AUDIO || i == DECL_EMAIL) {
			continue;
		}
		for (int j = 0; j < declsByType[i].Num(); j++) {
			const kuDeclLocal* decl = declsByType[i][j];
			// Implicit records arise from whatever names happened to be looked up, so they would
			// make the result depend on use and not on the files.
			if (decl->ownerFile == &implicitFile) {
				continue;
			}
			// The ordinal advances only for records that are counted, so skipped ones leave no gap
			// in the numbering.
			const uint32_t pair[2] = {(uint32_t)ordinal++, decl->textChecksum};
			for (uint32_t v : pair) {
				for (int b = 0; b < 4; b++) {
					// Lowest byte first, by shifting, so the result does not depend on the
					// machine's byte order: 0x01020304 is added as 04 03 02 01.
					bytes.Append((uint8_t)(v >> (8 * b)));
				}
			}
		}
	}
	// With no records there is no element 0 whose address could be taken.
	return (int)MD5_BlockChecksum(bytes.Num() ? &bytes[0] : nullptr, bytes.Num());
}

const char* kuDeclManagerLocal::GetDeclNameFromType(declType_t type) const {
	if (!IsRegistered(type)) {
		common->FatalError("kuDeclManager::GetDeclNameFromType: bad type: %i", type);
	}
	return typeTable[type]->keyword.c_str();
}

declType_t kuDeclManagerLocal::GetDeclTypeFromName(const char* typeName) const {
	for (int i = 0; i < typeTable.Num(); i++) {
		if (typeTable[i] != nullptr && typeTable[i]->keyword.Icmp(typeName) == 0) {
			return typeTable[i]->type;
		}
	}
	// Stands for "unknown keyword"; callers must test for it before using the result as a type.
	return DECL_MAX_TYPES;
}

/*
===============================================================================
    Look-ups
===============================================================================
*/

kuDeclLocal* kuDeclManagerLocal::FindTypeWithoutParsing(declType_t type, const char* name, bool makeDefault) {
	// The per-type arrays are indexed with this number, so it is checked first.
	if (!IsRegistered(type)) {
		common->FatalError("kuDeclManager::FindTypeWithoutParsing: bad type: %i", type);
	}
	char canonicalName[1024];
	MakeNameCanonical(name, canonicalName, sizeof(canonicalName));
	if (canonicalName[0] == '\0') {
		// a name that is only an extension (".") is the empty name, as FindType names it
		kuStr::Copynz(canonicalName, "_emptyname", sizeof(canonicalName));
	}

	// Hashed in canonical form, as AddRecord's callers do, so different spellings of a name reach
	// the same chain.
	const int hash = kuStr::IHash(canonicalName);
	if (decl_show.GetInteger() > 1) {
		MediaPrint("referencing %s %s\n", typeTable[type]->keyword.c_str(), name);
	}
	for (int i = nameHashes[type].First(hash); i >= 0; i = nameHashes[type].Next(i)) {
		// The chain may also hold other names with the same hash, so the name itself decides.
		if (declsByType[type][i]->name.Icmp(canonicalName) == 0) {
			return declsByType[type][i];
		}
	}
	// Without makeDefault a look-up leaves no trace; with it, each unknown name adds a record that
	// stays.
	if (!makeDefault) {
		return nullptr;
	}

	// The record starts with no object and no text. The object comes with AllocateSelf, and a
	// later file load may adopt the record and supply the text. Ownership passes to the list only
	// once AddRecord has returned.
	std::unique_ptr<kuDeclLocal> decl(new kuDeclLocal);
	decl->name = canonicalName;
	decl->ownerFile = &implicitFile;
	decl->type = type;
	AddRecord(decl.get(), hash);
	return decl.release();
}

void kuDeclManagerLocal::AddRecord(kuDeclLocal* decl, int hash) {
	const declType_t type = decl->type;
	const int index = declsByType[type].Num();
	// the index grows first, so that a failed allocation leaves the list and its index agreeing
	kuHashIndex& names = nameHashes[type];
	if (!names.IsAllocated()) {
		names.Allocate(names.GetHashSize(), index + 1 > 1024 ? index + 1 : 1024);
	} else if (index >= names.GetIndexSize()) {
		// index is the slot about to be used, so the size must reach index + 1: record 1024 needs
		// 1025 slots.
		names.ResizeIndex(index + 1);
	}
	declsByType[type].Append(decl);
	// The position is kept in the record and must match the list; RewindTo compares it to tell old
	// records from new.
	decl->index = index;
	names.Add(hash, index);
}

kuDeclLocal* kuDeclManagerLocal::FindRecord(declType_t type, const char*& name, bool makeDefault) {
	if (name == nullptr || name[0] == '\0') {
		// Replaced through the reference, so the caller's own messages show this name too. Its
		// canonical form is "_emptyname", the same record a bare extension leads to.
		name = "_emptyName";
	}
	return FindTypeWithoutParsing(type, name, makeDefault);
}

// The common look-up: finds or creates the record, parses it on first use and marks it used. It
// returns null only for an unknown name when makeDefault is false.
const kuDecl* kuDeclManagerLocal::FindType(declType_t type, const char* name, bool makeDefault) {
	// Held during the parse, and a parse may look up further declarations through this same
	// method, so the lock must allow its owning thread to enter again.
	kuScopedCriticalSection lock(declLock);
	kuDeclLocal* decl = FindRecord(type, name, makeDefault);
	if (decl == nullptr) {
		return nullptr;
	}
	decl->AllocateSelf();
	if (decl->state == DS_UNPARSED) {
		// Parsing belongs to the main thread once that is set up. Other threads can look up parsed
		// records here and must use FindTypeOrRequest for the rest.
		if (kuLib::mainThreadInitialized && !kuLib::IsMainThread()) {
			kuLib::Error("Attempted to load %s decl '%s' from game thread!", GetDeclNameFromType(type), name);
		}
		decl->ParseLocal();
	}
	decl->usedThisLevel = true;
	decl->usedEver = true;
	return decl->declObject;
}

// Look-up for threads that may not parse. A parsed record is returned at once; an unparsed one is
// queued for ParseRequested, and request says whether this call queued it or an earlier one did.
// DECL_REQUEST_NONE covers both a finished record and an unknown name.
const kuDecl* kuDeclManagerLocal::FindTypeOrRequest(declType_t type, const char* name, bool makeDefault,
                                                    declRequest_t* request) {
	if (request != nullptr) {
		*request = DECL_REQUEST_NONE;
	}
	// The main thread, or any thread before set-up is complete, may parse directly and needs no
	// queue.
	if (!kuLib::mainThreadInitialized || kuLib::IsMainThread()) {
		return FindType(type, name, makeDefault);
	}
	kuScopedCriticalSection lock(declLock);
	kuDeclLocal* decl = FindRecord(type, name, makeDefault);
	if (decl == nullptr) {
		return nullptr;
	}
	if (decl->state != DS_UNPARSED) {
		// A defaulted record counts as finished here too; only DS_UNPARSED has to wait.
		decl->AllocateSelf();
		decl->usedThisLevel = true;
		decl->usedEver = true;
		return decl->declObject;
	}
	bool asked = false;
	// Each record is queued once, however many callers ask before the main thread gets to it.
	for (int i = 0; i < requested.Num() && !asked; i++) {
		asked = requested[i] == decl;
	}
	if (!asked) {
		requested.Append(decl);
	}
	if (request != nullptr) {
		*request = asked ? DECL_REQUEST_PENDING : DECL_REQUEST_NEW;
	}
	// the object, when there is one, holds valid data until the main thread parses it between ticks
	return makeDefault ? decl->declObject : nullptr;
}

// Parses what other threads asked for through FindTypeOrRequest.
void kuDeclManagerLocal::ParseRequested() {
	if (kuLib::mainThreadInitialized && !kuLib::IsMainThread()) {
		common->Warning("kuDeclManager::ParseRequested: not on the main thread");
		return;
	}
	kuList<kuDeclLocal*> records;
	{
		kuScopedCriticalSection lock(declLock);
		// The list is copied and emptied under the lock, which is then released so that other
		// threads can ask between parses. What they add meanwhile lands in the emptied list and
		// waits for the next call.
		records = requested;
		requested.Clear();
	}
	for (int i = 0; i < records.Num(); i++) {
		// Going by name through FindType also covers a record parsed since it was queued: it is
		// found and marked used, not parsed twice.
		FindType(records[i]->type, records[i]->name.c_str(), true);
	}
}

const kuDecl* kuDeclManagerLocal::FindDeclWithoutParsing(declType_t type, const char* name, bool makeDefault) {
	kuDeclLocal* decl = FindTypeWithoutParsing(type, name, makeDefault);
	// May be null even when makeDefault is true, since a record that was just made, or only split
	// from its file, has no object yet.
	return decl != nullptr ? decl->declObject : nullptr;
}

// The count includes implicit records and those not parsed yet, and is the upper bound for
// DeclByIndex.
int kuDeclManagerLocal::GetNumDecls(declType_t type) {
	if (!IsRegistered(type)) {
		common->FatalError("kuDeclManager::GetNumDecls: bad type: %i", type);
	}
	return declsByType[type].Num();
}

const kuDecl* kuDeclManagerLocal::DeclByIndex(declType_t type, int index, bool forceParse) {
	if (!IsRegistered(type)) {
		common->FatalError("kuDeclManager::DeclByIndex: bad type: %i", type);
	}
	if (index < 0 || index >= declsByType[type].Num()) {
		common->Error("kuDeclManager::DeclByIndex: out of range");
	}
	kuDeclLocal* decl = declsByType[type][index];
	// The object is made even without forceParse, so a listing can ask it for its name; its
	// contents may not be parsed yet. Unlike FindType, this does not mark the record as used.
	decl->AllocateSelf();
	if (forceParse && decl->state == DS_UNPARSED) {
		decl->ParseLocal();
	}
	return decl->declObject;
}

const kuMaterial* kuDeclManagerLocal::FindMaterial(const char* name, bool makeDefault) {
	// The cast relies on the type having been registered with an allocator that makes this class;
	// the same holds for the five methods below.
	return static_cast<const kuMaterial*>(FindType(DECL_MATERIAL, name, makeDefault));
}
const kuDeclSkin* kuDeclManagerLocal::FindSkin(const char* name, bool makeDefault) {
	return static_cast<const kuDeclSkin*>(FindType(DECL_SKIN, name, makeDefault));
}
const kuSoundShader* kuDeclManagerLocal::FindSound(const char* name, bool makeDefault) {
	return static_cast<const kuSoundShader*>(FindType(DECL_SOUND, name, makeDefault));
}
const kuMaterial* kuDeclManagerLocal::MaterialByIndex(int index, bool forceParse) {
	return static_cast<const kuMaterial*>(DeclByIndex(DECL_MATERIAL, index, forceParse));
}
const kuDeclSkin* kuDeclManagerLocal::SkinByIndex(int index, bool forceParse) {
	return static_cast<const kuDeclSkin*>(DeclByIndex(DECL_SKIN, index, forceParse));
}
const kuSoundShader* kuDeclManagerLocal::SoundByIndex(int index, bool forceParse) {
	return static_cast<const kuSoundShader*>(DeclByIndex(DECL_SOUND, index, forceParse));
}

void kuDeclManagerLocal::Touch(const kuDecl* decl) {
	// A parsed or defaulted declaration is left as it is; only an unparsed one goes through the
	// full look-up.
	if (decl != nullptr && decl->GetState() == DS_UNPARSED) {
		FindType(decl->GetType(), decl->GetName(), true);
	}
}

/*
===============================================================================
    New declarations and renames
===============================================================================
*/

kuDecl* kuDeclManagerLocal::CreateNewDecl(declType_t type, const char* name, const char* _fileName) {
	if (!IsRegistered(type)) {
		common->FatalError("kuDeclManager::CreateNewDecl: bad type: %i", type);
	}
	char canonicalName[1024];
	MakeNameCanonical(name, canonicalName, sizeof(canonicalName));
	kuStr fileName = _fileName;
	fileName.BackSlashesToSlashes();

	// An existing declaration is returned unchanged and the file name is then ignored, so the
	// caller may get one that lives in another file.
	if (kuDeclLocal* existing = FindTypeWithoutParsing(type, canonicalName, false)) {
		existing->AllocateSelf();
		return existing->declObject;
	}

	kuDeclFile* sourceFile = nullptr;
	for (int i = 0; i < loadedFileList.Num(); i++) {
		if (loadedFileList[i]->path.Icmp(fileName.c_str()) == 0) {
			sourceFile = loadedFileList[i];
			break;
		}
	}
	if (sourceFile == nullptr) {
		// Made in memory only, with length 0. Nothing is written to disk until the declaration's
		// source text is replaced.
		sourceFile = new kuDeclFile(fileName.c_str(), type);
		loadedFileList.Append(sourceFile);
	}

	kuDeclLocal* decl = new kuDeclLocal;
	decl->name = canonicalName;
	decl->type = type;
	decl->AllocateSelf();

	// The text takes the form the file loader expects, keyword, name and braces, so that once
	// saved it can be read back: for type "fx" and name "a" it starts "fx a {".
	kuStr text = typeTable[type]->keyword;
	text += " ";
	text += canonicalName;
	text += " ";
	text += decl->declObject->DefaultDefinition();
	decl->SetTextLocal(text.c_str(), text.Length());

	decl->ownerFile = sourceFile;
	// An empty span at the end of the file: saving the record then inserts its text there and
	// replaces nothing.
	decl->fileOffset = sourceFile->length;
	decl->fileSpan = 0;
	decl->firstLine = sourceFile->lineCount;
	// Needs the type, the text and the owner file, which gives the parser its file name for
	// messages.
	decl->ParseLocal();

	decl->nextInOwnerFile = sourceFile->firstDecl;
	sourceFile->firstDecl = decl;
	// Entered under the canonical name, the form in which later look-ups hash it.
	AddRecord(decl, kuStr::IHash(canonicalName));
	return decl->declObject;
}

// Gives a record a new name in place. Its position and object stay the same, so pointers and
// indices held elsewhere remain good; only the name index has to follow.
bool kuDeclManagerLocal::RenameDecl(declType_t type, const char* oldName, const char* newName) {
	if (!IsRegistered(type)) {
		return false;
	}
	char canonicalOld[1024];
	char canonicalNew[1024];
	MakeNameCanonical(oldName, canonicalOld, sizeof(canonicalOld));
	MakeNameCanonical(newName, canonicalNew, sizeof(canonicalNew));
	const int oldHash = kuStr::IHash(canonicalOld);
	for (int i = nameHashes[type].First(oldHash); i >= 0; i = nameHashes[type].Next(i)) {
		kuDeclLocal* decl = declsByType[type][i];
		if (decl->name.Icmp(canonicalOld) == 0) {
			decl->name = canonicalNew;
			// Must use the hash of the old name, as that is the chain the entry sits in. The chain
			// is changed under the loop, which is why the method returns straight after.
			nameHashes[type].Remove(oldHash, i);
			nameHashes[type].Add(kuStr::IHash(canonicalNew), i);
			return true;
		}
	}
	return false;
}

/*
===============================================================================
    Level loads and reloads
===============================================================================
*/

void kuDeclManagerLocal::BeginLevelLoad() {
	{
		// what the last level asked for late is the new level's to ask again
		kuScopedCriticalSection lock(declLock);
		requested.Clear();
	}
	for (int i = 0; i < DECL_MAX_TYPES; i++) {
		// Num() is read again on each pass: defaulting an object parses its default text, which
		// can look up new names and so lengthen a list.
		for (int j = 0; j < declsByType[i].Num(); j++) {
			declsByType[i][j]->Purge();
		}
	}
}

void kuDeclManagerLocal::Reload(bool force) {
	// Without force, files whose timestamp is unchanged are passed over.
	for (int i = 0; i < loadedFileList.Num(); i++) {
		loadedFileList[i]->Reload(force);
	}
}

void kuDeclManagerLocal::ReloadFile(const char* filename, bool force) {
	for (int i = 0; i < loadedFileList.Num(); i++) {
		if (loadedFileList[i]->path.Icmp(filename) == 0) {
			loadedFileList[i]->Reload(force);
		}
	}
}

// Takes a snapshot that RewindTo can return to: the fields and compressed text of each record, the
// state of each file, and the lengths of the lists. Objects are not copied, since they can be made
// again from their texts.
void kuDeclManagerLocal::Mark(kuDeclMark& mark) {
	mark.kept.Clear();
	mark.files.Clear();
	int total = 0;
	for (int i = 0; i < DECL_MAX_TYPES; i++) {
		total += declsByType[i].Num();
	}
	// one block for them all: the list would otherwise grow by its granularity, moving every record noted so far
	mark.kept.Resize(total);
	for (int i = 0; i < DECL_MAX_TYPES; i++) {
		// Lists grow at the end, so this count is the border between records of now and those made
		// later.
		mark.records[i] = declsByType[i].Num();
		for (kuDeclLocal* decl : declsByType[i]) {
			kuDeclMark::record_t& r = mark.kept.Alloc();
			r.decl = decl;
			r.ownerFile = decl->ownerFile;
			// Kept apart from the length, because a record can have a text that is empty, and
			// ParseLocal treats that differently from having none.
			r.hasText = decl->packedText != nullptr;
			r.packedText.SetNum(r.hasText ? decl->packedLength : 0);
			// An empty list has no element 0 to copy to.
			if (r.packedText.Num() > 0) {
				memcpy(&r.packedText[0], decl->packedText, r.packedText.Num());
			}
			r.textLength = decl->textLength;
			r.fileOffset = decl->fileOffset;
			r.fileSpan = decl->fileSpan;
			r.firstLine = decl->firstLine;
			r.textChecksum = decl->textChecksum;
			r.state = decl->state;
			r.usedEver = decl->usedEver;
			r.usedThisLevel = decl->usedThisLevel;
			r.definedInLastLoad = decl->definedInLastLoad;
			r.nextInOwnerFile = decl->nextInOwnerFile;
		}
	}
	// Stored in list order without the path; RewindTo matches them to the files by position.
	for (const kuDeclFile* file : loadedFileList) {
		kuDeclMark::file_t& f = mark.files.Alloc();
		f.timestamp = file->timestamp;
		f.textChecksum = file->textChecksum;
		f.length = file->length;
		f.lineCount = file->lineCount;
		f.firstDecl = file->firstDecl;
	}
	mark.folders = folderTable.Num();
	mark.implicitFirst = implicitFile.firstDecl;
}

// Brings records, files and folders back to a mark and deletes what came after. The steps build on
// each other: old records are detached from newer files, queued requests are filtered, newer
// things are deleted, and only then are objects parsed again.
void kuDeclManagerLocal::RewindTo(const kuDeclMark& mark) {
	// the records of then first, while the files made since, which may have taken some of them, still exist
	kuList<const kuDeclMark::record_t*> reparse;
	for (const kuDeclMark::record_t& r : mark.kept) {
		kuDeclLocal* decl = r.decl;
		// Text is compared by checksum and length, so records that did not change keep their block
		// and their parsed object.
		const bool textChanged = decl->ownerFile != r.ownerFile || decl->textChecksum != r.textChecksum ||
		                         decl->textLength != r.textLength || (decl->packedText != nullptr) != r.hasText;
		if (textChanged) {
			decl->FreeText();
			if (r.hasText) {
				// At least one byte, as in SetTextLocal, so an empty text still has a non-null
				// pointer.
				const int size = r.packedText.Num() > 0 ? r.packedText.Num() : 1;
				decl->packedText = static_cast<uint8_t*>(Mem_Alloc16(size, TAG_KULIB));
				if (decl->packedText == nullptr) {
					Mem_OutOfMemory("declaration text", size);
				}
				if (r.packedText.Num() > 0) {
					memcpy(decl->packedText, &r.packedText[0], r.packedText.Num());
				}
				decl->packedLength = r.packedText.Num();
			}
			decl->textLength = r.textLength;
			decl->textChecksum = r.textChecksum;
			decl->ownerFile = r.ownerFile;
		}
		if (textChanged || decl->state != r.state) {
			// Noted, not parsed yet: parsing looks up other names, and the records and files are
			// still a mixture of old and new.
			reparse.Append(&r);
		}
		decl->fileOffset = r.fileOffset;
		decl->fileSpan = r.fileSpan;
		decl->firstLine = r.firstLine;
		decl->usedEver = r.usedEver;
		decl->usedThisLevel = r.usedThisLevel;
		decl->definedInLastLoad = r.definedInLastLoad;
		// Old chain links may lead through records made since, so each is restored before those
		// are deleted.
		decl->nextInOwnerFile = r.nextInOwnerFile;
	}
	{
		kuScopedCriticalSection lock(declLock);
		kuList<kuDeclLocal*> stillAsked;
		for (kuDeclLocal* decl : requested) {
			// With 10 records of a type at the mark, indices 0 to 9 stay and 10 upwards are
			// dropped. This reads the records, so it must come before they are deleted.
			if (decl->index < mark.records[decl->type]) {
				stillAsked.Append(decl);
			}
		}
		requested = stillAsked;
	}
	// the records made since, newest first, so that each leaves its type's list at its end
	for (int i = 0; i < DECL_MAX_TYPES; i++) {
		for (int j = declsByType[i].Num() - 1; j >= mark.records[i]; j--) {
			kuDeclLocal* decl = declsByType[i][j];
			// Taken out of the index while the name can still be read; a stale entry would lead
			// look-ups to a slot that no longer exists.
			nameHashes[i].Remove(kuStr::IHash(decl->name.c_str()), j);
			if (decl->declObject != nullptr) {
				decl->declObject->FreeData();
				delete decl->declObject;
			}
			delete decl;
		}
		if (declsByType[i].Num() > mark.records[i]) {
			// The pointers past the mark are dangling by now and are cut off.
			declsByType[i].SetNum(mark.records[i]);
		}
	}
	// By now no kept record names these files as its owner.
	for (int i = loadedFileList.Num() - 1; i >= mark.files.Num(); i--) {
		delete loadedFileList[i];
	}
	if (loadedFileList.Num() > mark.files.Num()) {
		loadedFileList.SetNum(mark.files.Num());
	}
	for (int i = 0; i < mark.files.Num(); i++) {
		const kuDeclMark::file_t& f = mark.files[i];
		loadedFileList[i]->timestamp = f.timestamp;
		loadedFileList[i]->textChecksum = f.textChecksum;
		loadedFileList[i]->length = f.length;
		loadedFileList[i]->lineCount = f.lineCount;
		// The head of the chain goes back as well, or it could still point to a deleted record.
		loadedFileList[i]->firstDecl = f.firstDecl;
	}
	implicitFile.firstDecl = mark.implicitFirst;
	for (int i = folderTable.Num() - 1; i >= mark.folders; i--) {
		delete folderTable[i];
	}
	if (folderTable.Num() > mark.folders) {
		folderTable.SetNum(mark.folders);
	}
	// the objects as they were: parsed from their text of then, or holding the default they held
	for (const kuDeclMark::record_t* r : reparse) {
		if (r->state == DS_PARSED) {
			// The restored text is used. Records this one refers to are found in the rewound
			// lists, and new ones are made if a name is missing.
			r->decl->ParseLocal();
		} else if (r->state == DS_DEFAULTED) {
			r->decl->MakeDefault();
		} else {
			// The object keeps whatever it holds for now; the next look-up parses the restored
			// text.
			r->decl->state = DS_UNPARSED;
		}
	}
}

// Trace output for parses and references, indented by printIndent, which ParseLocal raises while a
// parse runs, so nested parses show as a tree.
void kuDeclManagerLocal::MediaPrint(const char* fmt, ...) {
	if (decl_show.GetInteger() == 0) {
		return;
	}
	for (int i = 0; i < printIndent; i++) {
		common->Printf("    ");
	}
	char buffer[1024];
	va_list argptr;
	va_start(argptr, fmt);
	// Messages longer than 1023 characters are cut.
	vsnprintf(buffer, sizeof(buffer), fmt, argptr);
	va_end(argptr);
	// Printed through "%s", so that percent signs in declaration names are not taken for format
	// directives.
	common->Printf("%s", buffer);
}
