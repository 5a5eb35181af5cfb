#pragma once
// The recogniser that the Avio TVS formats hand to their wrapper-header reader for files without
// the header: such a file is the camera's plain frame, known only by its exact length.

#include "kalo/types/FormatSizer.h"
#include "win/File.h"

#include <cstdint>

namespace quarnet
{

class CFormatSizer::CStandardSizeCheck : public CFormatSizer::IStandardCheck
{
public:
    CStandardSizeCheck(uint64_t fileSize, ECameraId camera) : m_fileSize(fileSize), m_camera(camera) {}

    // The camera when the whole file has exactly the standard length, else 0.
    ECameraId CheckStandardFile(CFile& file) override { return file.GetLength() == m_fileSize ? m_camera : kNoCamera; }

private:
    uint64_t m_fileSize;
    ECameraId m_camera;
};

} // namespace quarnet
