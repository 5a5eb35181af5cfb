#pragma once
// A compact form of 16-bit raw frames: the low bytes as they are, the high bytes run-length coded.
// Raw thermograms vary mostly in their low byte, so the high bytes collapse into a few runs.
//
// Layout (little-endian): n (32-bit word count), the n low bytes, then pairs (high byte, run
// length 1..255) whose runs together cover exactly n words.

#include <vector>

namespace quarnet
{

// Replaces the content of out with the packed form of the n words.
void PackWords(std::vector<unsigned char>* out, const unsigned short* words, unsigned n);

// Unpacks into words (room for capacity words). Returns 1 when the block was consistent and all
// its words were restored, 0 otherwise; never writes more words than the block holds.
int UnpackWords(const unsigned char* data, unsigned size, unsigned short* words, unsigned capacity);

} // namespace quarnet
