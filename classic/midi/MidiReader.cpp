// Standard MIDI files (formats 0, 1 and 2) from a file or from memory, read
// into a time-ordered list in ticks and groomed into the playback event array.

#include <cmath>
#include <cstring>

#include "classic/midi/MidiLocal.h"

namespace midi {

namespace {

// Parses a MIDI stream into a linked list of events timed in ticks, then turns the list into an
// array timed in output frames. read_midi_file and read_midi_buffer choose the byte source and
// call read_midi, which checks the header, runs read_track for the tracks and ends with
// groom_list. read_track takes events from read_midi_event and inserts them by time. Source, list,
// clock and running status are variables of this namespace, so songs must be read one after
// another, not from two threads at once.
struct EventNode {
	MidiEvent event;
	EventNode* next;
};

// Starts with a placeholder node at tick 0 made by read_midi, so read_track can insert after a
// node with no special case for an empty list.
EventNode* evlist = nullptr;
// Counts the placeholder too. groom_list sizes its array from this, so an insert without the
// increment would overrun it.
int32_t event_count = 0;
int32_t at = 0;

// A non-null fp selects the file; otherwise the local_buffer variables describe the source.
// Neither is owned here.
kuFile* fp = nullptr;
const uint8_t* local_buffer = nullptr;
uint64_t local_buffer_length = 0;
// Stays within local_buffer_length, so the unsigned subtractions for what is left can't wrap.
uint64_t local_buffer_cur = 0;

// Frames per tick: the whole part here, the remainder below in 1/65536 of a frame.
int32_t sample_increment = 0;
int32_t sample_correction = 0;

// Running status and parameter selections; reset for every track, so that no
// song reads differently after another.
uint8_t laststatus = 0;
uint8_t lastchan = 0;
uint8_t nrpn = 0;
uint8_t rpn_msb[16];
uint8_t rpn_lsb[16];

const char* const label[8] = {
    "Text event: ", "Text: ", "Copyright: ", "Track name: ", "Instrument: ", "Lyric: ", "Marker: ", "Cue point: "};

void ResetParserState() {
	laststatus = 0;
	lastchan = 0;
	nrpn = 0;
	memset(rpn_msb, 0, sizeof(rpn_msb));
	memset(rpn_lsb, 0, sizeof(rpn_lsb));
}

// Returns the number of whole items, like fread; callers compare it with the count they asked for
// to notice the end of data.
int64_t read_local(void* buffer, int64_t size, int64_t count) {
	if (fp != nullptr) {
		const int64_t want = size * count;
		const int got = fp->Read(buffer, static_cast<int>(want));
		return got / size;
	}
	const uint64_t want = static_cast<uint64_t>(size * count);
	const uint64_t left = local_buffer_length - local_buffer_cur;
	if (want <= left) {
		memcpy(buffer, local_buffer + local_buffer_cur, want);
		local_buffer_cur += want;
		return count;
	}
	// what remains arrives, but the position stays where it was
	memcpy(buffer, local_buffer + local_buffer_cur, left);
	return static_cast<int64_t>(left) / size;
}

void skip_local(uint64_t len) {
	if (fp != nullptr) {
		skip(fp, len);
		return;
	}
	if (len > local_buffer_length - local_buffer_cur) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "skip_local failed on memory buffer");
		return;
	}
	local_buffer_cur += len;
}

// Ends where the data ends; unsigned so that endless continuation bytes only wrap.
uint32_t getvl() {
	uint32_t l = 0;
	uint8_t c;
	for (;;) {
		if (read_local(&c, 1, 1) != 1) {
			return l;
		}
		// Seven bits per byte, high bits first: 0x81 0x48 gives 1, then 1 * 128 + 72 = 200.
		l = (l << 7) | (c & 0x7f);
		if (!(c & 0x80)) {
			return l;
		}
	}
}

void free_list() {
	for (EventNode* n = evlist; n != nullptr;) {
		EventNode* next = n->next;
		Real_Tim_Free(n);
		n = next;
	}
	evlist = nullptr;
}

// Kinds of read_midi_event's result.
enum { READ_EVENT, READ_NOTHING, READ_TRACK_END, READ_FAILED };

