#pragma once
// What an analysis object knows of its document: the thermogram it measures, the transforms
// between image and view coordinates, the view it is drawn in, the labels that point to it, the
// undo history, the message bus and the modified flag. Objects never reach their document any
// other way.

#include "win/Geometry.h"
#include "win/Types.h"

#include <cstdint>
#include <vector>

class CWnd;

namespace quarnet
{
class AnaFilter;
class AnaObject;
class CCoordinateSystem;
class CCorrectParameterSet;
class CReferenceTemperature;
class CThermo;
class IDialogPosition;
class ImageRangeOI;
class ImageTransform;
class PalScale;
class UndoHistory;
struct FilterWorkBuffers;

// The record of one object change between BeginObjectChange and EndObjectChange: the area of the
// image the object covered before the change and whether an undo step is pending. All zeros is the
// empty record.
struct AnaObjectChange
{
    int64_t pending = 0;
    int64_t wholeImage = 0;
    CRect rect;
    bool IsEmpty() const { return !pending && !wholeImage && rect.IsRectEmpty(); }
};

// The window part of an owner.
class AnaObjectView
{
public:
    virtual ~AnaObjectView() = default;
    // The view window, or null.
    virtual CWnd* GetWindow() = 0;
    // The scroll size of the view; (0, 0) without one.
    virtual CSize GetTotalSize() = 0;
    virtual void InvalidateObject(AnaObject* object, int flag) = 0;
    // Places an object's dialog beside the object.
    virtual IDialogPosition* GetDialogPosition(AnaObject* object) = 0;
};

class AnaObjectOwner
{
public:
    virtual ~AnaObjectOwner() = default;

    virtual CThermo* GetThermo() = 0;
    // Work memory that the filter runs of every object of the document share.
    virtual FilterWorkBuffers* GetFilterContext() = 0;
    // The emissivity filter of the image's own chain; null when the image has none.
    virtual AnaFilter* GetImageCorrection() = 0;
    virtual int GetSelectedImageIndex() = 0;
    virtual ImageRangeOI* GetRangeOfInterest() = 0;
    virtual const CReferenceTemperature* GetReferenceTemperature() = 0;
    virtual void SetReferenceTemperature(const CReferenceTemperature& reference) = 0;
    // The document's objects in their order.
    virtual std::vector<AnaObject*> GetObjects() = 0;
    virtual void AttachLabel(AnaObject* object, AnaObject* label) = 0;
    virtual AnaObject* FindLabel(AnaObject* object) = 0;
    virtual AnaObject* GetLabeledObject(AnaObject* label) = 0;
    virtual bool IsLabelOf(AnaObject* object, AnaObject* label) = 0;
    virtual AnaObjectView* GetView() = 0;
    virtual CCoordinateSystem* GetCoordinateSystem() = 0;
    virtual ImageTransform* GetImageTransform() = 0;
    // The display's zoom factor (1.0 = 100 %) and the image's standard one; drawing code scales
    // outlines by their ratio.
    virtual double GetZoom() = 0;
    virtual double GetStandardZoom() = 0;
    virtual void ImageToViewRect(CRect& out, const CRect& rect) = 0;
    virtual void ImageToViewPoint(CPoint& out, const CPoint& point) = 0;
    virtual void ViewToImageRect(CRect& out, const CRect& rect) = 0;
    virtual void ViewToImagePoint(CPoint& out, const CPoint& point) = 0;
    virtual void ViewToImagePixelCenter(CPoint& out, const CPoint& point) = 0;
    virtual void ImageToViewPixelCenter(CPoint& out, const CPoint& point) = 0;
    virtual void GetPaletteRange(double& minimum, double& maximum) = 0;
    virtual PalScale* GetPalScale() = 0;
    // An edit of the object begins; the record goes back to EndObjectChange.
    virtual AnaObjectChange BeginObjectChange(AnaObject* object) = 0;
    // The edit ends: the area is refreshed, the undo step kept (commit) or dropped, the document
    // marked modified and, when committed, app message 27 sent with the parameter.
    virtual void EndObjectChange(const AnaObjectChange& change, bool commit, AnaObject* object, int parameter) = 0;
    virtual void DeleteObjects(const std::vector<AnaObject*>& objects) = 0;
    virtual void SetObjectCorrection(AnaObject* object, const CCorrectParameterSet& set) = 0;
    virtual void SendAppMessage(int code, int parameter, void* data) = 0;
    virtual void SetModified() = 0;
    // The document's undo history; null where changes are not recorded.
    virtual UndoHistory* GetUndoHistory() { return nullptr; }
};
} // namespace quarnet
