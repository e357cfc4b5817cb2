/*
 * Builds blocks of action bytes through chained calls, each appending to one growing buffer and
 * returning the same object. Methods for records with a payload put its bytes together first and
 * hand them to Record, while Op writes a bare code byte. Labels and branches only note positions
 * in the buffer, and Bytes fills in the offsets before it returns a copy. A function or With body
 * comes in as finished bytes from an assembler of its own, so its labels are resolved apart from
 * those of the block around it.
 */
#ifndef SWF_TESTS_SWFACTIONASSEMBLER_H
#define SWF_TESTS_SWFACTIONASSEMBLER_H

// Action records for the interpreter's tests, laid out as the container
// stores them: a code byte, for codes from 0x80 a 16-bit length and the
// payload. Branches name labels, resolved when the block is taken.

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "swf/SWFScriptFunction.h"

using actionBytes_t = std::vector<uint8_t>;

class kuActionAssembler {
public:
	// Writes no length, so a code from 0x80 up has to go through Record, even with an empty
	// payload.
	kuActionAssembler& Op(int code) {
		out.push_back(static_cast<uint8_t>(code));
		return *this;
	}
	kuActionAssembler& Record(int code, const actionBytes_t& payload) {
		out.push_back(static_cast<uint8_t>(code));
		// Counts the payload alone, without the code and length bytes. Only 16 bits are written,
		// so a payload must stay below 65536 bytes.
		Le(static_cast<uint32_t>(payload.size()), 2);
		out.insert(out.end(), payload.begin(), payload.end());
		return *this;
	}
	// ---- Push, one record per value
	kuActionAssembler& Str(const std::string& s) {
		// The first 0 is the type byte and the last one ends the text: "ab" becomes 0, 'a', 'b',
		// 0.
		actionBytes_t p = {0};
		p.insert(p.end(), s.begin(), s.end());
		p.push_back(0);
		return Record(Action_Push, p);
	}
	kuActionAssembler& Float(float f) {
		uint32_t bits;
		memcpy(&bits, &f, 4);
		return Record(Action_Push, Cat({1}, LeBytes(bits, 4)));
	}
	kuActionAssembler& Null() { return Record(Action_Push, {2}); }
	kuActionAssembler& Undef() { return Record(Action_Push, {3}); }
	kuActionAssembler& Reg(int r) { return Record(Action_Push, {4, static_cast<uint8_t>(r)}); }
	kuActionAssembler& Bool(bool b) { return Record(Action_Push, {5, static_cast<uint8_t>(b ? 1 : 0)}); }
	// the high 32 bits first, each half little-endian
	kuActionAssembler& Double(double d) {
		// For 1.0 the bits are 0x3FF0000000000000, so the payload is 6, then 0, 0, 0xF0, 0x3F,
		// then four zeros.
		uint64_t bits;
		memcpy(&bits, &d, 8);
		return Record(Action_Push, Cat(Cat({6}, LeBytes(static_cast<uint32_t>(bits >> 32), 4)),
		                               LeBytes(static_cast<uint32_t>(bits), 4)));
	}
	kuActionAssembler& Int(int i) { return Record(Action_Push, Cat({7}, LeBytes(static_cast<uint32_t>(i), 4))); }
	kuActionAssembler& Const(int index) {
		// The smallest form is taken: 255 gives 8, 255 and 300 gives 9, 44, 1. A test that wants
		// type 9 with a small index must write it through Record.
		if (index < 256) {
			return Record(Action_Push, {8, static_cast<uint8_t>(index)});
		}
		return Record(Action_Push, Cat({9}, LeBytes(static_cast<uint32_t>(index), 2)));
	}
	// ---- records with payloads
	kuActionAssembler& Pool(const std::vector<std::string>& strings) {
		actionBytes_t p = LeBytes(static_cast<uint32_t>(strings.size()), 2);
		for (const std::string& s : strings) {
			p.insert(p.end(), s.begin(), s.end());
			p.push_back(0);
		}
		return Record(Action_ConstantPool, p);
	}
	kuActionAssembler& StoreRegister(int r) { return Record(Action_StoreRegister, {static_cast<uint8_t>(r)}); }
	kuActionAssembler& GotoFrame(int f) { return Record(Action_GotoFrame, LeBytes(static_cast<uint32_t>(f), 2)); }
	kuActionAssembler& SetTarget(const std::string& path) { return Record(Action_SetTarget, Text(path)); }
	kuActionAssembler& GoToLabel(const std::string& label) { return Record(Action_GoToLabel, Text(label)); }
	kuActionAssembler& GotoFrame2(bool play, int bias = -1) {
		// Bit 1 announces the two bias bytes. A bias of 0 is still written, as 2, 0, 0 without
		// play; a negative one leaves them out.
		actionBytes_t p = {static_cast<uint8_t>((play ? 1 : 0) | (bias >= 0 ? 2 : 0))};
		if (bias >= 0) {
			p = Cat(p, LeBytes(static_cast<uint32_t>(bias), 2));
		}
		return Record(Action_GotoFrame2, p);
	}
	kuActionAssembler& With(const actionBytes_t& body) {
		// The record's length covers just the two-byte body size; the body follows outside the
		// record.
		Record(Action_With, LeBytes(static_cast<uint32_t>(body.size()), 2));
		out.insert(out.end(), body.begin(), body.end());
		return *this;
	}
	kuActionAssembler& DefineFunction(const std::string& name, const std::vector<std::string>& parms,
	                                  const actionBytes_t& body) {
		actionBytes_t p = Text(name);
		p = Cat(p, LeBytes(static_cast<uint32_t>(parms.size()), 2));
		for (const std::string& s : parms) {
			p = Cat(p, Text(s));
		}
		p = Cat(p, LeBytes(static_cast<uint32_t>(body.size()), 2));
		// The payload ends with the body size, so the body's bytes must come directly after this
		// record and are not in its length.
		Record(Action_DefineFunction, p);
		out.insert(out.end(), body.begin(), body.end());
		return *this;
	}
	kuActionAssembler& DefineFunction2(const std::string& name, int registerCount, int flags,
	                                   const std::vector<std::pair<int, std::string>>& parms,
	                                   const actionBytes_t& body) {
		actionBytes_t p = Text(name);
		p = Cat(p, LeBytes(static_cast<uint32_t>(parms.size()), 2));
		p.push_back(static_cast<uint8_t>(registerCount));
		p = Cat(p, LeBytes(static_cast<uint32_t>(flags), 2));
		for (const auto& [reg, s] : parms) {
			p.push_back(static_cast<uint8_t>(reg));
			p = Cat(p, Text(s));
		}
		p = Cat(p, LeBytes(static_cast<uint32_t>(body.size()), 2));
		Record(Action_DefineFunction2, p);
		out.insert(out.end(), body.begin(), body.end());
		return *this;
	}
	// ---- branches
	kuActionAssembler& Label(const std::string& name) {
		// Marks where the next record will start. Reusing a name moves the label for all its
		// branches, earlier ones included, since they are resolved in Bytes.
		labels[name] = out.size();
		return *this;
	}
	kuActionAssembler& Jump(const std::string& label) { return Branch(Action_Jump, label); }
	kuActionAssembler& If(const std::string& label) { return Branch(Action_If, label); }
	// A branch by a raw offset from the end of its record.
	kuActionAssembler& JumpBy(int offset) { return Record(Action_Jump, LeBytes(static_cast<uint32_t>(offset), 2)); }