// One event into *node (allocated here) or nothing.
int read_midi_event(EventNode** node) {
	// Loops until there is something to return. Messages that make no node are consumed here, but
	// their deltas still count, because at is advanced first.
	for (;;) {
		const uint32_t delta = getvl();
		// ticks saturate instead of overflowing
		const int64_t t = static_cast<int64_t>(at) + delta;
		at = t > INT32_MAX ? INT32_MAX : static_cast<int32_t>(t);

		uint8_t me;
		if (read_local(&me, 1, 1) != 1) {
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: read_midi_event: %s", current_filename, "unexpected end of data");
			return READ_FAILED;
		}
		if (me == 0xF0 || me == 0xF7) {
			skip_local(getvl());
			continue;
		}
		if (me == 0xFF) {
			uint8_t type;
			if (read_local(&type, 1, 1) != 1) {
				ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: read_midi_event: %s", current_filename,
				          "unexpected end of data");
				return READ_FAILED;
			}
			const uint32_t len = getvl();
			if (type > 0 && type < 16) {
				// Widened before the + 1, so that a length of 0xFFFFFFFF doesn't wrap to an
				// allocation of 0 bytes.
				char* s = static_cast<char*>(safe_malloc(static_cast<uint64_t>(len) + 1));
				if (s == nullptr) {
					return READ_FAILED;
				}
				if (read_local(s, 1, len) == static_cast<int64_t>(len)) {
					s[len] = 0;
					for (uint32_t i = 0; i < len; i++) {
						if (static_cast<uint8_t>(s[i]) < 32 || static_cast<uint8_t>(s[i]) > 127) {
							s[i] = '.';
						}
					}
					ctl->cmsg(CMSG_TEXT, VERB_VERBOSE, "%s%s", label[type > 7 ? 0 : type], s);
				}
				Real_Tim_Free(s);
			} else if (type == 0x2F) {
				return READ_TRACK_END;
			} else if (type == 0x51) {
				// A tempo has 24 bits, more than p1 and p2 hold, so its low byte travels in chan.
				// 07 A1 20 is 7 * 65536 + 161 * 256 + 32 = 500000 microseconds per quarter note;
				// groom_list puts it together again.
				uint8_t abc[3];
				if (read_local(abc, 1, 3) != 3) {
					ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: read_midi_event: %s", current_filename,
					          "unexpected end of data");
					return READ_FAILED;
				}
				*node = static_cast<EventNode*>(safe_malloc(sizeof(EventNode)));
				if (*node == nullptr) {
					return READ_FAILED;
				}
				(*node)->event = MidiEvent{at, abc[2], EVENT_TEMPO, abc[0], abc[1]};
				return READ_EVENT;
			} else {
				ctl->cmsg(CMSG_INFO, VERB_DEBUG, "(Meta event type 0x%02x, length %ld)", type, static_cast<long>(len));
				skip_local(len);
			}
			continue;
		}

		// Without the top bit this is already the first data byte, and the last status applies
		// again (running status). After 93 3C 40 and a delta, 40 40 is another note-on for channel
		// 3.
		uint8_t a = me;
		if (a & 0x80) {
			lastchan = a & 0x0F;
			laststatus = (a >> 4) & 0x07;
			if (read_local(&a, 1, 1) != 1) {
				ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: read_midi_event: %s", current_filename,
				          "unexpected end of data");
				return READ_FAILED;
			}
		}
		// Data is cut to 0..127 here; groom_list relies on that when it indexes drumset and
		// tonebank by p1 without a range check.
		a &= 0x7F;
		uint8_t b = 0;
		// Program change (4) and channel pressure (5) carry one data byte; a second read would eat
		// the next delta.
		const bool twoBytes = laststatus <= 3 || laststatus == 6;
		if (twoBytes) {
			if (read_local(&b, 1, 1) != 1) {
				ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: read_midi_event: %s", current_filename,
				          "unexpected end of data");
				return READ_FAILED;
			}
			b &= 0x7F;
		}

		uint8_t kind = EVENT_NONE;
		uint8_t p1 = a, p2 = b;
		switch (laststatus) {
			case 0:
				kind = EVENT_NOTE_OFF;
				break;
			case 1:
				kind = EVENT_NOTE_ON;
				break;
			case 2:
				kind = EVENT_KEY_PRESSURE;
				break;
			case 3:
				p1 = b;
				p2 = 0;
				switch (a) {
					case 0:
						kind = EVENT_BANK;
						break;
					case 6:
						// Data entry applies to the parameter selected before it. A non-registered
						// one is just logged; registered 0,0 sets the bend range and 7F,7F puts it
						// back to 2.
						if (nrpn) {
							ctl->cmsg(CMSG_INFO, VERB_DEBUG, "(Data entry (MSB) for NRPN %02x,%02x: %ld)",
							          rpn_msb[lastchan], rpn_lsb[lastchan], static_cast<long>(b));
							break;
						}
						switch ((rpn_msb[lastchan] << 8) | rpn_lsb[lastchan]) {
							case 0x0000:
								kind = EVENT_BEND_RANGE;
								break;
							case 0x7F7F:
								kind = EVENT_BEND_RANGE;
								p1 = 2;
								break;
							default:
								ctl->cmsg(CMSG_INFO, VERB_DEBUG, "(Data entry (MSB) for RPN %02x,%02x: %ld)",
								          rpn_msb[lastchan], rpn_lsb[lastchan], static_cast<long>(b));
								break;
						}
						break;
					case 7:
						kind = EVENT_VOLUME;
						break;
					case 10:
						kind = EVENT_PAN;
						break;
					case 11:
						kind = EVENT_EXPRESSION;
						break;
					case 32:
						if (b == 0) {
							kind = EVENT_BANK;
						} else {
							ctl->cmsg(CMSG_INFO, VERB_DEBUG, "(Strange: tone bank change 0x20%02x)", b);
						}
						break;
					case 64:
						kind = EVENT_SUSTAIN;
						break;
					case 98:
						nrpn = 1;
						rpn_lsb[lastchan] = b;
						break;
					case 99:
						nrpn = 1;
						rpn_msb[lastchan] = b;
						break;
					case 100:
						nrpn = 0;
						rpn_msb[lastchan] = b;
						break;
					case 101:
						nrpn = 0;
						rpn_lsb[lastchan] = b;
						break;
					case 120:
						kind = EVENT_SOUNDS_OFF;
						break;
					case 121:
						kind = EVENT_RESET_CONTROLLERS;
						break;
					case 123:
						kind = EVENT_NOTES_OFF;
						break;
					default:
						ctl->cmsg(CMSG_INFO, VERB_DEBUG, "(Control %d: %d)", a, b);
						break;
				}
				break;
			case 4:
				kind = EVENT_PROGRAM;
				break;
			case 5:
				break;
			case 6:
				kind = EVENT_PITCH_WHEEL;
				break;
			default:
				ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "*** Can't happen: status 0x%02X, channel 0x%02X", laststatus,
				          lastchan);
				break;
		}
		if (kind == EVENT_NONE) {
			continue;
		}
		*node = static_cast<EventNode*>(safe_malloc(sizeof(EventNode)));
		if (*node == nullptr) {
			return READ_FAILED;
		}
		(*node)->event = MidiEvent{at, lastchan, kind, p1, p2};
		return READ_EVENT;
	}
}

