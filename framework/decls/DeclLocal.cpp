// Declaration records and source files: splitting a file into records,
// parsing on first use, defaulting, and writing one text back into its file.

#include <cstring>
#include <memory>

#include "framework/Common.h"
#include "framework/decls/DeclManagerLocal.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "kulib/Lexer.h"
#include "kulib/hashing/MD5.h"

namespace {

// Deleter matching Mem_Alloc16, so scratch blocks go back to the allocator they came from.
struct kuFree16 {
	void operator()(void* p) const { Mem_Free16(p); }
};
typedef std::unique_ptr<char, kuFree16> kuScratchText;

// Allocation that reports exhaustion through Mem_OutOfMemory, giving the size that was asked for.
// Only blocks asked for as cleared have known contents.
void* DeclAlloc(uint64_t size, memTag_t tag, bool cleared = false) {
	void* p = cleared ? Mem_ClearedAlloc(size, tag) : Mem_Alloc16(size, tag);
	if (p == nullptr) {
		Mem_OutOfMemory("declaration text", size);
	}
	return p;
}

// Decompressed copy of a record's text, freed however the caller leaves.
kuScratchText ScratchText(const kuDeclLocal& decl) {
	// One byte more than the text, for the NUL that decompression writes after the last character.
	kuScratchText text(static_cast<char*>(DeclAlloc(decl.GetTextLength() + 1, TAG_TEMP)));
	decl.GetText(text.get());
	return text;
}

// The manager's media-print indent, restored however a parse ends.
class kuIndentScope {
public:
	explicit kuIndentScope(int& indent) : indent(indent) { indent++; }
	~kuIndentScope() { indent--; }

private:
	int& indent;
};

// Depth of nested MakeDefault calls, shared by all records, because one default text may lead to
// the defaulting of another record.
int recursionLevel = 0;

}  // namespace

/*
===============================================================================
    kuDeclLocal
===============================================================================
*/

kuDeclLocal::kuDeclLocal() {
	declObject = nullptr;
	packedText = nullptr;
	textLength = 0;
	packedLength = 0;
	ownerFile = nullptr;
	fileOffset = 0;
	fileSpan = 0;
	firstLine = 0;
	textChecksum = 0;
	// DECL_MAX_TYPES marks a record without a type; whoever creates it must set the type before
	// AllocateSelf looks up the allocator.
	type = DECL_MAX_TYPES;
	state = DS_UNPARSED;
	index = 0;
	usedEver = false;
	usedThisLevel = false;
	definedInLastLoad = false;
	nextInOwnerFile = nullptr;
}

kuDeclLocal::~kuDeclLocal() {
	// Frees the text alone. The declObject is deleted by the manager, in Shutdown and RewindTo,
	// before the record goes.
	FreeText();
}

void kuDeclLocal::FreeText() {
	if (packedText != nullptr) {
		Mem_Free16(packedText);
		// Null pointer and zero lengths together mean "no text", which is what makes ParseLocal
		// ask the object for a generated one.
		packedText = nullptr;
	}
	textLength = 0;
	packedLength = 0;
}

bool kuDeclLocal::IsImplicit() const {
	return ownerFile == &declManagerLocal.implicitFile;
}

void kuDeclLocal::Reload() {
	// a record no file defines has nothing to read back
	if (ownerFile == nullptr || IsImplicit()) {
		return;
	}
	// Works on the whole file: if its timestamp moved, every record in it is read again, not just
	// this one.
	ownerFile->Reload(false);
}

void kuDeclLocal::EnsureNotPurged() {
	if (state == DS_UNPARSED) {
		ParseLocal();
	}
}

const char* kuDeclLocal::GetFileName() const {
	return ownerFile != nullptr ? ownerFile->path.c_str() : "*invalid*";
}

void kuDeclLocal::GetText(char* text) const {
	// The caller's buffer must hold textLength + 1 bytes.
	HuffmanDecompressText(text, textLength, packedText, packedLength);
}

