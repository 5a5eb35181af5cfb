#pragma once
// The battery every file format passes (written once, used by every format family's tests):
//  - a file of another format is refused: not recognised, and a load fails with an error text;
//  - a file cut short is refused with an error text at every cut, never a crash;
//  - where the format saves, writing a thermogram and reading it back gives the same thermogram.
//
//     ExpectForeignFileRefused(type, LinearImage(4, 3, raw), dir.File("other.fff"));
//     ExpectTruncationsRefused(type, bytes, dir.File("cut.fff"), {0, 10, 63, 600});
//     ExpectSaveLoadSame(type, *loaded, dir.File("again.fff"), 1e-9);

#include "kalo/types/KaloType.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quarnet
{
class CThermo;
}

namespace quarnet::test
{

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Loads a file with one type (pixels read); the load's result, with the type's error text.
BOOL LoadWith(CKaloType& type, CThermo* thermo, const std::string& path, unsigned flags = CKaloType::lfPixels);

void ExpectForeignFileRefused(CKaloType& type, const std::vector<uint8_t>& foreign, const std::string& path);

// Every cut listed (and, when none is listed, a spread of cuts over the whole file) must fail the
// load with an error text. A cut at or beyond the file's length is skipped.
void ExpectTruncationsRefused(CKaloType& type, const std::vector<uint8_t>& bytes, const std::string& path,
                              std::vector<size_t> cuts = {});

// Saves the thermogram with the type, reloads it and compares the size, the raw pixels inside the
// image and the temperature of every pixel (tolerance in the current unit).
void ExpectSaveLoadSame(CKaloType& type, const CThermo& original, const std::string& path, double tolerance);

} // namespace quarnet::test