// 0 at the track's end, -1 without a track header, -2 on a corrupt track.
int read_track(int append) {
	// A merge starts at the placeholder, an append at the last node. Times within a track can't
	// decrease, so meep moves forward only and a track is merged in one pass over the list.
	EventNode* meep = evlist;
	if (append) {
		while (meep->next != nullptr) {
			meep = meep->next;
		}
		at = meep->event.time;
	} else {
		at = 0;
	}
	ResetParserState();

	char tmp[4];
	uint8_t lengthBytes[4];
	if (read_local(tmp, 1, 4) != 4 || read_local(lengthBytes, 1, 4) != 4) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: Can't read track header.", current_filename);
		return -1;
	}
	if (memcmp(tmp, "MTrk", 4) != 0) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: Corrupt MIDI file.", current_filename);
		return -2;
	}
	// Ends at the end-of-track event or on a failure, not at the length given in the track header.
	for (;;) {
		EventNode* node = nullptr;
		const int result = read_midi_event(&node);
		if (result == READ_TRACK_END) {
			return 0;
		}
		if (result == READ_FAILED) {
			return -2;
		}
		// after every earlier node of a lower time: a track keeps its order, and in a
		// merge it goes before earlier tracks' events of the same time
		EventNode* next = meep->next;
		while (next != nullptr && next->event.time < node->event.time) {
			meep = next;
			next = meep->next;
		}
		node->next = next;
		meep->next = node;
		meep = node;
		event_count++;
	}
}

// Takes microseconds and ticks per quarter note and gives frames per tick in 16.16 fixed point. At
// 44100 Hz, 500000 and 96 make 229.6875, kept as 229 and 45056 (0.6875 * 65536).
void compute_sample_increment(int32_t tempo, int32_t divisions) {
	double a = static_cast<double>(tempo) * play_mode->rate * (65536.0 / 1000000.0) / divisions;
	a = a < 0 ? 0 : (a > 4294967295.0 ? 4294967295.0 : a);
	const uint32_t u = static_cast<uint32_t>(a);
	sample_correction = static_cast<int32_t>(u & 0xFFFF);
	sample_increment = static_cast<int32_t>(u >> 16);
	ctl->cmsg(CMSG_INFO, VERB_DEBUG, "Samples per delta-t: %d (correction %d)", sample_increment, sample_correction);
}

