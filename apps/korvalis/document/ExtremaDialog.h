#pragma once
// The hot and cold spots dialog of a document. Every change shows at once on the image (a typed
// number half a second after the last key); OK keeps the settings as one undo step, Cancel gives
// back those the dialog found. A composite image gets one tab per part image when the parts are
// set one by one.

#include "afx/CommonControls.h"
#include "afx/Dialog.h"
#include "korvalis/analysis/ExtremaParameters.h"

namespace quarnet
{
class ExtremaDialog;
class ThermoDoc;

// The settings of one set: what to look for, how many spots how far apart, and where.
class ExtremaPageDialog : public CDialog
{
public:
    static constexpr UINT IDD = 145;
    enum : UINT
    {
        kHotCheck = 536,
        kColdCheck = 537,
        kSpotsLabel = 684,
        kSpotsEdit = 533,
        kSpotsSpin = 588,
        kDistanceEdit = 534,
        kDistanceSpin = 589,
        kAreaCombo = 593
    };

    explicit ExtremaPageDialog(ExtremaDialog* parent);

    // Makes the page's window inside the parent window.
    BOOL CreatePage(CWnd* parent);
    void FillPage(const ExtremaSeekParameters& settings);
    // Hands the page's settings to the dialog; deferred: the dialog applies them a little later.
    void ReadPage(bool deferred);

protected:
    BOOL OnInitDialog() override;
    // Enter and Escape in the page act on the dialog.
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnChangeNumber();
    afx_msg void OnChangeNow();
    DECLARE_MESSAGE_MAP()

private:
    ExtremaDialog* m_owner;
    bool m_ready = false;
};

class ExtremaDialog : public CDialog
{
public:
    static constexpr UINT IDD = 405;
    enum : UINT
    {
        kIndividualCheck = 751,
        kTabs = 711
    };
    static constexpr UINT_PTR kApplyTimer = 15;
    static constexpr UINT kApplyDelay = 500;

    ExtremaDialog(ThermoDoc* document, CWnd* parent = nullptr);

    ThermoDoc* GetDocument() const { return m_document; }
    const ExtremaParameters& GetWorkingParameters() const { return m_working; }
    int GetCurrentPage() const { return m_page; }
    ExtremaPageDialog& GetPage() { return m_pageDialog; }

    // Shows the common settings (0) or those of image p (from 1).
    void SelectPage(int page);
    // The page's settings go into the set on show; applied at once or after the delay.
    void PageChanged(bool deferred, const ExtremaSeekParameters& settings);
    void Apply();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnClickIndividual();
    afx_msg void OnTabChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    ExtremaSeekParameters& SettingsOfPage(int page);
    CTabCtrl* GetTabs() const;
    // The tab control and the dialog take the size the page needs, buttons below.
    void FitPage();

    ThermoDoc* m_document;
    ExtremaParameters m_working;
    ExtremaParameters m_opening;
    int m_page = -1;
    bool m_withTabs = false;
    ExtremaPageDialog m_pageDialog;
};
} // namespace quarnet
