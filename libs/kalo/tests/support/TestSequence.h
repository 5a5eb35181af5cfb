#pragma once
// A sequence format that exists for the tests only (extension "tsq"), and a decoy factory of the
// same extension that accepts every file but never reads one. RegisterTestTypes registers both,
// the decoy last so that it stands first.
//
// The format: "SEQTEST1", camera id (u32 LE), width and height (u16 LE each), frame count (u32
// LE), then per frame its time (an OLE date, f64 LE) and width x height raw values (u16 LE). The
// frames are thermograms of the linear test type. The decoy throws a file exception for files whose
// name contains "throw" and otherwise leaves the thermogram without a camera.

#include "kalo/types/KaloSq.h"

#include <cstdint>
#include <vector>

namespace quarnet::test
{

CKaloSq::factory& TestSequenceFactory();
CKaloSq::factory& DecoySequenceFactory();

struct TestSequenceFrame
{
    double time; // OLE date
    std::vector<uint16_t> raw;
};

std::vector<uint8_t> TestSequenceFile(uint16_t width, uint16_t height, const std::vector<TestSequenceFrame>& frames,
                                      uint32_t camera = 7);

} // namespace quarnet::test