	actionBytes_t Bytes() {
		for (const auto& [at, label] : branches) {
			// Offsets count from the end of the two-byte field, which also ends the record. A jump
			// to itself at position 0 has its field at 3, so the offset is 0 - 5 = -5, stored as
			// 251, 255. A label that was not set makes at() throw.
			const int offset = static_cast<int>(labels.at(label)) - static_cast<int>(at + 2);
			out[at] = static_cast<uint8_t>(offset & 255);
			out[at + 1] = static_cast<uint8_t>((offset >> 8) & 255);
		}
		return out;
	}

private:
	actionBytes_t out;
	std::map<std::string, size_t> labels;
	std::vector<std::pair<size_t, std::string>> branches;  // offset field positions

	void Le(uint32_t v, int n) {
		for (int i = 0; i < n; i++) {
			out.push_back(static_cast<uint8_t>(v >> (8 * i)));
		}
	}
	static actionBytes_t LeBytes(uint32_t v, int n) {
		actionBytes_t b;
		for (int i = 0; i < n; i++) {
			b.push_back(static_cast<uint8_t>(v >> (8 * i)));
		}
		return b;
	}
	static actionBytes_t Cat(actionBytes_t a, const actionBytes_t& b) {
		a.insert(a.end(), b.begin(), b.end());
		return a;
	}
	static actionBytes_t Text(const std::string& s) {
		actionBytes_t b(s.begin(), s.end());
		b.push_back(0);
		return b;
	}
	kuActionAssembler& Branch(int code, const std::string& label) {
		// The two zeros hold the offset's place and end the buffer, so the field starts at size -
		// 2 as long as nothing is appended in between.
		Record(code, {0, 0});
		branches.push_back({out.size() - 2, label});
		return *this;
	}
};

#endif
