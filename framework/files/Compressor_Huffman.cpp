// Adaptive Huffman coder. The tree update below, with its tie-breaks, is the
// stream format: encoder and decoder must apply it step for step.

#include <cstring>

#include "framework/files/Compressor.h"

// Codes bytes with a Huffman tree that is adjusted after every byte, so no code table is sent.
// Write sends the byte's path with Transmit and then calls AddRef; Read finds the byte with
// Receive and makes the same AddRef call, which keeps both trees equal. Besides the tree, all
// nodes but the escape leaf are kept ranked by frequency in blocks of equals, each block sharing a
// slot that names its highest node. Tree and bit position carry over between calls until Init
// clears them, and FinishCompress must send the last bytes.
kuCompressor_Huffman::kuCompressor_Huffman() {
	Init(nullptr, true, 8);
}

void kuCompressor_Huffman::Init(kuFile* file, bool compressMode, int wordBits) {
	kuCompressor_None::Init(file, compressMode, wordBits);
	bitPos = 0;
	bytesAvailable = 0;
	windowIndex = 0;
	nodesUsed = 0;
	slotsUsed = 0;
	packedBytes = 0;
	plainBytes = 0;
	root = escapeLeaf = listTail = nullptr;
	memset(leafOf, 0, sizeof(leafOf));
	freeSlots = nullptr;
	memset(nodePool, 0, sizeof(nodePool));
	memset(slotPool, 0, sizeof(slotPool));
	inputEnded = false;

	// The tree starts as one escape leaf that is also the root. Its frequency stays 0, so it
	// remains the lowest in the ranked list.
	nodetype* e = &nodePool[nodesUsed++];
	e->value = NYT;
	e->frequency = 0;
	root = escapeLeaf = leafOf[NYT] = e;
	if (!compressMode) {
		listTail = e;
	}
}

/*
===============================================================================
    Model
===============================================================================
*/

kuCompressor_Huffman::slot_t* kuCompressor_Huffman::Get_ppnode() {
	// Slots given back are used before fresh ones. The leader is null in either case, so the
	// caller must set it.
	if (freeSlots != nullptr) {
		slot_t* s = freeSlots;
		freeSlots = s->nextFree;
		s->nextFree = nullptr;
		return s;
	}
	// At most one block per node, and at most 513 nodes, so the pool never runs dry.
	kuAssert(slotsUsed < POOL_SIZE);
	return &slotPool[slotsUsed++];
}

// Only for a slot whose block has no nodes left, since the next Get_ppnode may hand it to another
// block.
void kuCompressor_Huffman::Free_ppnode(slot_t* s) {
	s->leader = nullptr;
	s->nextFree = freeSlots;
	freeSlots = s;
}

// Trades the tree places of two nodes together with their subtrees: only parent links change.
// Neither node may be an ancestor of the other.
void kuCompressor_Huffman::Swap(nodetype* a, nodetype* b) {
	if (a->parentNode) {
		if (a->parentNode->leftChild == a) {
			a->parentNode->leftChild = b;
		} else {
			a->parentNode->rightChild = b;
		}
	} else {
		root = b;
	}
	if (b->parentNode) {
		if (b->parentNode->leftChild == b) {
			b->parentNode->leftChild = a;
		} else {
			b->parentNode->rightChild = a;
		}
	} else {
		root = a;
	}
	nodetype* t = a->parentNode;
	a->parentNode = b->parentNode;
	b->parentNode = t;
}

void kuCompressor_Huffman::Swaplist(nodetype* a, nodetype* b) {
	nodetype* t = a->nextRanked;
	a->nextRanked = b->nextRanked;
	b->nextRanked = t;
	t = a->prevRanked;
	a->prevRanked = b->prevRanked;
	b->prevRanked = t;
	// If the two were neighbours, the exchange left one pointing at itself. X a b Y gives b a link
	// to b, which is turned to a, and the list ends as X b a Y.
	if (a->nextRanked == a) {
		a->nextRanked = b;
	}
	if (b->nextRanked == b) {
		b->nextRanked = a;
	}
	// The order of these repairs also mends the links of two neighbours.
	if (a->nextRanked) {
		a->nextRanked->prevRanked = a;
	}
	if (b->nextRanked) {
		b->nextRanked->prevRanked = b;
	}
	if (a->prevRanked) {
		a->prevRanked->nextRanked = a;
	}
	if (b->prevRanked) {
		b->prevRanked->nextRanked = b;
	}
}

