#include "sys/SaveGameManager.h"

#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"

namespace {

const char* const SAVEGAME_FOLDER = "savegame";
const char* const SAVEGAME_DETAILS_FILENAME = "game.details";
const int MAX_DETAILS_PAIRS = 1024;

kuStr SavePath(const char* folder, const char* file) {
	kuStr path = SAVEGAME_FOLDER;
	path += "/";
	path += folder;
	path += "/";
	path += file;
	return path;
}

// A stored length and that many characters, all of them in the file.
bool ReadDetailString(kuFile* f, kuStr& text) {
	int length = 0;
	if (f->ReadInt(length) != 4 || length < 0 || length > f->Length() - f->Tell()) {
		return false;
	}
	text.Empty();
	char chunk[256];
	while (length > 0) {
		const int want = length < (int)sizeof(chunk) ? length : (int)sizeof(chunk);
		if (f->Read(chunk, want) != want) {
			return false;
		}
		for (int i = 0; i < want; i++) {
			text.Append(chunk[i]);
		}
		length -= want;
	}
	return true;
}

}  // namespace

bool kuSaveGameManagerLocal::IsValidFolderName(const char* folder) {
	const int length = folder != nullptr ? (int)strlen(folder) : 0;
	if (length < 1 || length > MAX_SAVEGAME_FOLDER) {
		return false;
	}
	for (int i = 0; i < length; i++) {
		const char c = folder[i];
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
			return false;
		}
	}
	return true;
}

bool kuSaveGameManagerLocal::WriteDetails(kuFile* f, const kuDict& details) {
	bool ok = f->WriteInt(details.GetNumKeyVals()) == 4;
	for (int i = 0; i < details.GetNumKeyVals() && ok; i++) {
		const kuKeyValue* kv = details.GetKeyVal(i);
		// an empty text writes only its length, which is no failure
		ok = f->WriteString(kv->GetKey().c_str()) == kv->GetKey().Length() &&
		     f->WriteString(kv->GetValue().c_str()) == kv->GetValue().Length();
	}
	return ok;
}

bool kuSaveGameManagerLocal::ReadDetails(kuFile* f, kuDict& details) {
	details.Clear();
	int count = 0;
	if (f->ReadInt(count) != 4 || count < 0 || count > MAX_DETAILS_PAIRS) {
		return false;
	}
	kuStr key;
	kuStr value;
	for (int i = 0; i < count; i++) {
		if (!ReadDetailString(f, key) || !ReadDetailString(f, value)) {
			details.Clear();
			return false;
		}
		details.Set(key.c_str(), value.c_str());
	}
	return true;
}

bool kuSaveGameManagerLocal::WriteFileReplacing(const char* relativePath, const void* data, int length) {
	const kuStr temp = kuStr(relativePath) + ".temp";
	if (fileSystem->WriteFile(temp.c_str(), data, length) != length) {
		fileSystem->RemoveFile(temp.c_str());
		return false;
	}
	return fileSystem->RenameFile(temp.c_str(), relativePath);
}

void kuSaveGameManagerLocal::Save(kuSaveLoadParms& parms, const saveFileEntryList_t& files) {
	parms.errorCode = SAVEGAME_E_NONE;
	if (!IsValidFolderName(parms.directory.c_str())) {
		parms.errorCode = SAVEGAME_E_INVALID_FILENAME;
		return;
	}
	for (kuFile_Memory* file : files) {
		if (kuNever(file->GetName()[0] == '\0')) {
			parms.errorCode = SAVEGAME_E_INVALID_FILENAME;
			return;
		}
		const kuStr path = SavePath(parms.directory.c_str(), file->GetName());
		if (!WriteFileReplacing(path.c_str(), file->GetDataPtr(), file->Length())) {
			parms.errorCode = SAVEGAME_E_UNKNOWN;
			return;
		}
	}
	// the details go last: a save whose files did not all land keeps its old details
	kuFile_Memory details(SAVEGAME_DETAILS_FILENAME);
	WriteDetails(&details, parms.description.descriptors);
	const kuStr path = SavePath(parms.directory.c_str(), SAVEGAME_DETAILS_FILENAME);
	if (!WriteFileReplacing(path.c_str(), details.GetDataPtr(), details.Length())) {
		parms.errorCode = SAVEGAME_E_UNKNOWN;
		return;
	}
	parms.description.slotName = parms.directory;
}

void kuSaveGameManagerLocal::Load(kuSaveLoadParms& parms, saveFileEntryList_t& files) {
	parms.errorCode = SAVEGAME_E_NONE;
	if (!IsValidFolderName(parms.directory.c_str())) {
		parms.errorCode = SAVEGAME_E_INVALID_FILENAME;
		return;
	}
	const kuStr detailsPath = SavePath(parms.directory.c_str(), SAVEGAME_DETAILS_FILENAME);
	kuFile* details = fileSystem->OpenFileReadMemory(detailsPath.c_str(), false);
	if (details == nullptr) {
		const kuStr folder = kuStr(SAVEGAME_FOLDER) + "/" + parms.directory;
		parms.errorCode = fileSystem->IsFolder(folder.c_str(), "fs_savepath") == 1 ? SAVEGAME_E_FILE_NOT_FOUND
		                                                                           : SAVEGAME_E_FOLDER_NOT_FOUND;
		return;
	}
	const bool detailsRead = ReadDetails(details, parms.description.descriptors);
	fileSystem->CloseFile(details);
	if (!detailsRead) {
		parms.errorCode = SAVEGAME_E_CORRUPTED;
		return;
	}
	parms.description.slotName = parms.directory;
	for (kuFile_Memory* file : files) {
		if (kuNever(file->GetName()[0] == '\0')) {
			parms.errorCode = SAVEGAME_E_INVALID_FILENAME;
			return;
		}
		const kuStr path = SavePath(parms.directory.c_str(), file->GetName());
		void* buffer = nullptr;
		const int length = fileSystem->ReadFile(path.c_str(), &buffer);
		if (length < 0) {
			parms.errorCode = SAVEGAME_E_FILE_NOT_FOUND;
			return;
		}
		file->MakeWritable();
		file->Clear(false);
		const int written = file->Write(buffer, length);
		fileSystem->FreeFile(buffer);
		if (written != length) {
			parms.errorCode = SAVEGAME_E_CORRUPTED;
			return;
		}
		file->Seek(0, FS_FROM_START);
	}
}

void kuSaveGameManagerLocal::Enumerate() {
	enumerated.clear();
	kuFileList* folders = fileSystem->ListFiles(SAVEGAME_FOLDER, "/", true);
	for (int i = 0; folders != nullptr && i < folders->GetNumFiles(); i++) {
		const char* folder = folders->GetFile(i);
		if (!IsValidFolderName(folder)) {
			continue;
		}
		kuSaveGameDetails entry;
		entry.slotName = folder;
		const kuStr path = SavePath(folder, SAVEGAME_DETAILS_FILENAME);
		kuFile* details = fileSystem->OpenFileReadMemory(path.c_str(), false);
		if (details == nullptr) {
			continue;
		}
		fileSystem->ReadFile(path.c_str(), nullptr, &entry.date);
		entry.damaged = !ReadDetails(details, entry.descriptors);
		fileSystem->CloseFile(details);
		enumerated.push_back(entry);
	}
	fileSystem->FreeFileList(folders);
}
