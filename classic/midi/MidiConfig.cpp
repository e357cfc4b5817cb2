// The configuration language that maps programs to patch files, and the file
// and memory services every part of the renderer uses.

#include <cerrno>
#include <climits>
#include <cstring>

#include "classic/midi/MidiLocal.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "kulib/Str.h"

namespace midi {

// Directories searched by open_file, the most recently added first.
PathList* pathlist = nullptr;
// The path open_file tried last; it stays set after a success, so skip can name the file in its
// message, and is empty after a failure.
char current_filename[1024];
char def_instr_name[256];
// Depth of nested "source" lines; 0 marks a top-level read.
int rcf_count = 0;
int safe_malloc_refuse_after = -1;

namespace {

// Files one top-level read may open through "source" lines; a file that
// sources itself twice would otherwise be read 2^50 times.
const int MAX_SOURCED_FILES = 200;
// Sourced files counted since the last top-level read began, whatever their depth.
int rcf_total = 0;

// 2097152 bytes; safe_malloc treats a larger request as a bug and refuses it.
const uint64_t MAX_SAFE_MALLOC = 1 << 21;
// A program line therefore has room for its number, the patch name and seven options; further
// words are dropped without a message.
const int MAX_WORDS = 9;

// An optional sign and the leading digits; saturates instead of overflowing.
int ReadNumber(const char* s) {
	// Text without digits gives 0, so callers that must tell "0" from a missing number also test
	// the first character. Clamping after each digit keeps the next multiplication by ten well
	// inside 64 bits.
	bool negative = false;
	if (*s == '-' || *s == '+') {
		negative = *s == '-';
		s++;
	}
	int64_t v = 0;
	while (*s >= '0' && *s <= '9') {
		v = v * 10 + (*s - '0');
		if (v > INT_MAX) {
			v = INT_MAX;
		}
		s++;
	}
	return static_cast<int>(negative ? -v : v);
}

bool IsDigit(char c) {
	return c >= '0' && c <= '9';
}

bool IsSeparator(char c) {
	return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\xA0';
}

// The copy belongs to the caller, who releases it with Real_Tim_Free; null means the memory was
// refused.
char* CopyText(const char* s) {
	const size_t length = strlen(s);
	char* copy = static_cast<char*>(safe_malloc(length + 1));
	if (copy != nullptr) {
		memcpy(copy, s, length + 1);
	}
	return copy;
}

// Zeroing matters: the first program line for a slot frees its old patch_name, which must be null
// and not a stray value.
PatchBank* NewBank() {
	PatchBank* bank = static_cast<PatchBank*>(safe_malloc(sizeof(PatchBank)));
	if (bank != nullptr) {
		memset(bank, 0, sizeof(PatchBank));
	}
	return bank;
}

// Applies one option word of a program line; 0 or the error code.
int ApplyOption(PatchSlot* slot, char* word, const char* name, int line) {
	// The word is split in place by overwriting its first '=', so the message for an unknown
	// option shows only the part before it.
	char* equals = strchr(word, '=');
	if (equals == nullptr) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: line %d: bad patch option %s\n", name, line, word);
		return -13;
	}
	*equals = 0;
	const char* value = equals + 1;
	if (!kuStr::Cmp(word, "amp")) {
		const int k = ReadNumber(value);
		// The digit test catches "amp=" and "amp=loud", which ReadNumber would turn into a valid
		// 0.
		if (k < 0 || k > 800 || !IsDigit(value[0])) {
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: line %d: amplification must be between 0 and %d\n", name, line,
			          800);
			return -14;
		}
		slot->amp = k;
	} else if (!kuStr::Cmp(word, "note")) {
		const int k = ReadNumber(value);
		if (k < 0 || k > 127 || !IsDigit(value[0])) {
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: line %d: note must be between 0 and 127\n", name, line);
			return -15;
		}
		slot->note = k;
	} else if (!kuStr::Cmp(word, "pan")) {
		int k;
		if (!kuStr::Cmp(value, "center")) {
			k = 64;
		} else if (!kuStr::Cmp(value, "left")) {
			k = 0;
		} else if (!kuStr::Cmp(value, "right")) {
			k = 127;
		} else {
			// Maps -100..100 onto 0..127: -100 gives 0, 0 gives 10000 / 157 = 63 and 100 gives
			// 20000 / 157 = 127. The sum is done in 64 bits because a saturated number would
			// overflow an int here.
			const int64_t wide = ((static_cast<int64_t>(ReadNumber(value)) + 100) * 100) / 157;
			k = wide < -1 || wide > 128 ? -1 : static_cast<int>(wide);
			if (k < 0 || k > 127 || (k == 0 && value[0] != '-' && !IsDigit(value[0]))) {
				ctl->cmsg(CMSG_ERROR, VERB_NORMAL,
				          "%s: line %d: panning must be left, right, center, or between -100 and 100\n", name, line);
				return -16;
			}
		}
		slot->pan = k;
	} else if (!kuStr::Cmp(word, "keep")) {
		if (!kuStr::Cmp(value, "env")) {
			// The strip flags have three states: 0 keeps the part, 1 strips it, and -1 means the
			// line did not say.
			slot->strip_env = 0;
		} else if (!kuStr::Cmp(value, "loop")) {
			slot->strip_loop = 0;
		} else {
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: line %d: keep must be env or loop\n", name, line);
			return -17;
		}
	} else if (!kuStr::Cmp(word, "strip")) {
		if (!kuStr::Cmp(value, "env")) {
			slot->strip_env = 1;
		} else if (!kuStr::Cmp(value, "loop")) {
			slot->strip_loop = 1;
		} else if (!kuStr::Cmp(value, "tail")) {
			slot->strip_tail = 1;
		} else {
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: line %d: strip must be env, loop, or tail\n", name, line);
			return -18;
		}
	} else {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: line %d: bad patch option %s\n", name, line, word);
		return -19;
	}
	return 0;
}

