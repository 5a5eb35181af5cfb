#pragma once
// The scanner's own block of metadata inside a line-scanner file, as parsed: nothing in the
// library interprets its values, only its layout is fixed. A caller of the preload image's
// metadata operation receives it and releases it.

#include "basalt/RefCount.h"
#include "win/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quarnet
{

// The thirteen parts of the block in file order; 8-byte values are kept as 64-bit numbers.
struct LsfMetadataBlock
{
    struct Part10Record
    {
        uint32_t a = 0, b = 0;
        uint16_t c = 0;
        uint32_t d = 0, e = 0;
        uint16_t f = 0;
    };
    struct Part12Label
    {
        COLORREF colour = 0;
        uint32_t a = 0, b = 0, c = 0;
        std::string texts[3];
    };
    struct Part12Mark
    {
        COLORREF colour = 0;
        uint8_t flag = 0;
        uint32_t a = 0, b = 0;
        std::string text;
    };

    uint64_t part1[4] = {};
    uint64_t part2a = 0;
    uint32_t part2b = 0;
    uint64_t part2c = 0;
    uint32_t part2d = 0, part2e = 0;
    uint16_t part2f = 0;
    uint64_t part3a = 0, part3b = 0;
    uint16_t part3c[3] = {};
    uint64_t part4a = 0;
    uint16_t pairCount = 0; // pairs of numbers in the closing text
    uint16_t part4c = 0;
    std::vector<uint32_t> part5;
    std::vector<uint32_t> part6;
    std::vector<uint32_t> part7First;
    std::vector<uint32_t> part7Second;
    uint32_t part8a[2] = {};
    uint64_t part8b[5] = {};
    uint16_t part8c = 0;
    uint64_t part9a[2] = {};
    uint16_t part9b = 0;
    uint8_t part9Bytes[8] = {};
    std::vector<Part10Record> part10;
    uint32_t part11a[2] = {};
    uint16_t part11b[3] = {};
    uint64_t part11c[2] = {};
    uint16_t part11d = 0;
    std::vector<Part12Label> part12Labels;
    std::vector<Part12Mark> part12Marks;
    uint8_t part12Bytes[4] = {};
    std::vector<std::pair<double, double>> points; // the closing text
};

class CKaloMetaDataLSF : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    CKaloMetaDataLSF() = default;
    // Null when the file has no block.
    const LsfMetadataBlock* GetBlock() const { return m_block.get(); }
    void SetBlock(std::unique_ptr<LsfMetadataBlock> block) { m_block = std::move(block); }

protected:
    ~CKaloMetaDataLSF() override = default;

private:
    std::unique_ptr<LsfMetadataBlock> m_block;
};

} // namespace quarnet
