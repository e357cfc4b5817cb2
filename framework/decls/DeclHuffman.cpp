// Declaration texts stay resident compressed with one static Huffman code,
// built at start-up from a fixed table of byte counts typical of declaration
// text. Compressed text never leaves memory, so only this run's coder and
// decoder must agree.

#include <cstring>

#include "framework/decls/DeclManagerLocal.h"

// Every count is at least 1 so that every byte value, NUL included, has a code.
// clang-format off
const int huffmanFrequencies[256] = {
	1, 1, 1, 1, 1, 1, 1, 1,
	1, 495542, 217767, 1, 1, 162142, 1, 1,
	1, 1, 1, 1, 1, 1, 1, 1,
	1, 1, 1, 1, 1, 1, 1, 1,
	300544, 194, 100146, 1460, 77, 292, 194, 389,
	5843, 5843, 1947, 1168, 11687, 14609, 58436, 146528,
	187824, 58436, 58436, 58436, 58436, 58436, 58436, 58436,
	58436, 58436, 1168, 389, 292, 1460, 292, 77,
	48, 2921, 2921, 2921, 2921, 2921, 2921, 2921,
	2921, 2921, 2921, 2921, 2921, 2921, 2921, 2921,
	2921, 2921, 2921, 2921, 2921, 2921, 2921, 2921,
	2921, 2921, 2921, 486, 779, 486, 58, 98578,
	1, 279022, 38957, 107134, 116873, 369681, 43827, 58436,
	77915, 214268, 4869, 24348, 155831, 107134, 194789, 194789,
	87655, 3895, 204529, 233997, 266701, 97394, 29218, 29218,
	19478, 24348, 5843, 23069, 205, 23069, 1, 1,
	1, 1, 1, 1, 1, 1, 1, 1,
	1, 1, 1, 1, 1, 1, 1, 1,
	1, 1, 1, 1, 1, 1, 1, 1,
	1, 1, 1, 1, 1, 1, 1, 1,
	1, 1, 1, 1, 1, 1, 1, 1,
	1, 1, 1, 1, 1, 1, 1, 1,
	1, 1, 1, 1, 1, 1, 1, 1,
	1, 1, 1, 1, 1, 1, 1, 1,
	1, 1, 1, 1, 1, 1, 1, 1,
	1, 1, 1, 1, 1, 1, 1, 1,
	1, 1, 1, 1, 1, 1, 1, 1,
	1, 1, 1, 1, 1, 1, 1, 1,
	1, 1, 1, 1, 1, 1, 1, 1,
	1, 1, 1, 1, 1, 1, 1, 1,
	1, 1, 1, 1, 1, 1, 1, 1,
	1, 1, 1, 1, 1, 1, 1, 1,
};
// clang-format on

int64_t totalUncompressedLength = 0;
int64_t totalCompressedLength = 0;

namespace {

struct huffmanNode_s {
	int symbol;  // byte value of a leaf, -1 for an inner node
	int count;
	huffmanNode_s* next;  // work list while building
	huffmanNode_s* children[2];
};

struct huffmanCode_s {
	uint32_t bits[8];
	int numBits;
};

huffmanNode_s* huffmanTree = nullptr;
huffmanCode_s huffmanCodes[256];
int maxHuffmanBits = 0;

// Before the first node whose count is not below the new one's: among equal
// counts the newest comes first, which fixes every code.
void InsertHuffmanNode(huffmanNode_s*& firstNode, huffmanNode_s* node) {
	huffmanNode_s** link = &firstNode;
	while (*link != nullptr && (*link)->count < node->count) {
		link = &(*link)->next;
	}
	node->next = *link;
	*link = node;
}

void BuildHuffmanCode_r(huffmanNode_s* node, huffmanCode_s code, huffmanCode_s codes[256]) {
	if (node->symbol == -1) {
		const int bit = code.numBits;
		huffmanCode_s newCode = code;
		newCode.numBits = bit + 1;
		newCode.bits[bit >> 5] &= ~(1u << (bit & 31));
		BuildHuffmanCode_r(node->children[0], newCode, codes);
		newCode.bits[bit >> 5] |= 1u << (bit & 31);
		BuildHuffmanCode_r(node->children[1], newCode, codes);
		return;
	}
	codes[node->symbol] = code;
	if (code.numBits > maxHuffmanBits) {
		maxHuffmanBits = code.numBits;
	}
}

void FreeHuffmanTree_r(huffmanNode_s* node) {
	if (node->symbol == -1) {
		FreeHuffmanTree_r(node->children[0]);
		FreeHuffmanTree_r(node->children[1]);
	}
	delete node;
}

}  // namespace