// One line split into words; 0 or the error code. bank is the file's current bank.
int InterpretLine(char** w, int words, PatchBank*& bank, const char* name, int line) {
	if (!kuStr::Cmp(w[0], "dir")) {
		if (words < 2) {
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: line %d: No directory given\n", name, line);
			return -3;
		}
		for (int i = 1; i < words; i++) {
			// Each directory goes to the front of the list, so after "dir a b" b is searched
			// before a.
			add_to_pathlist(w[i]);
		}
	} else if (!kuStr::Cmp(w[0], "source")) {
		if (words < 2) {
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: line %d: No file name given\n", name, line);
			return -4;
		}
		for (int i = 1; i < words; i++) {
			// The raised depth tells the nested call that it is not a top-level read, so it adds
			// to rcf_total instead of clearing it. The two changes must stay paired around the
			// call.
			rcf_count++;
			read_config_file(w[i]);  // a nested file's failure leaves this one going
			rcf_count--;
		}
	} else if (!kuStr::Cmp(w[0], "default")) {
		if (words != 2) {
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: line %d: Must specify exactly one patch name\n", name, line);
			return -5;
		}
		// strncpy adds no zero when the name fills the buffer, hence the explicit one; longer
		// names are cut to 255 characters.
		strncpy(def_instr_name, w[1], sizeof(def_instr_name) - 1);
		def_instr_name[sizeof(def_instr_name) - 1] = 0;
	} else if (!kuStr::Cmp(w[0], "drumset") || !kuStr::Cmp(w[0], "bank")) {
		// Just two keywords reach this branch, so the first letter is enough to tell them apart.
		const bool drums = w[0][0] == 'd';
		if (words < 2) {
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL,
			          drums ? "%s: line %d: No drum set number given\n" : "%s: line %d: No bank number given\n", name,
			          line);
			return drums ? -6 : -8;
		}
		const int i = ReadNumber(w[1]);
		if (i < 0 || i > 127) {
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL,
			          drums ? "%s: line %d: Drum set must be between 0 and 127\n"
			                : "%s: line %d: Tone bank must be between 0 and 127\n",
			          name, line);
			return drums ? -7 : -9;
		}
		PatchBank** banks = drums ? drumset : tonebank;
		// An existing bank is reused, so a later section or another file can add to it or replace
		// single programs.
		if (banks[i] == nullptr) {
			banks[i] = NewBank();
			if (banks[i] == nullptr) {
				return -1;
			}
		}
		bank = banks[i];
	} else {
		if (words < 2 || !IsDigit(w[0][0])) {
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: line %d: syntax error\n", name, line);
			return -10;
		}
		const int i = ReadNumber(w[0]);
		if (i < 0 || i > 127) {
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: line %d: Program must be between 0 and 127\n", name, line);
			return -11;
		}
		if (bank == nullptr) {
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: line %d: Must specify tone bank or drum set before assignment\n",
			          name, line);
			return -12;
		}
		PatchSlot* slot = &bank->tone[i];
		// A program may be assigned again and the last line wins. The pointer is overwritten
		// straight after the free, with null if the copy was refused, so it never dangles.
		Real_Tim_Free(slot->patch_name);
		slot->patch_name = CopyText(w[1]);
		if (slot->patch_name == nullptr) {
			return -1;
		}
		// Options from an earlier assignment of the same program must not carry over.
		slot->note = slot->amp = slot->pan = slot->strip_loop = slot->strip_env = slot->strip_tail = -1;
		for (int j = 2; j < words; j++) {
			// A bad option stops the reading of this file, but the patch name and the options
			// before it stay in the slot.
			const int result = ApplyOption(slot, w[j], name, line);
			if (result != 0) {
				return result;
			}
		}
	}
	return 0;
}

}  // namespace

