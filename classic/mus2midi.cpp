/*
 * Turns a MUS score into a one-track MIDI image in the caller's buffer, one event per pass of a
 * loop. MUS stores a delay after its event while MIDI wants it before, so each delay read is held
 * in pendingDelay and written ahead of the next message. Output goes through midiWriter_t, which
 * stops storing at the capacity, and only the track length is patched into the buffer afterwards.
 * The channel map and last velocities belong to a single call, so conversions share no state.
 */
#include "classic/mus2midi.h"

#include <cstring>

namespace {

const uint32_t MAX_VARLEN = 0x0FFFFFFF;  // the largest a 4-byte MIDI number holds
const int MIDI_HEADER_BYTES = 14;
const int TRACK_HEADER_BYTES = 8;
const int MIDI_DIVISION = 89;  // with the tempo below one tick is one MUS tick
const int PERCUSSION_MUS = 15;
const int PERCUSSION_MIDI = 9;

// MUS controller number to MIDI controller number; 0 is the program change, handled apart.
const byte MidiMap[16] = {0, 0, 1, 7, 10, 11, 91, 93, 64, 67, 120, 123, 126, 127, 121, 0};

enum musEvent_t {
	MUS_RELEASE = 0,
	MUS_PLAY = 1,
	MUS_PITCH = 2,
	MUS_SYSTEM = 3,
	MUS_CONTROLLER = 4,
	MUS_SCOREEND = 6,
};

uint16_t ReadShort(const byte* p) {
	return uint16_t(p[0] | (p[1] << 8));
}

// Output that never writes past its capacity; an overflow is remembered and refuses the whole image.
struct midiWriter_t {
	byte* out;
	int capacity;
	// Bytes stored so far, which is also the index of the next one; it stops growing once capacity
	// is reached.
	int count;
	bool overflow;

	void Byte(int value) {
		if (count >= capacity) {
			overflow = true;
			return;
		}
		out[count++] = byte(value);
	}
	void Short(int value) {
		// High byte first, since MIDI files are big-endian; ReadShort above takes the MUS fields
		// low byte first.
		Byte(value >> 8);
		Byte(value);
	}
	void Int(uint32_t value) {
		Short(int(value >> 16));
		Short(int(value & 0xFFFF));
	}
	void VarLen(uint32_t value) {
		byte bytes[4];
		const int n = WriteVarLen(value, bytes, sizeof(bytes));
		if (n > (int)sizeof(bytes)) {
			return;  // not written: values are clamped to what four bytes hold
		}
		for (int i = 0; i < n; i++) {
			Byte(bytes[i]);
		}
	}
};

}  // namespace

int WriteVarLen(uint32_t value, byte* out, int room) {
	if (value > MAX_VARLEN) {
		value = MAX_VARLEN;
	}
	int n = 1;
	// Counts the seven-bit groups; zero still takes one byte. 200 needs two groups and is written
	// as 0x81 0x48.
	for (uint32_t v = value >> 7; v; v >>= 7) {
		n++;
	}
	// With too little room nothing is written, yet the needed count is returned, so a caller
	// compares it with room to learn whether out was filled.
	if (n <= room) {
		for (int i = 0; i < n; i++) {
			const int shift = 7 * (n - 1 - i);
			out[i] = byte(((value >> shift) & 0x7F) | (i < n - 1 ? 0x80 : 0));
		}
	}
	return n;
}

// Joins seven bits per byte, so 0x81 0x48 gives 200. On false, *pos and *value keep their old
// values because both are stored only after the last byte.
bool ReadVarLen(const byte** pos, const byte* end, uint32_t* value) {
	uint32_t result = 0;
	const byte* p = *pos;
	for (;;) {
		if (p >= end) {
			return false;
		}
		const byte b = *p++;
		// saturates before the shift could drop the top bits
		result = result > (MAX_VARLEN >> 7) ? MAX_VARLEN : (result << 7) | (b & 0x7F);
		if (!(b & 0x80)) {
			break;
		}
	}
	*pos = p;
	*value = result;
	return true;
}

