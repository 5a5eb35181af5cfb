#include "ovlogic_desk/MeasurementReportFrameData.h"

#include "ovlogic_desk/OvShell.h"

namespace quarnet
{
void MeasurementReportFrameData::GetClipartScheme(CRefcountPtr<CReportClipartScheme>& out)
{
    out = new CReportClipartScheme;
}

void MeasurementReportFrameData::GetGlobalFieldScheme(CRefcountPtr<CReportFieldScheme>& out)
{
    out = new CReportFieldScheme;
}

void MeasurementReportFrameData::GetNotationFieldScheme(const CLegacyNotations&, CRefcountPtr<CReportFieldScheme>& out)
{
    out = new CReportFieldScheme;
}

ReportFrameMeasurement GetReportFrameMeasurement(const COvShellItemRef&)
{
    return {};
}

MeasurementList* GetMeasurementList(const COvShellItemRef&, COvFolderItemRef& owner)
{
    owner = nullptr;
    return nullptr;
}

BOOL GetMeasurementForReportFrame(MeasurementList*, const ReportFrameMeasurement&, int, CMeasurementPtr& image,
                                  CMeasurementPtr& editable)
{
    image = editable = nullptr;
    return FALSE;
}

MeasurementReportNormalFrameData::MeasurementReportNormalFrameData(COvFolderItemRef listOwner,
                                                                   const ReportFrameMeasurement& measurement,
                                                                   int imageFormat)
    : m_owner(std::move(listOwner)), m_measurement(measurement), m_format(imageFormat)
{
}

int MeasurementReportNormalFrameData::GetImage(const CReportFrameDataImageParams&, ::IStream*)
{
    return 0;
}

void MeasurementReportNormalFrameData::GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& out)
{
    out = new CReportFieldValueCollection;
}

void MeasurementReportNormalFrameData::GetNotationsTableData(CRefcountPtr<CNotationsTableData>& out)
{
    out = new CNotationsTableData;
}

std::vector<CMeasurementPtr> MeasurementReportNormalFrameData::GetImages() const
{
    return {};
}

MeasurementReportPackFrameData::MeasurementReportPackFrameData(const std::vector<COvShellItemRef>& items,
                                                               int imageFormat)
    : m_items(items), m_format(imageFormat)
{
}

int MeasurementReportPackFrameData::GetImage(const CReportFrameDataImageParams&, ::IStream*)
{
    return 0;
}

void MeasurementReportPackFrameData::GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& out)
{
    out = new CReportFieldValueCollection;
}

void MeasurementReportPackFrameData::GetNotationsTableData(CRefcountPtr<CNotationsTableData>& out)
{
    out = new CNotationsTableData;
}

std::vector<CMeasurementPtr> MeasurementReportPackFrameData::GetImages() const
{
    return {};
}

bool CInfraredClipartEditorData::Deserialize(const CString&)
{
    m_visible = CRect();
    return false;
}

CString CInfraredClipartEditorData::Serialize() const
{
    return CString();
}
} // namespace quarnet
