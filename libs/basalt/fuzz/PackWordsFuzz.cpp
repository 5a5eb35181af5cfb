// Feeds arbitrary bytes to the packed-word decoder: the first two bytes (little-endian) give the
// caller's capacity in words, the rest is the packed block. A block accepted as consistent must
// have restored the words its count names, within the capacity, and those words must pack and
// decode again to themselves.
#include "basalt/PackWords.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const unsigned capacity = static_cast<unsigned>(data[0] | data[1] << 8);
    // Exactly the block and exactly the capacity, so a step past either is caught.
    const std::vector<unsigned char> block(data + 2, data + size);
    std::vector<unsigned short> words(capacity);
    if (quarnet::UnpackWords(block.empty() ? nullptr : block.data(), static_cast<unsigned>(block.size()),
                             words.data(), capacity) != 1)
        return 0;
    if (block.size() < 4)
        std::abort();
    const uint64_t count = uint64_t(block[0]) | uint64_t(block[1]) << 8 | uint64_t(block[2]) << 16 |
                           uint64_t(block[3]) << 24;
    if (count > capacity)
        std::abort();
    words.resize(static_cast<size_t>(count));
    std::vector<unsigned char> packed;
    quarnet::PackWords(&packed, words.data(), static_cast<unsigned>(count));
    std::vector<unsigned short> again(static_cast<size_t>(count));
    if (quarnet::UnpackWords(packed.data(), static_cast<unsigned>(packed.size()), again.data(),
                             static_cast<unsigned>(count)) != 1 ||
        again != words)
        std::abort();
    return 0;
}
