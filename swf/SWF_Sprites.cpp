/*
 * Cuts the tag stream of a timeline into pieces and sorts them: definitions go to the movie's
 * dictionary, while placements and actions are stored as commands to be run frame by frame.
 * frameOffsets ties commands to frames: it starts with 0 and gains the command count at each
 * ShowFrame, so frame n, counted from 1, owns the commands from frameOffsets[n - 1] up to
 * frameOffsets[n]. DefineSprite runs the same loader on a nested timeline with parseDictionary
 * off, so definition tags found there reach the unsupported warning and change no dictionary.
 */
#include "kulib/Heap.h"
#include "swf/SWF.h"

kuSWFSprite::~kuSWFSprite() {
	Mem_Free16(commandBuffer);
	commandBuffer = nullptr;
}

namespace {

// Frame numbers are 16 bits: frames past the last one cannot be reached.
const int MAX_FRAMES = 0xFFFF;

// Closes the frame being built at the current command count.
void EndFrame(kuSWFSprite& sprite) {
	// The leading 0 is in the list too, so it stops at 65536 entries, which is 65535 frames and
	// still fits the 16-bit frameCount.
	if (sprite.frameOffsets.Num() <= MAX_FRAMES) {
		sprite.frameOffsets.Append(static_cast<uint32_t>(sprite.commands.Num()));
	}
}

}  // namespace

void kuSWFSprite::Load(kuSWFBitStream& bitstream, bool parseDictionary) {
	// The header's count is only a hint: writers store 0 with several frames, and
	// storage sized by it would let a few bytes of sprites ask for gigabytes.
	bitstream.ReadU16();
	frameOffsets.Clear();
	frameOffsets.Append(0);

	while (bitstream.Left() >= 2) {
		// The upper ten bits are the tag and the lower six its length: 0x0043 is tag 1 with 3
		// bytes. A length of 0x3F means that the real one follows in 32 bits.
		const uint16_t header = bitstream.ReadU16();
		const swfTag_t tag = static_cast<swfTag_t>(header >> 6);
		uint32_t length = header & 0x3F;
		if (length == 0x3F) {
			if (bitstream.Left() < 4) {
				break;
			}
			length = bitstream.ReadU32();
		}
		// Checked before the body is read, since the handlers and stored commands rely on body
		// holding length bytes. Frames gathered so far are kept.
		if (length > bitstream.Left()) {
			kuLib::Warning("%s: %s tag of %u bytes runs past the end of its timeline", swf->filename.c_str(),
			               kuSWF::GetTagName(tag), length);
			break;
		}
		// This moves the main stream past the body at once, so the next header is found however
		// much of tagStream a handler reads.
		const byte* body = bitstream.ReadData(static_cast<int>(length));
		kuSWFBitStream tagStream;
		tagStream.Load(body, length, false);

		if (parseDictionary) {
			bool handled = true;
			switch (tag) {
				case Tag_DefineBits:
					swf->DefineBits(tagStream);
					break;
				case Tag_JPEGTables:
					swf->JPEGTables(tagStream);
					break;
				case Tag_SetBackgroundColor:
					swf->SetBackgroundColor(tagStream);
					break;
				case Tag_DefineSound:
					swf->DefineSound(tagStream);
					break;
				case Tag_DefineBitsLossless:
					swf->DefineBitsLossless(tagStream);
					break;
				case Tag_DefineBitsJPEG2:
					swf->DefineBitsJPEG2(tagStream);
					break;
				case Tag_DefineBitsJPEG3:
					swf->DefineBitsJPEG3(tagStream);
					break;
				case Tag_DefineBitsLossless2:
					swf->DefineBitsLossless2(tagStream);
					break;
				case Tag_DefineSprite:
					swf->DefineSprite(tagStream);
					break;
				case Tag_FileAttributes:
					swf->FileAttributes(tagStream);
					break;
				case Tag_Metadata:
					swf->Metadata(tagStream);
					break;
				case Tag_DefineShape:
					swf->DefineShape(tagStream);
					break;
				case Tag_DefineShape2:
					swf->DefineShape2(tagStream);
					break;
				case Tag_DefineShape3:
					swf->DefineShape3(tagStream);
					break;
				case Tag_DefineShape4:
					swf->DefineShape4(tagStream);
					break;
				case Tag_DefineMorphShape:
					swf->DefineMorphShape(tagStream);
					break;
				case Tag_DefineText:
					swf->DefineText(tagStream);
					break;
				case Tag_DefineText2:
					swf->DefineText2(tagStream);
					break;
				case Tag_DefineEditText:
					swf->DefineEditText(tagStream);
					break;
				case Tag_DefineFont2:
					swf->DefineFont2(tagStream);
					break;
				case Tag_DefineFont3:
					swf->DefineFont3(tagStream);
					break;
				default:
					handled = false;
					break;
			}
			if (handled) {
				continue;
			}
		}

		// Tested outside the switch, where break leaves the loop.
		if (tag == Tag_End) {
			break;
		}
		switch (tag) {
			case Tag_ShowFrame:
				EndFrame(*this);
				break;
			case Tag_DoAction:
			case Tag_PlaceObject2:
			case Tag_RemoveObject2:
			case Tag_PlaceObject3: {
				swfSpriteCommand_t& command = commands.Alloc();
				command.tag = tag;
				command.stream.Load(body, length, true);
				command.placementRead = false;  // a slot used before may hold another body's fields
				break;
			}
			case Tag_FrameLabel: {
				swfFrameLabel_t& label = frameLabels.Alloc();
				// Before the first ShowFrame the list holds one entry, so a label there gets frame
				// 1.
				label.frameNum = static_cast<uint32_t>(frameOffsets.Num());
				label.frameLabel = tagStream.ReadString();
				break;
			}
			case Tag_DoInitAction:
				// the sprite identifier is not used: the actions stay with this timeline
				if (length >= 2) {
					kuSWFBitStream& actions = doInitActions.Alloc();
					actions.Load(body + 2, length - 2, true);
				}
				break;
			default:
				swf->WarnUnsupported(tag);
				break;
		}
	}

	// commands after the last ShowFrame still make a frame
	if (commands.Num() > static_cast<int>(frameOffsets[frameOffsets.Num() - 1])) {
		EndFrame(*this);
	}
	// One less than the offsets: 0, 4, 6 are two frames. A timeline with no ShowFrame and no
	// commands has none.
	frameCount = static_cast<uint16_t>(frameOffsets.Num() - 1);
}

void kuSWF::DefineSprite(kuSWFBitStream& bitstream) {
	const uint16_t characterID = bitstream.ReadU16();
	kuSWFDictionaryEntry* entry = AddDictionaryEntry(characterID, SWF_DICT_SPRITE);
	if (entry != nullptr) {
		entry->sprite->Load(bitstream, false);
	}
}

void kuSWF::FileAttributes(kuSWFBitStream& bitstream) {
	// Read and dropped, but being named in Load's switch keeps the tag from being warned about as
	// unsupported.
	bitstream.ReadU32();
}

void kuSWF::Metadata(kuSWFBitStream& bitstream) {
	bitstream.ReadString();
}

void kuSWF::SetBackgroundColor(kuSWFBitStream& bitstream) {
	swfColorRGB_t color;
	bitstream.ReadColorRGB(color);
}