// Adds one to a node and its ancestors while keeping the list sorted. The node first trades places
// with the leader of its block, so the raise cannot put it above a higher count: in 3 3 3, the
// first node moves to the top and then becomes 4.
void kuCompressor_Huffman::Increment(nodetype* node) {
	if (node == nullptr) {
		return;
	}
	if (node->nextRanked != nullptr && node->nextRanked->frequency == node->frequency) {
		nodetype* leader = node->leaderSlot->leader;
		// A parent can share its child's frequency when the child's sibling is the escape leaf.
		// The two cannot trade places in the tree, so only their ranks change.
		if (leader != node->parentNode) {
			Swap(leader, node);
		}
		Swaplist(leader, node);
	}
	// This has to happen before the frequency changes. The next node down inherits the lead, or
	// the slot is freed if the block is now empty.
	if (node->prevRanked != nullptr && node->prevRanked->frequency == node->frequency) {
		node->leaderSlot->leader = node->prevRanked;
	} else {
		Free_ppnode(node->leaderSlot);
		node->leaderSlot = nullptr;
	}
	node->frequency++;
	if (node->nextRanked != nullptr && node->nextRanked->frequency == node->frequency) {
		node->leaderSlot = node->nextRanked->leaderSlot;
	} else {
		node->leaderSlot = Get_ppnode();
		node->leaderSlot->leader = node;
	}
	if (node->parentNode != nullptr) {
		// Recursion depth is bounded by the tree's depth, at most 257.
		Increment(node->parentNode);
		// The parent has just caught up and sits right below its child. It must rank above it, and
		// takes over the lead if the child had it.
		if (node->prevRanked == node->parentNode) {
			Swaplist(node, node->parentNode);
			if (node->leaderSlot->leader == node) {
				node->leaderSlot->leader = node->parentNode;
			}
		}
	}
}

// A known byte is only counted. A new one splits the escape leaf: an inner node takes its place,
// with the escape leaf on the left and the new leaf on the right. This uses two nodes, and the
// list then runs escape leaf, new leaf, inner node.
void kuCompressor_Huffman::AddRef(int ch) {
	if (leafOf[ch] != nullptr) {
		Increment(leafOf[ch]);
		return;
	}
	nodetype* leaf = &nodePool[nodesUsed++];
	nodetype* inner = &nodePool[nodesUsed++];
	nodetype* e = escapeLeaf;

	inner->value = INTERNAL_NODE;
	inner->frequency = 1;
	inner->nextRanked = e->nextRanked;
	nodetype* x = e->nextRanked;
	if (x != nullptr) {
		x->prevRanked = inner;
		// The new nodes join at the low end of an existing block, so its leader stands.
		if (x->frequency == 1) {
			inner->leaderSlot = x->leaderSlot;
		} else {
			inner->leaderSlot = Get_ppnode();
			inner->leaderSlot->leader = inner;
		}
	} else {
		inner->leaderSlot = Get_ppnode();
		inner->leaderSlot->leader = inner;
	}
	e->nextRanked = inner;
	inner->prevRanked = e;

	leaf->value = ch;
	leaf->frequency = 1;
	// e->nextRanked is the inner node by now, which puts the leaf between the two.
	leaf->nextRanked = e->nextRanked;
	inner->prevRanked = leaf;
	leaf->leaderSlot = inner->leaderSlot;
	e->nextRanked = leaf;
	leaf->prevRanked = e;
	leaf->leftChild = leaf->rightChild = nullptr;

	if (e->parentNode != nullptr) {
		if (e->parentNode->leftChild == e) {
			e->parentNode->leftChild = inner;
		} else {
			e->parentNode->rightChild = inner;
		}
	} else {
		root = inner;
	}
	inner->rightChild = leaf;
	inner->leftChild = e;
	inner->parentNode = e->parentNode;
	leaf->parentNode = inner;
	e->parentNode = inner;

	leafOf[ch] = leaf;
	// The inner node already has its count of one, so counting resumes at its parent; a null
	// parent ends it.
	Increment(inner->parentNode);
}

/*
===============================================================================
    Encoding
===============================================================================
*/

void kuCompressor_Huffman::Add_bit(int bit) {
	const int64_t x = bitPos >> 3;
	const int y = static_cast<int>(bitPos & 7);
	// The buffer is reused after each flush, so a byte is cleared when its first bit arrives.
	if (y == 0) {
		codeBuffer[x] = 0;
	}
	codeBuffer[x] |= static_cast<byte>((bit & 1) << y);
	bitPos++;
}

void kuCompressor_Huffman::Send(nodetype* node) {
	// The path is found leaf to root and sent root first.
	byte path[POOL_SIZE];
	int depth = 0;
	for (nodetype* n = node; n->parentNode != nullptr; n = n->parentNode) {
		path[depth++] = n->parentNode->rightChild == n ? 1 : 0;
	}
	while (depth > 0) {
		Add_bit(path[--depth]);
	}
}

