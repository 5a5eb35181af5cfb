#pragma once
// The organiser's report frames: what a report template may hold of a measurement (cliparts and
// fields), the data of a frame of one measurement (an image, or the images of a stack) or of a
// pack of single images, the picture of an image for a report, and the editor data an infrared
// clipart keeps (the visible part of the image).

#include "basalt/RefCount.h"
#include "ovlogic/Measurement.h"
#include "skandor_logic/ReportDataProvider.h"
#include "win/Geometry.h"
#include "win/String.h"
#include "win/Types.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CLegacyNotations;
class COvShellItem;
class COvFolderItem;
using COvShellItemRef = std::shared_ptr<COvShellItem>;
using COvFolderItemRef = std::shared_ptr<COvFolderItem>;

// How report pictures are made: for print (larger) or for the screen.
enum e_ReportImageFormat
{
    e_ReportImageScreen = 0,
    e_ReportImagePrint = 1
};

class MeasurementReportFrameData
{
public:
    static void GetClipartScheme(CRefcountPtr<CReportClipartScheme>& out);
    static void GetGlobalFieldScheme(CRefcountPtr<CReportFieldScheme>& out);
    static void GetNotationFieldScheme(const CLegacyNotations& notations, CRefcountPtr<CReportFieldScheme>& out);
};

// The measurement of a report frame: one image, or a stack (a folder of images taken as one).
struct ReportFrameMeasurement
{
    CMeasurementPtr image;   // the image; null for a stack
    COvFolderItemRef stack;  // the stack's folder; null for an image
    COvFolderItemRef folder; // the folder whose list holds the image (the stack itself for a stack)
    bool IsStack() const { return stack != nullptr; }
    bool IsValid() const { return image != nullptr || stack != nullptr; }
};

// The measurement an item yields: its image, or the stack it is; invalid for others.
ReportFrameMeasurement GetReportFrameMeasurement(const COvShellItemRef& item);
// The measurement list an item's measurement belongs to: its folder's for an image, the stack's
// own for a stack; null when the item yields none. The folder holding the list is kept in owner.
MeasurementList* GetMeasurementList(const COvShellItemRef& item, COvFolderItemRef& owner);

// The picture number imageNumber of a frame's measurement (an image has only picture 0; a stack
// its images in the list's sorted order): the image and the measurement to edit (the same
// object here). False when there is no such picture.
BOOL GetMeasurementForReportFrame(MeasurementList* list, const ReportFrameMeasurement& measurement, int imageNumber,
                                  CMeasurementPtr& image, CMeasurementPtr& editable);

// The frame of one measurement: its pictures are the image or the stack's images.
class MeasurementReportNormalFrameData : public IReportFrameData, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    MeasurementReportNormalFrameData(COvFolderItemRef listOwner, const ReportFrameMeasurement& measurement,
                                     int imageFormat);
    int GetImage(const CReportFrameDataImageParams& params, ::IStream* stream) override;
    void GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& out) override;
    void GetNotationsTableData(CRefcountPtr<CNotationsTableData>& out) override;
    std::vector<CMeasurementPtr> GetImages() const;
    int GetImageFormat() const { return m_format; }

private:
    COvFolderItemRef m_owner;
    ReportFrameMeasurement m_measurement;
    int m_format;
};

// The frame of several single images, one picture each, in order.
class MeasurementReportPackFrameData : public IReportFrameData, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    MeasurementReportPackFrameData(const std::vector<COvShellItemRef>& items, int imageFormat);
    int GetImage(const CReportFrameDataImageParams& params, ::IStream* stream) override;
    void GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& out) override;
    void GetNotationsTableData(CRefcountPtr<CNotationsTableData>& out) override;
    std::vector<CMeasurementPtr> GetImages() const;
    int GetImageFormat() const { return m_format; }

private:
    std::vector<COvShellItemRef> m_items;
    std::vector<ReportFrameMeasurement> m_measurements;
    int m_format;
};

// The editor data of an infrared clipart: the part of the image shown (empty: the whole image).
class CInfraredClipartEditorData
{
public:
    const CRect& GetVisiblePart() const { return m_visible; }
    void SetVisiblePart(const CRect& part) { m_visible = part; }
    // An unreadable text leaves the data empty and answers false.
    bool Deserialize(const CString& text);
    CString Serialize() const;

private:
    CRect m_visible;
};
} // namespace quarnet