int Mus2Midi(const byte* mus, int musLength, byte* out, int outCapacity, int32_t* midiLength) {
	if (!mus || !out || musLength < 10 || mus[0] != 'M' || mus[1] != 'U' || mus[2] != 'S') {
		return 0;
	}
	const int scoreLength = ReadShort(mus + 4);
	const int scoreStart = ReadShort(mus + 6);
	const int primaryChannels = ReadShort(mus + 8);
	// Both 16-bit fields are widened to int, so their sum cannot wrap.
	if (primaryChannels > 15 || scoreStart + scoreLength > musLength) {
		return 0;
	}

	midiWriter_t w = {out, outCapacity, 0, false};
	w.Int(0x4D546864);  // "MThd"
	w.Int(6);
	w.Short(0);  // format 0
	w.Short(1);
	w.Short(MIDI_DIVISION);
	w.Int(0x4D54726B);  // "MTrk"
	w.Int(0);           // track length, filled in at the end
	// These 11 bytes follow the 22 of the two headers, which gives the 33 of
	// MUS2MIDI_OPENING_BYTES.
	static const byte opening[] = {0x00, 0xFF, 0x51, 0x03, 0x09, 0xA3, 0x1A, 0x00, 0xB9, 0x07, 0x7F};
	for (byte b : opening) {
		w.Byte(b);
	}

	int channelMap[16];
	for (int& c : channelMap) {
		// -1 marks a MUS channel that has no MIDI channel yet; the percussion channel gets its
		// fixed one in advance.
		c = -1;
	}
	channelMap[PERCUSSION_MUS] = PERCUSSION_MIDI;
	int nextChannel = 0;
	int lastVelocity[16];
	for (int& v : lastVelocity) {
		v = 64;
	}
	uint32_t pendingDelay = 0;

	const byte* p = mus + scoreStart;
	const byte* end = p + scoreLength;
	while (p < end && !w.overflow) {
		const byte descriptor = *p++;
		// Bits 4 to 6 hold the type, the low four the channel, and bit 7 tells that a delay
		// follows. 0x91 is a play event on channel 1 with a delay behind it.
		const int type = (descriptor >> 4) & 7;
		const int musChannel = descriptor & 15;
		static const int dataBytes[8] = {1, 1, 1, 2, 2, 0, 0, 0};
		if (end - p < dataBytes[type]) {
			break;  // cut off by the score's end
		}
		byte data[2] = {0, 0};
		for (int i = 0; i < dataBytes[type]; i++) {
			data[i] = p[i];
		}
		p += dataBytes[type];
		int velocity = -1;
		// The note's top bit announces a velocity byte; without it velocity stays -1 and the
		// channel's last one is reused.
		if (type == MUS_PLAY && (data[0] & 0x80)) {
			if (p >= end) {
				break;
			}
			velocity = *p++ & 0x7F;
		}

		// bytes of the MIDI message, status first; none means the event is dropped
		byte message[3];
		int messageLength = 0;
		const bool makesMessage =
		    type != 5 && type != 7 && !((type == MUS_SYSTEM || type == MUS_CONTROLLER) && data[0] > 15);
		if (makesMessage) {
			w.VarLen(pendingDelay);
			pendingDelay = 0;
			if (channelMap[musChannel] < 0) {
				channelMap[musChannel] = nextChannel++;
				// The counter steps over 9, so the 15 other MUS channels get 0 to 8 and 10 to 15
				// and fit exactly.
				if (nextChannel == PERCUSSION_MIDI) {
					nextChannel++;
				}
				w.Byte(0xB0 | channelMap[musChannel]);
				w.Byte(7);
				w.Byte(127);
				// The delay already written now belongs to this volume message, so the event's own
				// message needs this zero delay in front of it.
				w.Byte(0);
			}
			const int channel = channelMap[musChannel];
			switch (type) {
				case MUS_RELEASE:
					message[0] = byte(0x80 | channel);
					message[1] = data[0] & 0x7F;
					message[2] = 64;
					messageLength = 3;
					break;
				case MUS_PLAY:
					if (velocity >= 0) {
						lastVelocity[channel] = velocity;
					}
					message[0] = byte(0x90 | channel);
					message[1] = data[0] & 0x7F;
					message[2] = byte(lastVelocity[channel]);
					messageLength = 3;
					break;
				case MUS_PITCH:
					message[0] = byte(0xE0 | channel);
					message[1] = 0;
					// The MUS value fills the upper seven bits of MIDI's 14-bit bend: 128 becomes
					// 64, the centre.
					message[2] = data[0] >> 1;
					messageLength = 3;
					break;
				case MUS_SYSTEM:
					message[0] = byte(0xB0 | channel);
					message[1] = MidiMap[data[0]];
					message[2] = data[1] == 12 ? byte((primaryChannels + 1) & 0x7F) : 0;
					messageLength = 3;
					break;
				case MUS_CONTROLLER:
					if (data[0] == 0) {
						message[0] = byte(0xC0 | channel);
						message[1] = data[1] & 0x7F;
						messageLength = 2;
					} else {
						message[0] = byte(0xB0 | channel);
						message[1] = MidiMap[data[0]];
						message[2] = data[1] & 0x7F;
						messageLength = 3;
					}
					break;
				case MUS_SCOREEND:
					message[0] = 0xFF;
					message[1] = 0x2F;
					message[2] = 0x00;
					messageLength = 3;
					break;
			}
			for (int i = 0; i < messageLength; i++) {
				w.Byte(message[i]);
			}
			if (type == MUS_SCOREEND) {
				break;  // nothing may follow the end of the track
			}
		}

		if (descriptor & 0x80) {
			uint32_t delay = 0;
			if (!ReadVarLen(&p, end, &delay)) {
				break;
			}
			// a dropped event's delay adds to the one still waiting
			pendingDelay = makesMessage ? delay : pendingDelay + delay;
			// Both parts are at most MAX_VARLEN, so the sum fits 32 bits before it is cut back.
			if (pendingDelay > MAX_VARLEN) {
				pendingDelay = MAX_VARLEN;
			}
		} else if (makesMessage) {
			pendingDelay = 0;
		}
	}
	if (w.overflow) {
		return 0;
	}
	const uint32_t trackLength = uint32_t(w.count - MIDI_HEADER_BYTES - TRACK_HEADER_BYTES);
	// Offset 18 is the length field: 14 header bytes plus the four of "MTrk". Without overflow at
	// least 33 bytes were stored, so these writes stay inside out.
	out[18] = byte(trackLength >> 24);
	out[19] = byte(trackLength >> 16);
	out[20] = byte(trackLength >> 8);
	out[21] = byte(trackLength);
	*midiLength = w.count;
	return 1;
}