void SetupHuffman() {
	if (huffmanTree != nullptr) {
		return;
	}
	huffmanNode_s* firstNode = nullptr;
	for (int i = 0; i < 256; i++) {
		huffmanNode_s* node = new huffmanNode_s;
		node->symbol = i;
		node->count = huffmanFrequencies[i];
		node->next = nullptr;
		node->children[0] = node->children[1] = nullptr;
		InsertHuffmanNode(firstNode, node);
	}
	for (int i = 1; i < 256; i++) {
		huffmanNode_s* a = firstNode;
		huffmanNode_s* b = a->next;
		firstNode = b->next;
		huffmanNode_s* node = new huffmanNode_s;
		node->symbol = -1;
		node->count = a->count + b->count;
		node->next = nullptr;
		node->children[0] = a;
		node->children[1] = b;
		InsertHuffmanNode(firstNode, node);
	}
	huffmanTree = firstNode;
	huffmanCode_s code;
	memset(&code, 0, sizeof(code));
	maxHuffmanBits = 0;
	BuildHuffmanCode_r(huffmanTree, code, huffmanCodes);
}

void ShutdownHuffman() {
	if (huffmanTree != nullptr) {
		FreeHuffmanTree_r(huffmanTree);
		huffmanTree = nullptr;
	}
}

int HuffmanMaxBits() {
	return maxHuffmanBits;
}

int HuffmanCompressText(const char* text, int textLength, uint8_t* compressed, int maxCompressedSize) {
	kuAssert(huffmanTree != nullptr);
	totalUncompressedLength += textLength;
	int64_t bitPos = 0;
	const int64_t maxBits = (int64_t)maxCompressedSize * 8;
	memset(compressed, 0, maxCompressedSize);
	for (int i = 0; i < textLength; i++) {
		const huffmanCode_s& code = huffmanCodes[(uint8_t)text[i]];
		if (kuNever(bitPos + code.numBits > maxBits)) {
			break;
		}
		// bits least significant first, each byte filled from bit 0 upward
		for (int j = 0; j < code.numBits; j++) {
			if (code.bits[j >> 5] & (1u << (j & 31))) {
				compressed[bitPos >> 3] |= (uint8_t)(1u << (bitPos & 7));
			}
			bitPos++;
		}
	}
	const int bytes = (int)((bitPos + 7) >> 3);
	totalCompressedLength += bytes;
	return bytes;
}

int HuffmanDecompressText(char* text, int textLength, const uint8_t* compressed, int compressedSize) {
	kuAssert(huffmanTree != nullptr);
	if (textLength < 1) {
		text[0] = '\0';
		return 0;
	}
	const int64_t maxBits = (int64_t)compressedSize * 8;
	int64_t bitPos = 0;
	for (int i = 0; i < textLength; i++) {
		const huffmanNode_s* node = huffmanTree;
		while (node->symbol == -1) {
			int bit = 0;
			if (bitPos < maxBits) {
				bit = (compressed[bitPos >> 3] >> (bitPos & 7)) & 1;
			}
			bitPos++;
			node = node->children[bit];
		}
		text[i] = (char)node->symbol;
	}
	text[textLength] = '\0';
	const int64_t used = (bitPos + 7) >> 3;
	return (int)(used < compressedSize ? used : compressedSize);
}