// A byte not seen before goes out as the escape path and its eight bits, highest first. For the
// first byte of a stream the escape leaf is the root, so that path is empty.
void kuCompressor_Huffman::Transmit(int ch) {
	if (leafOf[ch] != nullptr) {
		Send(leafOf[ch]);
		return;
	}
	Send(leafOf[NYT]);
	for (int i = 7; i >= 0; i--) {
		Add_bit((ch >> i) & 1);
	}
}

int kuCompressor_Huffman::Write(const void* data, int length) {
	if (!compressing || length <= 0) {
		return 0;
	}
	const byte* in = static_cast<const byte*>(data);
	for (int i = 0; i < length; i++) {
		// Send first, count second: the decoder can count a byte only once it knows it.
		Transmit(in[i]);
		AddRef(in[i]);
		if ((bitPos >> 3) > 32768) {
			const int bytes = static_cast<int>(bitPos >> 3);
			if (boundFile) {
				boundFile->Write(codeBuffer, bytes);
			}
			packedBytes += bytes;
			// The unfinished byte moves to the front. With bitPos 262157, 32769 bytes are written
			// and 5 bits stay.
			codeBuffer[0] = codeBuffer[bytes];
			bitPos &= 7;
		}
	}
	plainBytes += length;
	return length;
}

void kuCompressor_Huffman::FinishCompress() {
	if (!compressing) {
		return;
	}
	// Rounds up to whole bytes: 5 bits make 1 byte, 8 bits also 1, and 0 bits none, so a second
	// call writes nothing.
	bitPos += 7;
	const int bytes = static_cast<int>(bitPos >> 3);
	if (bytes > 0 && boundFile) {
		boundFile->Write(codeBuffer, bytes);
	}
	packedBytes += bytes;
	bitPos = 0;
}

// Percentage saved: 1000 bytes packed into 400 give 60. It is negative if the data grew.
float kuCompressor_Huffman::GetCompressionRatio() const {
	return plainBytes ? (plainBytes - packedBytes) * 100.0f / plainBytes : 0.0f;
}

/*
===============================================================================
    Decoding
===============================================================================
*/

// Windows are whole 65536-byte pieces of the stream, so a bound file that hands out less
// per call is read until the piece is full or the data ends.
static int ReadPiece(kuFile* file, byte* buffer, int size) {
	int got = 0;
	while (file != nullptr && got < size) {
		const int n = file->Read(buffer + got, size - got);
		if (n <= 0) {
			break;
		}
		got += n;
	}
	return got;
}

// Brings the window holding bitPos in; false once bitPos is past the encoded data.
bool kuCompressor_Huffman::BitAvailable() {
	// bitPos counts from the start of the stream, and 1 << 19 bits are one 65536-byte window.
	// bytesAvailable is likewise a running total, so the two can be compared directly.
	if ((bitPos >> 19) != windowIndex) {
		bytesAvailable += ReadPiece(boundFile, codeBuffer, sizeof(codeBuffer));
		windowIndex++;
	}
	return bitPos < bytesAvailable * 8;
}

int kuCompressor_Huffman::Get_bit() {
	if (!BitAvailable()) {
		// A code cut off by the end of the data: nothing stale is decoded from it.
		inputEnded = true;
		return 0;
	}
	const int bit = (codeBuffer[(bitPos >> 3) & 65535] >> (bitPos & 7)) & 1;
	bitPos++;
	return bit;
}

int kuCompressor_Huffman::Receive() {
	nodetype* node = root;
	// Takes no bit while the root is still the escape leaf, matching the empty path in Send.
	while (node != nullptr && node->value == INTERNAL_NODE) {
		node = Get_bit() ? node->rightChild : node->leftChild;
	}
	if (node == nullptr) {
		return 0;
	}
	if (node->value != NYT) {
		return node->value;
	}
	int ch = 0;
	for (int i = 0; i < 8; i++) {
		ch = (ch << 1) | Get_bit();
	}
	return ch;
}

int kuCompressor_Huffman::Read(void* buffer, int length) {
	if (compressing || length <= 0) {
		return 0;
	}
	// Only the first read loads the window here; later calls go on from bitPos.
	if (bitPos == 0) {
		bytesAvailable = ReadPiece(boundFile, codeBuffer, sizeof(codeBuffer));
		windowIndex = 0;
	}
	byte* out = static_cast<byte*>(buffer);
	int decoded = 0;
	while (decoded < length && !inputEnded && BitAvailable()) {
		const int ch = Receive();
		// A byte cut short is neither returned nor counted.
		if (inputEnded) {
			break;
		}
		out[decoded++] = static_cast<byte>(ch);
		AddRef(ch);
	}
	packedBytes = bitPos >> 3;
	plainBytes += decoded;
	return decoded;
}