void kuDeclLocal::SetText(const char* text) {
	SetTextLocal(text, (int)strlen(text));
}

// Replaces the stored text with a compressed copy and notes the checksum of the plain text. It
// changes neither the state nor the object, so a caller that wants the new text to take effect
// must parse or mark the record unparsed.
void kuDeclLocal::SetTextLocal(const char* text, int length) {
	textChecksum = MD5_BlockChecksum(text, length);
	// Room for the worst case, with each character taking the longest code rounded up to whole
	// bytes. If the longest code had 20 bits, that is 3 bytes a character, so 100 characters get
	// 300 bytes.
	const int64_t scratchSize = (int64_t)length * ((HuffmanMaxBits() + 7) / 8);
	kuScratchText scratch(static_cast<char*>(DeclAlloc(scratchSize > 0 ? scratchSize : 1, TAG_TEMP)));
	const int size = HuffmanCompressText(text, length, reinterpret_cast<uint8_t*>(scratch.get()), (int)scratchSize);
	// The final block is cut to the compressed size; an empty text still gets one byte, so
	// packedText is not null and the record counts as having a text.
	uint8_t* packed = static_cast<uint8_t*>(DeclAlloc(size > 0 ? size : 1, TAG_KULIB));
	// Runs after the new block is ready and before the lengths are set, because it zeroes them.
	FreeText();
	packedText = packed;
	memcpy(packedText, scratch.get(), size);
	packedLength = size;
	textLength = length;
}

size_t kuDeclLocal::Size() const {
	return sizeof(kuDeclLocal) + name.GetAlloced();
}

void kuDeclLocal::List() const {
	common->Printf("%s\n", GetName());
}

bool kuDeclLocal::Parse(const char* text, const int length, bool allowBinary) {
	kuLexer src;
	src.LoadMemory(text, length, GetFileName(), GetLineNum());
	src.SetFlags(DECL_LEXER_FLAGS);
	// A plain record gives its body no meaning: it steps over the braces and reports success.
	src.SkipUntilString("{");
	src.SkipBracedSection(false);
	return true;
}

void kuDeclLocal::AllocateSelf() {
	// The object is made once and then kept for the record's life. Parsing, defaulting and purging
	// refill it in place, so pointers handed out by the manager stay good across reloads.
	if (declObject == nullptr) {
		declObject = declManagerLocal.GetDeclType(type)->allocator();
		declObject->baseRecord = this;
	}
}

// Refills the object from the stored text, from a text the object generates, or from its default
// definition, in that order of preference. The record's state tells afterwards which it was; the
// result of Parse is not used.
void kuDeclLocal::ParseLocal() {
	AllocateSelf();
	declObject->FreeData();
	declManagerLocal.MediaPrint("parsing %s %s\n", declManagerLocal.GetDeclType(type)->keyword.c_str(), name.c_str());

	bool generatedText = false;
	if (textLength == 0 && packedText == nullptr) {
		generatedText = declObject->SetDefaultText();
	}
	// Raised after the "parsing" line is printed, so that line stays at the outer level and
	// whatever the parse prints, "DEFAULTED" included, sits one step deeper.
	kuIndentScope indent(declManagerLocal.printIndent);
	if (packedText == nullptr) {
		MakeDefault();
		return;
	}
	// Set before Parse for two reasons: a definition that refers back to itself finds a parsed
	// record and does not start again, and a Parse that calls MakeDefault leaves DS_DEFAULTED
	// standing.
	state = DS_PARSED;
	{
		kuScratchText text = ScratchText(*this);
		declObject->Parse(text.get(), textLength, true);
	}
	// a generated text is made again for the next parse
	if (generatedText) {
		FreeText();
	}
}