// Returns 0, -1 for a suspected loop or refused memory, -2 when the file can't be opened, or the
// code of the first bad line. Lines applied before an error are not undone.
int read_config_file(const char* name) {
	if (rcf_count > 50) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "Probable source loop in configuration files");
		return -1;
	}
	if (rcf_count == 0) {
		// The depth limit above stops a straight chain; this total stops files that branch, where
		// the depth stays small while the number of reads explodes.
		rcf_total = 0;
	} else if (++rcf_total > MAX_SOURCED_FILES) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "Probable source loop in configuration files");
		return -1;
	}
	kuFile* fp = open_file(name, 1, 2);
	if (fp == nullptr) {
		return -2;
	}
	char tmp[1024];
	char* w[MAX_WORDS];
	PatchBank* bank = nullptr;  // each file starts without one
	int line = 0;
	while (Gets(fp, tmp, sizeof(tmp)) != nullptr) {
		line++;
		int words = 0;
		// Words are cut in place and w points into tmp, so they last only until the next Gets;
		// whatever must outlive the line has to be copied.
		for (char* p = tmp; *p && words < MAX_WORDS;) {
			while (*p && IsSeparator(*p)) {
				p++;
			}
			if (!*p) {
				break;
			}
			w[words++] = p;
			while (*p && !IsSeparator(*p)) {
				p++;
			}
			if (*p) {
				*p++ = 0;
			}
		}
		// Only a line whose first word begins with '#' is a comment; further along, '#' is part of
		// an ordinary word.
		if (words == 0 || w[0][0] == '#') {
			continue;
		}
		const int result = InterpretLine(w, words, bank, name, line);
		if (result != 0) {
			close_file(fp);
			return result;
		}
	}
	close_file(fp);
	return 0;
}

// Keeps the newline and returns null only when nothing could be read, so a last line without a
// newline still arrives. A line longer than size - 1 comes back in pieces over several calls.
char* Gets(kuFile* fp, char* s, int size) {
	if (s == nullptr || size <= 0) {
		return nullptr;
	}
	if (size == 1) {
		*s = 0;
		return nullptr;
	}
	int i = 0;
	while (i < size - 1) {
		char c;
		if (fp->Read(&c, 1) != 1) {
			break;
		}
		s[i++] = c;
		if (c == '\n') {
			break;
		}
	}
	s[i] = 0;
	return i > 0 ? s : nullptr;
}

// Tries the name as given, then under each listed directory. The caller owns the result and hands
// it to close_file; a failure is reported only from noise_mode 2 up.
kuFile* open_file(const char* name, int decompress, int noise_mode) {
	(void)decompress;
	if (name == nullptr || !name[0]) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "Attempted to open nameless file.");
		return nullptr;
	}
	const size_t nameLength = strlen(name);
	if (nameLength < sizeof(current_filename)) {
		memcpy(current_filename, name, nameLength + 1);
		ctl->cmsg(CMSG_INFO, VERB_DEBUG, "Trying to open %s", current_filename);
		if (kuFile* fp = fileSystem->OpenFileRead(current_filename, true, nullptr)) {
			return fp;
		}
	}
	// A leading backslash marks a full path, which is not searched for in the directories.
	if (name[0] != '\\') {
		for (PathList* plp = pathlist; plp != nullptr; plp = plp->next) {
			const size_t dirLength = strlen(plp->path);
			// '/' is this platform's separator; a directory that already ends in one adds none
			const bool separator = dirLength > 0 && plp->path[dirLength - 1] != '/' && plp->path[dirLength - 1] != '\\';
			// The total leaves out the final zero, so a joined path may have at most 1023
			// characters.
			const size_t total = dirLength + (separator ? 1 : 0) + nameLength;
			if (total >= sizeof(current_filename)) {
				continue;  // a cut name would open some other file
			}
			memcpy(current_filename, plp->path, dirLength);
			size_t at = dirLength;
			if (separator) {
				current_filename[at++] = '/';
			}
			memcpy(current_filename + at, name, nameLength + 1);
			ctl->cmsg(CMSG_INFO, VERB_DEBUG, "Trying to open %s", current_filename);
			if (kuFile* fp = fileSystem->OpenFileRead(current_filename, true, nullptr)) {
				return fp;
			}
		}
	}
	current_filename[0] = 0;
	if (noise_mode >= 2) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: %s", name, strerror(ENOENT));
	}
	return nullptr;
}

