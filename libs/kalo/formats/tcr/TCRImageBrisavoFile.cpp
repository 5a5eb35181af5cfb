/*
 * Makes the segment objects for Brisavo files and checks an opened file. CheckFamily also sets the
 * picture size, so it has to run before the size getters give anything but 0.
 */
#include "kalo/formats/tcr/TCRImageBrisavoFile.h"

#include "kalo/formats/tcr/TCRDataSegments.h"
#include "win/Exception.h"

namespace quarnet::tcr
{

SegmentPtr CTCRImageBrisavoFile::CreateSegment(int type)
{
    switch (type)
    {
    case kSegCameraInfo:
        return SegmentPtr(new CDataSegmentCameraInfo());
    case kSegPixelData:
        return SegmentPtr(new CDataSegmentYPixelData());
    case kSegControlImage:
        return SegmentPtr(new CDataSegmentControlImage());
    case kSegImageInfo:
        return SegmentPtr(new CDataSegmentImageInfo());
    case kSegImageCoefficients:
        return SegmentPtr(new CDataSegmentImageCoefficients());
    case kSegColorAlarm:
        return SegmentPtr(new CDataSegmentColorAlarm());
    case kSegPalette:
        return SegmentPtr(new CDataSegmentPalette());
    default:
        return CTCRSegmentFile::CreateSegment(type);
    }
}

void CTCRImageBrisavoFile::CheckFamily()
{
    if (GetPlatform() != 0)
        Fail();
    try
    {
        const SegmentPtr segment = FindSegment(kSegPixelData);
        const auto* pixels = dynamic_cast<const CDataSegmentYPixelData*>(static_cast<IDataSegment*>(segment));
        // If the cast gives null, the size stays as it was, 0 in a fresh object, and the last test
        // refuses the file.
        if (pixels)
        {
            m_width = pixels->GetColumns();
            m_height = pixels->GetRows();
        }
    }
    catch (CException* e)
    {
        e->Delete();
        // An unreadable header thus ends in the same refusal as a picture without a size.
        m_width = m_height = 0;
    }
    if (m_width == 0 || m_height == 0)
        Fail();
}

} // namespace quarnet::tcr