// Fills the object from its class's default definition. Parse implementations call this on bad
// input, so it can be entered while an outer Parse of the same object is still running.
void kuDeclLocal::MakeDefault() {
	declManagerLocal.MediaPrint("DEFAULTED\n");
	state = DS_DEFAULTED;
	AllocateSelf();
	const char* defaultText = declObject->DefaultDefinition();

	struct kuRecursionScope {
		kuRecursionScope() { recursionLevel++; }
		~kuRecursionScope() { recursionLevel--; }
	} scope;
	// A default text that itself fails to parse would call back here for ever. The outermost call
	// counts as level 1, so level 101 is the one that stops the program.
	if (recursionLevel > 100) {
		common->FatalError("kuDecl::MakeDefault: bad DefaultDefinition(): %s", defaultText);
	}
	declObject->FreeData();
	declObject->Parse(defaultText, (int)strlen(defaultText), false);
}

void kuDeclLocal::Purge() {
	usedThisLevel = false;
	// Keeps the object filled with its default, so pointers held from the last level still lead to
	// valid data. The state is set afterwards, since MakeDefault leaves DS_DEFAULTED and the next
	// look-up must parse again.
	MakeDefault();
	state = DS_UNPARSED;
}

bool kuDeclLocal::SourceFileChanged() const {
	// Covers the implicit file too, whose length stays 0.
	if (ownerFile == nullptr || ownerFile->length <= 0) {
		return false;
	}
	int64_t timestamp = 0;
	// With no buffer to fill, the call serves for the file's length and timestamp.
	const int newLength = fileSystem->ReadFile(GetFileName(), nullptr, &timestamp);
	return newLength != ownerFile->length || timestamp != ownerFile->timestamp;
}

// Writes this record's text over its old span in the source file, then brings the file's and its
// neighbours' bookkeeping into line. It refuses when the file on disk is not the one that was
// loaded, since the offsets would point into other text.
bool kuDeclLocal::ReplaceSourceFileText() {
	common->Printf("Writing '%s' to '%s'...\n", GetName(), GetFileName());
	if (ownerFile == nullptr || IsImplicit()) {
		common->Warning("Can't save implicit declaration %s.", GetName());
		return false;
	}
	const int oldFileLength = ownerFile->length;
	const int newFileLength = oldFileLength - fileSpan + textLength;
	// Large enough for the file both before and after the edit, because the replacement is done in
	// place.
	const int bufferLength = oldFileLength > newFileLength ? oldFileLength : newFileLength;
	kuScratchText buffer(static_cast<char*>(DeclAlloc(bufferLength + 1, TAG_TEMP, true)));

	if (oldFileLength != 0) {
		kuFile* file = fileSystem->OpenFileRead(GetFileName());
		if (file == nullptr) {
			common->Warning("Couldn't open %s for reading.", GetFileName());
			return false;
		}
		if (file->Length() != oldFileLength || file->Timestamp() != ownerFile->timestamp) {
			fileSystem->CloseFile(file);
			common->Warning("The file %s has been modified outside of the engine.", GetFileName());
			return false;
		}
		const int read = file->Read(buffer.get(), oldFileLength);
		fileSystem->CloseFile(file);
		// Length and timestamp can agree for a file that was edited; the checksum of the contents
		// settles it.
		if (read != oldFileLength || MD5_BlockChecksum(buffer.get(), oldFileLength) != ownerFile->textChecksum) {
			common->Warning("The file %s has been modified outside of the engine.", GetFileName());
			return false;
		}
	}
	if (kuNever(fileOffset < 0 || fileSpan < 0 || fileOffset + fileSpan > oldFileLength)) {
		return false;
	}

	kuScratchText text = ScratchText(*this);
	// Move the tail, then copy the text in. With a 100 byte file, offset 40, span 20 and a text of
	// 30, the 40 bytes from 60 move to 70 and the new length is 110. The ranges may overlap, hence
	// memmove, and copying first would overwrite the tail.
	memmove(buffer.get() + fileOffset + textLength, buffer.get() + fileOffset + fileSpan,
	        oldFileLength - fileOffset - fileSpan);
	memcpy(buffer.get() + fileOffset, text.get(), textLength);

	kuFile* file = fileSystem->OpenFileWrite(GetFileName(), "fs_savepath");
	if (file == nullptr) {
		common->Warning("Couldn't open %s for writing.", GetFileName());
		return false;
	}
	file->Write(buffer.get(), newFileLength);
	fileSystem->CloseFile(file);

	ownerFile->length = newFileLength;
	ownerFile->textChecksum = MD5_BlockChecksum(buffer.get(), newFileLength);
	// Take the timestamp of the file just written, or the next save or reload would see it as
	// changed from outside.
	fileSystem->ReadFile(GetFileName(), nullptr, &ownerFile->timestamp);

	const int oldSpan = fileSpan;
	for (kuDeclLocal* decl = ownerFile->firstDecl; decl != nullptr; decl = decl->nextInOwnerFile) {
		// Only records behind this one shift, by +10 in the example above; the strict comparison
		// leaves this record's own offset alone.
		if (decl->fileOffset > fileOffset) {
			decl->fileOffset += textLength - oldSpan;
		}
	}
	fileSpan = textLength;
	return true;
}