// Follows bank, drum set and program per channel to drop changes that alter nothing, marks the
// instruments that notes need, and converts ticks to frames. The list is freed on success and
// failure alike.
MidiEvent* groom_list(int32_t divisions, int32_t* eventsp, int32_t* samplesp) {
	int32_t current_bank[16], current_set[16], current_program[16];
	for (int i = 0; i < 16; i++) {
		current_bank[i] = 0;
		current_set[i] = 0;
		current_program[i] = default_program;
	}
	compute_sample_increment(500000, divisions);

	// The extra place is for the EVENT_END written after the loop; skipped events just leave
	// places over.
	MidiEvent* const groomed = static_cast<MidiEvent*>(safe_malloc(sizeof(MidiEvent) * (uint64_t(event_count) + 1)));
	if (groomed == nullptr) {
		free_list();
		return nullptr;
	}
	MidiEvent* lp = groomed;
	int64_t frames = 0;
	int64_t cum = 0;  // fractions of a frame, 1/65536
	int32_t st = 0;   // previous tick time
	bool leading_silence = true;
	int32_t our_event_count = 0;

	for (EventNode* meep = evlist; meep != nullptr; meep = meep->next) {
		MidiEvent& e = meep->event;
		const int c = e.chan;
		const bool drums = c < 16 && ((drumchannels >> c) & 1);  // a tempo node keeps a byte in chan
		bool skip_this_event = false;
		bool ends_silence = false;
		ctl->cmsg(CMSG_INFO, VERB_DEBUG_SILLY, "%6d: ch %2d: event %d (%d,%d)", e.time, c + 1, e.kind, e.p1, e.p2);
		switch (e.kind) {
			case EVENT_TEMPO:
				compute_sample_increment(e.chan + 256 * e.p2 + 65536 * e.p1, divisions);
				skip_this_event = true;
				break;
			case EVENT_PROGRAM:
				if (drums) {
					if (drumset[e.p1] == nullptr) {
						ctl->cmsg(CMSG_WARNING, VERB_VERBOSE, "Drum set %d is undefined", e.p1);
						// Replaced before the comparison and in the node itself, so the stored
						// event carries the fallback number too.
						e.p1 = 0;
					}
					if (current_set[c] != e.p1) {
						current_set[c] = e.p1;
					} else {
						skip_this_event = true;
					}
				} else {
					if (current_program[c] != -1 && current_program[c] != e.p1) {
						current_program[c] = e.p1;
					} else {
						skip_this_event = true;
					}
				}
				break;
			case EVENT_NOTE_ON:
				if (drums) {
					// The index is 0 or a number found defined above, so drumset[0], like
					// tonebank[0], must exist before a song is read.
					PatchSlot* slot = &drumset[current_set[c]]->tone[e.p1 & 127];
					if (slot->instrument == nullptr) {
						slot->instrument = LOAD_MARK;
					}
				} else if (current_program[c] != -1) {
					PatchSlot* slot = &tonebank[current_bank[c]]->tone[current_program[c] & 127];
					if (slot->instrument == nullptr) {
						slot->instrument = LOAD_MARK;
					}
				}
				ends_silence = true;
				break;
			case EVENT_BANK:
				if (drums) {
					skip_this_event = true;
					break;
				}
				if (tonebank[e.p1] == nullptr) {
					ctl->cmsg(CMSG_WARNING, VERB_VERBOSE, "Tone bank %d is undefined", e.p1);
					e.p1 = 0;
				}
				if (current_bank[c] != e.p1) {
					current_bank[c] = e.p1;
				} else {
					skip_this_event = true;
				}
				break;
			default:
				break;
		}

		const int32_t dt = e.time - st;
		// Time stands still until the first note-on, and the flag is cleared after this step, so
		// that note lands on frame 0. At 229.6875 frames per tick, a first note at tick 96 gets
		// frame 0 and one at tick 192 gets 22050.
		if (dt != 0 && !leading_silence) {
			frames += static_cast<int64_t>(sample_increment) * dt;
			cum += static_cast<int64_t>(sample_correction) * dt;
			// Carries whole frames over so that rounding doesn't build up: 48 ticks of 229 +
			// 45056/65536 make 10992 + 33 = 11025 frames.
			if (cum >= 65536) {
				frames += cum >> 16;
				cum &= 0xFFFF;
			}
		}
		// Moves on for skipped events as well, since their ticks have been dealt with above.
		st = e.time;
		if (ends_silence) {
			leading_silence = false;
		}
		if (frames > INT32_MAX) {
			frames = INT32_MAX;  // saturates rather than wrapping
		}
		if (!skip_this_event) {
			*lp = e;
			lp->time = static_cast<int32_t>(frames);
			lp++;
			our_event_count++;
		}
	}
	lp->time = static_cast<int32_t>(frames);
	lp->chan = 0;
	lp->kind = EVENT_END;
	lp->p1 = lp->p2 = 0;
	our_event_count++;
	free_list();
	*eventsp = our_event_count;
	*samplesp = static_cast<int32_t>(frames);
	return groomed;
}

