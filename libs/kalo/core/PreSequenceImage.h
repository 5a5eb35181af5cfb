#pragma once
// One frame of an opened sequence file as a preloaded image: the frame's header is read when the
// image is made, its pixels when the image set loads it. All frames of one file share the reader.

#include "kalo/core/PreloadImage.h"

namespace quarnet
{
class CKaloSq;

class CPreSequenceImage : public CPreFileImage
{
public:
    // Reads the header of frame index; a frame that cannot be read leaves the image invalid.
    CPreSequenceImage(CKaloSq* sequence, size_t index);

    static CString PreImageClassId() { return "sequence"; }

    CString GetPreImageClassId() override { return PreImageClassId(); }
    int LoadThermo(CThermo* thermo, unsigned flags) override;
    // The sequence file's name with the frame's number, 1 for the first ("roof.irs [07]", padded
    // to the digits of the frame count so that names sort in frame order): each frame of the set
    // has a name of its own, which the title, the name box and the frame list show.
    CString GetFileName() override;
    int HasAnnex() override { return 0; }
    size_t GetFrameIndex() const { return m_index; }

private:
    ~CPreSequenceImage() override;

    CRefcountPtr<CKaloSq> m_sequence;
    size_t m_index;
};
} // namespace quarnet