/*
===============================================================================
    kuDeclFile
===============================================================================
*/

kuDeclFile::kuDeclFile() : kuDeclFile("<implicit file>", DECL_MAX_TYPES) {}

kuDeclFile::kuDeclFile(const char* path, declType_t fallbackType) : path(path), fallbackType(fallbackType) {
	timestamp = 0;
	textChecksum = 0;
	length = 0;
	lineCount = 0;
	firstDecl = nullptr;
}

void kuDeclFile::Reload(bool force) {
	// the implicit file names no file on disk
	if (this == &declManagerLocal.implicitFile) {
		return;
	}
	// A timestamp of 0 stands for a file not loaded yet, which is read without asking for its
	// time.
	if (!force && timestamp != 0) {
		int64_t newTimestamp = 0;
		fileSystem->ReadFile(path.c_str(), nullptr, &newTimestamp);
		if (newTimestamp == timestamp) {
			return;
		}
	}
	LoadAndParse();
}

// Splits the file into records without parsing their bodies, which waits for first use. Records
// already parsed are parsed again at once, so those holding their objects see the new contents.
uint32_t kuDeclFile::LoadAndParse() {
	void* buffer = nullptr;
	const int fileLength = fileSystem->ReadFile(path.c_str(), &buffer, &timestamp);
	if (fileLength < 0) {
		// a file that went away keeps its records as they are rather than ending the program
		common->Warning("couldn't load %s", path.c_str());
		return 0;
	}
	std::unique_ptr<void, void (*)(void*)> owned(buffer, [](void* p) { fileSystem->FreeFile(p); });

	kuLexer src;
	if (!src.LoadMemory(static_cast<const char*>(buffer), fileLength, path.c_str(), 1)) {
		common->Error("Couldn't parse %s", path.c_str());
	}
	// Cleared for the whole chain first: the flag then tells a second definition within this load
	// from a redefinition since the last one, and at the end shows which records were not found.
	for (kuDeclLocal* decl = firstDecl; decl != nullptr; decl = decl->nextInOwnerFile) {
		decl->definedInLastLoad = false;
	}
	src.SetFlags(DECL_LEXER_FLAGS);
	textChecksum = MD5_BlockChecksum(buffer, fileLength);
	length = fileLength;

	const char* text = static_cast<const char*>(buffer);
	kuToken token;
	while (true) {
		// Taken before the keyword is read, so the span covers keyword, name and body along with
		// any space or comment before them. Consecutive spans meet, and replacing one leaves the
		// others whole.
		const int startMarker = src.GetFileOffset();
		const int sourceLine = src.CurrentLine();
		if (!src.ReadToken(&token)) {
			break;
		}

		declType_t identifiedType = DECL_MAX_TYPES;
		for (int i = 0; i < declManagerLocal.GetNumDeclTypes(); i++) {
			const kuDeclTypeEntry* typeInfo = declManagerLocal.GetDeclType(i);
			if (typeInfo != nullptr && typeInfo->keyword.Icmp(token.c_str()) == 0) {
				identifiedType = typeInfo->type;
				break;
			}
		}
		if (identifiedType == DECL_MAX_TYPES) {
			if (token == "{") {
				src.Warning("Missing decl name");
				src.SkipBracedSection(false);
				continue;
			}
			if (!declManagerLocal.IsRegistered(fallbackType)) {
				src.Warning("No type");
				continue;
			}
			// The word was not a type keyword, so it is the name: it goes back to be read again
			// below. In a ".mtr" file, "a { }" thus becomes the material "a".
			src.UnreadToken(&token);
			identifiedType = fallbackType;
		}

		if (!src.ReadToken(&token)) {
			src.Warning("Type without definition at end of file");
			break;
		}
		if (token == "{") {
			src.Warning("Missing decl name");
			src.SkipBracedSection(false);
			continue;
		}
		// Stepped over with its body; no record is made for this type.
		if (identifiedType == DECL_MODELEXPORT) {
			src.SkipBracedSection(true);
			continue;
		}
		kuStr name = token;

		if (!src.ReadToken(&token)) {
			src.Warning("Type without definition at end of file");
			break;
		}
		if (token != "{") {
			src.Warning("Expecting '{' but found '%s'", token.c_str());
			continue;
		}
		// The brace goes back because the skip is told to expect the opening one itself.
		src.UnreadToken(&token);
		src.SkipBracedSection(true);
		const int size = src.GetFileOffset() - startMarker;

		// Looked up without creating, to tell a new name from one already in use.
		kuDeclLocal* newDecl = declManagerLocal.FindTypeWithoutParsing(identifiedType, name.c_str(), false);
		bool reparse = false;
		if (newDecl != nullptr) {
			if (newDecl->ownerFile == &declManagerLocal.implicitFile) {
				// used before its file was loaded: the file's definition is adopted
				newDecl->ownerFile = this;
				// Implicit records are linked into no chain, so there is none to take this one out
				// of.
				newDecl->nextInOwnerFile = firstDecl;
				firstDecl = newDecl;
				reparse = newDecl->state != DS_UNPARSED;
			} else if (newDecl->ownerFile != this || newDecl->definedInLastLoad) {
				src.Warning("%s '%s' previously defined at %s:%i",
				            declManagerLocal.GetDeclType(identifiedType)->keyword.c_str(), name.c_str(),
				            newDecl->GetFileName(), newDecl->GetLineNum());
				continue;
			} else {
				reparse = newDecl->state != DS_UNPARSED;
			}
		} else {
			newDecl = declManagerLocal.FindTypeWithoutParsing(identifiedType, name.c_str(), true);
			// owned at once: a chain must never take a record twice
			newDecl->ownerFile = this;
			newDecl->nextInOwnerFile = firstDecl;
			firstDecl = newDecl;
		}

		newDecl->definedInLastLoad = true;
		newDecl->SetTextLocal(text + startMarker, size);
		newDecl->ownerFile = this;
		newDecl->fileOffset = startMarker;
		newDecl->fileSpan = size;
		newDecl->firstLine = sourceLine;
		// Set after the text is replaced, so that the next look-up parses the new one. A record in
		// use does not wait for that.
		newDecl->state = DS_UNPARSED;
		if (reparse) {
			newDecl->ParseLocal();
		}
	}
	lineCount = src.CurrentLine();

	// a record whose text left the file keeps its old text but holds its default
	for (kuDeclLocal* decl = firstDecl; decl != nullptr; decl = decl->nextInOwnerFile) {
		if (!decl->definedInLastLoad) {
			decl->MakeDefault();
			// An empty span at the end of the file: if the record is saved later, its text is
			// added there and overwrites nothing.
			decl->fileOffset = length;
			decl->fileSpan = 0;
			decl->firstLine = lineCount;
		}
	}
	return textChecksum;
}
