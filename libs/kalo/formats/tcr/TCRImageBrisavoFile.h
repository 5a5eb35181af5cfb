#pragma once
// TC2 files of the IR-Brisavo cameras: the family's segment factory, the family check every
// operation runs after opening a file (platform 0 and a readable pixel-data header, which gives
// the picture size), and the family's writer.

#include "kalo/formats/tcr/TCRSegmentFile.h"

namespace quarnet::tcr
{

class CTCRImageBrisavoFile : public CTCRSegmentFile
{
public:
    using CTCRSegmentFile::CTCRSegmentFile;

    // Camera info, pixel data, control image, image info, coefficients, colour alarm and the
    // palette nested in the image info; every other type as in every family.
    SegmentPtr CreateSegment(int type) override;

    // Raises "not a valid TC2 image" unless the platform is 0 and the first pixel-data header
    // gives a non-zero width and height.
    void CheckFamily();

    int GetImageWidth() override { return m_width; }
    int GetImageHeight() override { return m_height; }

private:
    int m_width = 0;
    int m_height = 0;
};

class CTCRImageBrisavoFileWriter : public CTCRSegmentFileWriter
{
public:
    using CTCRSegmentFileWriter::CTCRSegmentFileWriter;
};

} // namespace quarnet::tcr
