/*
 * Splits 16-bit words into plain low bytes and run-length coded high bytes, and joins them again.
 * UnpackWords accepts a block only when its runs add up to exactly the stored word count.
 */
#include "basalt/PackWords.h"

#include "basalt/CheckedReader.h"
#include <cstddef>
#include <cstdint>

namespace quarnet
{

void PackWords(std::vector<unsigned char>* out, const unsigned short* words, unsigned n)
{
    out->clear();
    out->reserve(size_t(n) * 3 / 2 + 4);
    out->resize(size_t(n) + 4);
    unsigned char* p = out->data();
    StoreU32(p, n, false);
    for (unsigned i = 0; i < n; ++i)
        p[4 + size_t(i)] = static_cast<unsigned char>(words[i]);

    unsigned i = 0;
    while (i < n)
    {
        const unsigned char high = static_cast<unsigned char>(words[i] >> 8);
        unsigned run = 1;
        // The length must fit one byte, so 300 equal high bytes become runs of 255 and 45.
        while (run < 255 && i + run < n && static_cast<unsigned char>(words[i + run] >> 8) == high)
            ++run;
        out->push_back(high);
        out->push_back(static_cast<unsigned char>(run));
        i += run;
    }
}

int UnpackWords(const unsigned char* data, unsigned size, unsigned short* words, unsigned capacity)
{
    // The count is read from every block that holds one: a short block that names words it
    // cannot hold is inconsistent, never an empty success.
    if (data == nullptr || size < 4)
        return 0;
    // Held in 64 bits so that n + 4 cannot wrap for a huge count.
    const uint64_t n = LoadU32(data, false);
    if (capacity < n)
        return 0;
    if (size < n + 4)
        return 0;
    // No whole pair follows the low bytes, which is consistent only for zero words.
    if (size == n + 4 || size == n + 5)
        return n == 0 ? 1 : 0;

    const unsigned char* low = data + 4;
    uint64_t done = 0;
    for (uint64_t at = n + 4; at + 2 <= size; at += 2)
    {
        const unsigned high = data[at];
        const unsigned run = data[at + 1];
        // Tested before the run is written, so output stays within n; earlier runs remain in words
        // on failure.
        if (done + run > n)
            return 0;
        for (unsigned r = 0; r < run; ++r, ++done)
            words[done] = static_cast<unsigned short>(high << 8 | low[done]);
    }
    return done == n ? 1 : 0;
}

} // namespace quarnet
