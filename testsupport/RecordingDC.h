#pragma once
// A device context that records what is drawn into it (see gdi/RecordingBackend.h), for tests
// of drawing code: draw through Hdc() or Dc(), then compare Lines() with the expected list.
// Header only, so testsupport itself links no drawing library.

#include "gdi/DC.h"
#include "gdi/RecordingBackend.h"

#include <string>
#include <vector>

namespace quarnet::test
{
class RecordingDC
{
public:
    explicit RecordingDC(int width = 640, int height = 480, int dpi = 96)
    {
        m_dc.Attach(quarnet::gdi::CreateRecordingDC(width, height, dpi));
    }

    HDC Hdc() const { return m_dc.GetSafeHdc(); }
    CDC& Dc() { return m_dc; }
    const std::vector<quarnet::gdi::Primitive>& Primitives() const { return Recording()->Primitives(); }
    std::vector<std::string> Lines() const { return Recording()->Lines(); }
    void Clear() { Recording()->Clear(); }

private:
    quarnet::gdi::RecordingBackend* Recording() const { return quarnet::gdi::RecordingOf(m_dc.GetSafeHdc()); }

    CDC m_dc;
};
} // namespace quarnet::test