// The caller must have set up the source. count and sp are written only when groom_list succeeds;
// on failure they stay as they were and the result is null.
MidiEvent* read_midi(int32_t* count, int32_t* sp) {
	event_count = 0;
	at = 0;
	evlist = nullptr;
	const bool fromMemory = fp == nullptr;

	char tmp[4];
	uint8_t lengthBytes[4];
	if (read_local(tmp, 1, 4) != 4 || read_local(lengthBytes, 1, 4) != 4) {
		if (fromMemory) {
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "Not a MIDI file!");
		} else {
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: Not a MIDI file!", current_filename);
		}
		return nullptr;
	}
	const uint32_t len =
	    static_cast<uint32_t>(lengthBytes[0]) << 24 | lengthBytes[1] << 16 | lengthBytes[2] << 8 | lengthBytes[3];
	if (memcmp(tmp, "MThd", 4) != 0 || len < 6) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: Not a MIDI file!", current_filename);
		return nullptr;
	}
	uint8_t fields[6];
	if (read_local(fields, 1, 6) != 6) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: Not a MIDI file!", current_filename);
		return nullptr;
	}
	const int format = fields[0] << 8 | fields[1];
	const int16_t tracks = static_cast<int16_t>(fields[2] << 8 | fields[3]);
	const int16_t division = static_cast<int16_t>(fields[4] << 8 | fields[5]);
	int32_t divisions = division;
	if (division < 0) {
		divisions = -(division / 256) * (division & 255);
	}
	if (len > 6) {
		ctl->cmsg(CMSG_WARNING, VERB_NORMAL, "%s: MIDI file header size %ld bytes", current_filename,
		          static_cast<long>(len));
		skip_local(len - 6);
	}
	if (format > 2) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: Unknown MIDI file format %d", current_filename, format);
		return nullptr;
	}
	if (divisions <= 0) {
		// no tick length: times would be infinite
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: Not a MIDI file!", current_filename);
		return nullptr;
	}

	evlist = static_cast<EventNode*>(safe_malloc(sizeof(EventNode)));
	if (evlist == nullptr) {
		return nullptr;
	}
	evlist->event = MidiEvent{0, 0, EVENT_NONE, 0, 0};
	evlist->next = nullptr;
	event_count = 1;

	// Format 0 is read as a single track whatever the header's count; format 1 tracks are merged
	// by time, format 2 tracks follow one another.
	const int trackCount = format == 0 ? 1 : tracks;
	for (int i = 0; i < trackCount; i++) {
		if (read_track(format == 2) != 0) {
			free_list();
			return nullptr;
		}
	}
	return groom_list(divisions, count, sp);
}

}  // namespace

// A null file is turned away because a null fp would make read_midi read from memory. fp is
// cleared afterwards, but the file isn't closed here.
MidiEvent* read_midi_file(kuFile* mfp, int32_t* count, int32_t* sp) {
	if (mfp == nullptr) {
		return nullptr;
	}
	fp = mfp;
	local_buffer = nullptr;
	MidiEvent* events = read_midi(count, sp);
	fp = nullptr;
	return events;
}

// The buffer is read in place, so it must stay valid until the return. fp is cleared first because
// it takes precedence over the buffer.
MidiEvent* read_midi_buffer(const uint8_t* buffer, uint64_t length, int32_t* count, int32_t* sp) {
	fp = nullptr;
	local_buffer = buffer;
	local_buffer_length = buffer != nullptr ? length : 0;
	local_buffer_cur = 0;
	if (buffer == nullptr) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "Not a MIDI file!");
		return nullptr;
	}
	MidiEvent* events = read_midi(count, sp);
	local_buffer = nullptr;
	return events;
}

}  // namespace midi
