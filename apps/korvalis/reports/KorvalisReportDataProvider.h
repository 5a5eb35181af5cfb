#pragma once
// The program's report data provider: what a report template may hold of the program (cliparts
// and fields), the field values of a report frame for an image, the program's settings and about
// boxes. The report generation and templates dialog use it directly; other processes reach it as
// the COM class "Korvalis.ReportDataProvider".

#include "basalt/RefCount.h"
#include "skandor_logic/ReportDataProvider.h"
#include "win/Guid.h"
#include "win/String.h"
#include "win/Types.h"

class CWnd;

namespace quarnet
{
class CPreloadImage;
class ThermoDoc;

// {CBDB87BD-5E2C-4F64-99FE-60B1225B28C2}
inline constexpr CLSID CLSID_ReportDataProvider = {
    0xCBDB87BD, 0x5E2C, 0x4F64, {0x99, 0xFE, 0x60, 0xB1, 0x22, 0x5B, 0x28, 0xC2}};

// The parts of a report image key "classid:source": the class of the preloaded image and the text
// from which that class opens the image again (a file path; for a sequence frame the sequence's
// path, "|" and the frame's index).
struct ReportImageKeyParts
{
    CString classId;
    CString source;

    static ReportImageKeyParts FromImage(CPreloadImage* image);
    // Split at the first ":"; a text without one is the path of a single image file.
    static ReportImageKeyParts FromText(const CString& key);
    CString Join() const;
    // A preloaded image of the class from the source; null for an unknown class or an image that
    // cannot be read.
    CRefcountPtr<CPreloadImage> CreatePreloadImage() const;
};

// The parts of the document's current picture: its frame's when it is a sequence frame, else a
// single image at the path on show.
ReportImageKeyParts GetCurrentReportImageKeyParts(ThermoDoc* document);

// Opens the image of the key into the document (flag as ThermoDoc::OpenImage takes it), or as a
// new document when there is none; 0 when the key gives no image or it cannot be opened.
int OpenReportImage(const CString& imageKey, int flag);

class CKorvalisReportDataProvider : public IReportDataProvider, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    CKorvalisReportDataProvider();
    ~CKorvalisReportDataProvider() override;

    CString GetId() override;
    CString GetDisplayName() override;
    CString GetHomePage() override;
    // Answers 1 at once; the settings sheet opens on its "Reports" page 10 ms later, over the
    // window of the last request, once however often it was asked meanwhile.
    int ShowSettings(CWnd* parent) override;
    int ShowAbout(CWnd* parent) override;
    void GetPolicyScheme(CRefcountPtr<CReportPolicyScheme>& out) override;
    void GetClipartScheme(CRefcountPtr<CReportClipartScheme>& out) override;
    void GetGlobalFieldScheme(CRefcountPtr<CReportFieldScheme>& out) override;
    // Throws a COM error (E_FAIL) when the image's notations cannot be converted.
    int GetNotationFieldScheme(const CString& imagePath, CRefcountPtr<CReportFieldScheme>& out) override;
    // 0 when the user cancelled or picked nothing usable; a COM error (E_FAIL) for notations that
    // cannot be converted.
    int SelectNotationFieldScheme(CWnd* parent, CRefcountPtr<CReportFieldScheme>& out) override;
    // Starts editing the frame of the startup's image in the program (KorvalisReportFrameEditor).
    void StartFrameEditor(const CReportFrameEditorStartupInfo& startup, IReportFrameEditorFeedback* feedback,
                          CRefcountPtr<IReportFrameEditor>& out) override;
    int GetFrameData(const CString& imageKey, CRefcountPtr<IReportFrameData>& out) override;

    // For the COM class.
    static void CreateProvider(CRefcountPtr<IReportDataProvider>& out);

    struct PendingSettings
    {
        CKorvalisReportDataProvider* owner = nullptr;
        UINT_PTR timerId = 0;
        HWND parent = nullptr;
    };

private:
    PendingSettings m_pending;
};

void CreateReportDataProvider(CRefcountPtr<IReportDataProvider>& out);
} // namespace quarnet
