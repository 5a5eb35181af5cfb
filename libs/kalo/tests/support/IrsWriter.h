#pragma once
// Writes candid sequences (".irs"), which the library only reads: a header frame ("nfjump",
// "cdckalo", "header" with "kalo_type" and "common_data", one further record), then one stream
// frame per thermogram in its image type's document stream form with an optional "visualdib",
// and a frame table whose entries hold each frame's offset, time and photo flag, with the table's
// offset in the file's last 8 bytes. Tests use it (the sample-file tool in tools/ carries its own).

#include "basalt/RefCount.h"
#include "kalo/core/Thermo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quarnet
{
class CKaloType;
}

namespace quarnet::test
{

struct IrsFrame
{
    CRefcountPtr<CThermo> thermo;
    double time = 0;                // the table's time (an OLE date); 0 for none
    std::vector<uint8_t> visualDib; // a packed DIB for "visualdib"; empty for none
};

struct IrsOptions
{
    bool withTable = true;                // without: readers scan the "nfjump" chain
    bool headerLast = false;              // the further record before "header"
    bool cdckaloAsInt = false;            // the format mark with an int value (then no candid sequence)
    std::string typeName;                 // "kalo_type" and the frames' record name; empty: the type's name
    const CThermo* calibration = nullptr; // written as "common_data"; null: the first frame
};

// Writes the file; the type saves the frames and the calibration. Throws the framework's
// exceptions when a write fails and std::logic_error when the type cannot save a frame.
void WriteIrsFile(const std::string& path, CKaloType& type, const std::vector<IrsFrame>& frames,
                  const IrsOptions& options = {});

// A bottom-up 24-bit packed DIB of the given size, every pixel of one colour (0xRRGGBB).
std::vector<uint8_t> PackedDib24(int width, int height, uint32_t rgb);

} // namespace quarnet::test