void close_file(kuFile* fp) {
	delete fp;
}

// Moves forward by reading and discarding: 2500 bytes take reads of 1024, 1024 and 452.
void skip(kuFile* fp, uint64_t len) {
	char tmp[1024];
	while (len > 0) {
		const int c = len > sizeof(tmp) ? static_cast<int>(sizeof(tmp)) : static_cast<int>(len);
		len -= c;
		if (fp->Read(tmp, c) != c) {
			// the file has ended: a length read from it may still ask for gigabytes
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: skip: %s", current_filename, "unexpected end of file");
			return;
		}
	}
}

void add_to_pathlist(const char* s) {
	// A directory already on the list moves to its front: searched again further down it could only fail again,
	// and a file sourced over and over made the list, and every search along it, longer with each reading.
	for (PathList** link = &pathlist; *link != nullptr; link = &(*link)->next) {
		// link is the address of the pointer that leads to this entry, so the first entry and a
		// later one are unlinked the same way.
		PathList* known = *link;
		if (strcmp(known->path, s) == 0) {
			*link = known->next;
			known->next = pathlist;
			pathlist = known;
			return;
		}
	}
	PathList* plp = static_cast<PathList*>(safe_malloc(sizeof(PathList)));
	if (plp == nullptr) {
		return;
	}
	// The entry joins the list only once its path is copied, so searches never meet one without a
	// path.
	plp->path = CopyText(s);
	if (plp->path == nullptr) {
		Real_Tim_Free(plp);
		return;
	}
	plp->next = pathlist;
	pathlist = plp;
}

// Null always means refused, and by then the message has been sent and the control interface
// closed; callers only need to undo their own work.
void* safe_malloc(uint64_t count) {
	// With 2 set, two requests pass and the third is refused; the counter is then -1, so later
	// requests pass again.
	if (safe_malloc_refuse_after >= 0 && safe_malloc_refuse_after-- == 0) {
		ctl->cmsg(CMSG_FATAL, VERB_NORMAL, "Sorry. Couldn't malloc %d bytes.", static_cast<int>(count));
		ctl->close();
		return nullptr;
	}
	if (count > MAX_SAFE_MALLOC) {
		ctl->cmsg(CMSG_FATAL, VERB_NORMAL, "Strange, I feel like allocating %d bytes. This must be a bug.",
		          count > INT_MAX ? INT_MAX : static_cast<int>(count));
		ctl->close();
		return nullptr;
	}
	// a request for nothing still gets a block, so that null always means refused
	void* p = Mem_Alloc16(count > 0 ? count : 1, TAG_KULIB);
	if (p == nullptr) {
		ctl->cmsg(CMSG_FATAL, VERB_NORMAL, "Sorry. Couldn't malloc %d bytes.", static_cast<int>(count));
		ctl->close();
	}
	return p;
}

// Releases blocks from all three allocators here, since each takes its memory from Mem_Alloc16.
void Real_Tim_Free(void* pt) {
	Mem_Free16(pt);
}

// Unlike safe_malloc, this has no size limit, sends no message and is not counted by the fault
// injection.
void* Real_Tim_Malloc(int sz) {
	return Mem_Alloc16(sz > 0 ? static_cast<uint64_t>(sz) : 1, TAG_KULIB);
}

void* Real_Malloc(unsigned sz) {
	return Mem_Alloc16(sz > 0 ? sz : 1, TAG_KULIB);
}

}  // namespace midi
