#pragma once
// Drawings of a measurement for copies and reports: the image cell with its shapes and the
// parts the content flags ask for (CMeasurementDrawing), the notations alone as a text table
// (CNotationsDrawing), and the visual counterpart alone (CVisualCounterpartDrawing).

#include "basalt/Drawing.h"
#include "ovlogic/Measurement.h"
#include "win/Types.h"

namespace quarnet
{
class CMeasurementDrawing : public IDrawing
{
public:
    // zoom: of the infrared image; contentFlags: image-detail bits of the analysis view.
    CMeasurementDrawing(PersistMeasurement* image, double zoom, DWORD contentFlags);
    CSize GetDrawingSize() override;
    void DrawDrawing(CDC* dc, const CRect& rect) override;

private:
    PersistMeasurement* m_image;
    double m_zoom;
    DWORD m_flags;
};

class CNotationsDrawing : public IDrawing
{
public:
    // flags 1: field names beside their values (else the values only).
    CNotationsDrawing(CMeasurement* measurement, int flags);
    CSize GetDrawingSize() override;
    void DrawDrawing(CDC* dc, const CRect& rect) override;
    // The rows drawn: "name: value" (or the values).
    std::vector<CString> GetRows() const;

private:
    CMeasurement* m_measurement;
    int m_flags;
};

class CVisualCounterpartDrawing : public IDrawing
{
public:
    // flags: 1 with the infrared image's outline over it.
    CVisualCounterpartDrawing(CMeasurement* measurement, int flags);
    CSize GetDrawingSize() override;
    void DrawDrawing(CDC* dc, const CRect& rect) override;

private:
    CMeasurement* m_measurement;
    int m_flags;
};
} // namespace quarnet
