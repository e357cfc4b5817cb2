// The console front ends of the container tools, and ".crc" files: a
// big-endian tag, version, total CRC and count, then one CRC-32 per entry.

#include <cstring>

#include "framework/Common.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystemLocal.h"
#include "kulib/hashing/CRC32.h"

namespace {

const uint32_t CRC_FILE_TAG = 0xCC00CC00;
const uint32_t CRC_FILE_VERSION = 1;

// Swaps to big-endian before writing, so the file is the same on every host: the value 1 is stored
// as the bytes 00 00 00 01.
void WriteBigInt(kuFile* f, uint32_t value) {
	const int big = BigLong((int)value);
	f->Write(&big, sizeof(big));
}

// Handles one container at a time and moves on to the next when one cannot be read, parsed or
// written. The list must not be null and must outlive the loop, because name points into it.
void CreateCRCsForResourceFileList(const kuFileList* list) {
	for (int i = 0; i < list->GetNumFiles(); i++) {
		const char* name = list->GetFile(i);
		common->Printf(" Processing %s.\n", name);
		kuFile* f = fileSystem->OpenFileReadMemory(name);
		// The cast gives null for a failed open as well as for another file type, so one test
		// covers both. Deleting a null f is harmless.
		kuFile_Memory* mem = dynamic_cast<kuFile_Memory*>(f);
		if (!mem) {
			common->Printf(" Error reading %s.\n", name);
			delete f;
			continue;
		}
		kuList<kuResourceCacheEntry> rows;
		kuStr reason;
		if (!kuResourceContainer::ReadTable(mem, rows, reason)) {
			// The reason text serves as an error code here. It must match the wording ReadTable
			// produces, or a wrong magic number is reported as damage.
			if (reason.Cmp("resourceFileMagic != RESOURCE_FILE_MAGIC") == 0) {
				common->Printf("Resource file magic number doesn't match, skipping %s.\n", name);
			} else {
				common->Printf("Resource file %s is damaged (%s), skipping.\n", name, reason.c_str());
			}
			delete f;
			continue;
		}
		// ReadTable bounded every entry by the file, so each block lies inside the data.
		kuList<uint32_t> crcs;
		// Keeps table order, and an empty entry still adds a CRC, so the nth value belongs to the
		// nth row. The output stores no names, which makes that order the only link.
		for (const kuResourceCacheEntry& row : rows) {
			crcs.Append(CRC32_BlockChecksum(mem->GetDataPtr() + row.offset, row.length));
		}
		// The total is taken over the CRCs in little-endian form, although the file stores them
		// big-endian. A reader has to convert them before recomputing it. Three entries make 12
		// bytes to hash.
		kuList<uint32_t> little;
		for (uint32_t crc : crcs) {
			little.Append((uint32_t)LittleLong((int)crc));
		}
		const uint32_t total = CRC32_BlockChecksum(little.Ptr(), little.Num() * 4);
		// mem is the same object as f, so the container data is gone from here on; only the
		// collected CRCs are needed below.
		delete f;

		// "maps/a.resources" becomes "maps/a.crc", written under the save path even when the
		// container was found elsewhere.
		kuStr crcName = name;
		crcName.SetFileExtension(".crc");
		kuFile* out = fileSystem->OpenFileWrite(crcName.c_str(), "fs_savepath");
		if (!out) {
			common->Printf("Error writing CRC file %s.\n", crcName.c_str());
			continue;
		}
		// Four header values take 16 bytes and each CRC adds 4, so three entries give a 28-byte
		// file.
		WriteBigInt(out, CRC_FILE_TAG);
		WriteBigInt(out, CRC_FILE_VERSION);
		WriteBigInt(out, total);
		WriteBigInt(out, (uint32_t)crcs.Num());
		for (uint32_t crc : crcs) {
			WriteBigInt(out, crc);
		}
		fileSystem->CloseFile(out);
	}
}

}  // namespace

void kuFileSystemLocal::AddResourceCommands() {
	cmdSystem->AddCommand("writeResourceFile", WriteResourceFile_f, CMD_SYSTEM,
	                      "writes a .resources file from a supplied manifest");
	cmdSystem->AddCommand("extractResourceFile", ExtractResourceFile_f, CMD_SYSTEM,
	                      "extracts to the supplied resource file to the supplied path");
	cmdSystem->AddCommand("updateResourceFile", UpdateResourceFile_f, CMD_SYSTEM,
	                      "updates or appends the supplied files in the supplied resource file");
	cmdSystem->AddCommand("generateResourceCRCs", GenerateResourceCRCs_f, CMD_SYSTEM,
	                      "Generates CRC checksums for all the resource files.");
	cmdSystem->AddCommand("buildGame", BuildGame_f, CMD_SYSTEM, "builds game pak files");
}

void kuFileSystemLocal::WriteResourceFile_f(const kuCmdArgs& args) {
	if (args.Argc() != 2) {
		common->Printf("Usage: writeResourceFile <manifest file>\n");
		return;
	}
	kuList<kuStr> manifest;
	kuResourceContainer::ReadManifestFile(args.Argv(1), manifest);
	kuResourceContainer::WriteResourceFile(args.Argv(1), manifest, false);
}

void kuFileSystemLocal::UpdateResourceFile_f(const kuCmdArgs& args) {
	if (args.Argc() < 3) {
		common->Printf("Usage: updateResourceFile <resource file> <files>\n");
		return;
	}
	kuList<kuStr> filesToAdd;
	// Argument 0 is the command and 1 the container, so the files start at 2.
	for (int i = 2; i < args.Argc(); i++) {
		filesToAdd.Append(args.Argv(i));
	}
	kuResourceContainer::UpdateResourceFile(args.Argv(1), filesToAdd);
}

void kuFileSystemLocal::ExtractResourceFile_f(const kuCmdArgs& args) {
	if (args.Argc() < 3) {
		common->Printf("Usage: extractResourceFile <resource file> <outpath> <copysound>\n");
		return;
	}
	// Only the presence of a further argument counts: even "0" there turns sound copying on.
	kuResourceContainer::ExtractResourceFile(args.Argv(1), args.Argv(2), args.Argc() > 3);
}

void kuFileSystemLocal::GenerateResourceCRCs_f(const kuCmdArgs& args) {
	common->Printf("Generating CRCs for resource files...\n");
	// These names come without a folder, which is enough to reopen them because they lie directly
	// in the game folder. The tree listing below returns paths that include "maps".
	kuFileList* top = fileSystem->ListFiles(".", ".resources");
	CreateCRCsForResourceFileList(top);
	kuFileList* maps = fileSystem->ListFilesTree("maps", ".resources");
	CreateCRCsForResourceFileList(maps);
	common->Printf("Done generating CRCs for resource files.\n");
	fileSystem->FreeFileList(top);
	fileSystem->FreeFileList(maps);
}
