// Arbitrary bytes through the path, filter, quoting and UTF-8 helpers of kuStr.
// The input is split at its first line feed: the part before is also used as
// a filter, extension or search text against the part after.

#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/support/Fuzz.h"
#include "kulib/Str.h"

namespace {

void Paths(const char* text) {
	kuStr out;
	const kuStr s(text);
	s.ExtractFilePath(out);
	s.ExtractFileName(out);
	s.ExtractFileBase(out);
	s.ExtractFileExtension(out);
	kuStr::StripMediaName(text, out);
	(void)s.FileNameHash();
	kuStr edit(text);
	edit.SetFileExtension("map");
	edit = text;
	edit.StripFileExtension();
	edit = text;
	edit.StripAbsoluteFileExtension();
	edit = text;
	edit.DefaultFileExtension(".tga");
	edit = text;
	edit.DefaultPath("base/");
	edit.AppendPath(text);
	edit.StripFilename();
	edit = text;
	edit.StripPath();
	edit = text;
	edit.BackSlashesToSlashes();
	edit.SlashesToBackSlashes();
	edit.StripQuotes();
	edit = text;
	edit.StripTrailingWhitespace();
	edit.RemoveColors();
	KuFuzzCheck(edit.Length() == static_cast<int>(strlen(edit.c_str())));
	(void)kuStr::LengthWithoutColors(text);
	(void)kuStr::IsNumeric(text);
}

void Pairs(const char* a, const char* b) {
	(void)kuStr::Filter(a, b, true);
	(void)kuStr::Filter(a, b, false);
	(void)kuStr::CheckExtension(b, a);
	(void)kuStr::FindText(b, a, false);
	KuFuzzCheck(kuStr::IcmpPath(a, b) == -kuStr::IcmpPath(b, a) || strcmp(a, b) == 0);
	(void)kuStr::IcmpNoColor(a, b);
	kuStr s(b);
	s.Replace(a, "xy");
	s = b;
	s.StripLeading(a);
	s.StripTrailing(a);
	s.Insert(a, static_cast<int>(strlen(a)) - 3);
	KuFuzzCheck(s.Length() == static_cast<int>(strlen(s.c_str())));
}

// The same edits on a small static buffer, which must cut instead of
// overflowing. It sits on the heap so that a write past it is caught.
void StaticBuffer(const char* text) {
	KuFuzzExpectAssert cut("amount <= GetAlloced()");
	kuStrStatic<24>* s = new kuStrStatic<24>(text);
	KuFuzzCheck(s->Length() < 24 && s->Length() == static_cast<int>(strlen(s->c_str())));
	s->DefaultPath("base/some/folder/");
	s->AppendPath(text);
	s->SetFileExtension("extension");
	s->Insert(text, 3);
	s->Append(text);
	*s += *s;
	s->AppendUTF8Char(0x10FFFF);
	kuStr::StripMediaName(s->c_str(), *s);
	s->Mid(1, 30, *s);
	KuFuzzCheck(s->Length() < 24 && s->Length() == static_cast<int>(strlen(s->c_str())));
	delete s;
}

// Windows given by the caller, including negative and extreme ones.
void Windows(const uint8_t* data, size_t size, const char* text) {
	if (size < 8) {
		return;
	}
	int start, count;
	memcpy(&start, data, sizeof(start));
	memcpy(&count, data + 4, sizeof(count));
	const kuStr s(text);
	kuStr out;
	const char* r = s.Mid(start, count, out);
	KuFuzzCheck(r == nullptr || (out.Length() <= s.Length() && out.Length() <= count));
	s.Right(count, out);
	s.Left(count, out);
	(void)kuStr::Cmpn(text, text + (text[0] != '\0'), count);
	(void)kuStr::Icmpn(text, "some text", count);
	(void)kuStr::IcmpnPath(text, "some/path", count);
	(void)kuStr::FindChar(text, 'a', start, count);
	(void)kuStr::FindText(text, "ab", false, start, count);
	int idx = start;
	if (idx >= 0 && idx < s.Length()) {
		(void)kuStr::UTF8Char(text, idx);
		KuFuzzCheck(idx <= s.Length());
	}
	kuStr edit(text);
	edit.Insert("xyz", start);
	KuFuzzCheck(edit.Length() == s.Length() + 3);
}

void Quoting(const char* text) {
	const std::string quoted = kuStr::CStyleQuote(text);
	const char* back = kuStr::CStyleUnQuote(quoted.c_str());
	if (strlen(text) < 4000) {
		KuFuzzCheck(strcmp(back, text) == 0);
	}
	(void)kuStr::CStyleUnQuote(text);
}

void Utf8(const uint8_t* data, size_t size, const char* text) {
	utf8Encoding_t encoding;
	const bool valid = kuStr::IsValidUTF8(data, static_cast<int>(size), encoding);
	(void)kuStr::UTF8Length(reinterpret_cast<const uint8_t*>(text));
	const int length = static_cast<int>(strlen(text));
	kuStr rebuilt;
	int idx = 0;
	while (idx < length) {
		rebuilt.AppendUTF8Char(kuStr::UTF8Char(text, idx));
		KuFuzzCheck(idx <= length);
	}
	// Valid text decodes and encodes back to the same bytes.
	if (valid && length == static_cast<int>(size)) {
		KuFuzzCheck(rebuilt.Length() == length && memcmp(rebuilt.c_str(), text, length) == 0);
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 65536) {
		return 0;
	}
	const std::string whole(reinterpret_cast<const char*>(data), size);
	const char* text = whole.c_str();  // stops at the first zero byte, as every caller's text would
	const std::string::size_type split = whole.find('\n');
	const std::string first = whole.substr(0, split);
	const std::string second = split == std::string::npos ? std::string() : whole.substr(split + 1);
	try {
		Paths(text);
		Pairs(first.c_str(), second.c_str());
		StaticBuffer(text);
		Windows(data, size, text);
		Quoting(text);
		Utf8(data, size, text);
	} catch (const kuException&) {
	} catch (const kuTestFatalError& fatal) {
		KuFuzzAcceptFatal(fatal, {});  // bad input is never fatal here
	}
	return 0;
}
