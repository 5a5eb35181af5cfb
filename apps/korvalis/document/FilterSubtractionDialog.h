#pragma once
// The dialog in which the user picks what the subtraction filter subtracts: one image file for the
// whole image or, for a composite of two or more images, one file per image on a tab of its own.
// It edits a copy of the filter's parameters; the caller takes them back after OK. Subtrahends
// that the automation attached to the frame on show are shown as "Image in memory" and cannot be
// replaced here.

#include "afx/Dialog.h"
#include "korvalis/filters/AnaFilterSubtraction.h"

#include <vector>

class CTabCtrl;

namespace quarnet
{
class FilterSubtractionDialog;

// The controls of one subtrahend record; the same page serves every tab and is refilled when the
// tab changes.
class SubtractionPageDialog : public CDialog
{
public:
    static constexpr UINT IDD = 415;
    enum : UINT
    {
        kImageCheck = 432,
        kPathEdit = 457,
        kBrowseButton = 784
    };

    explicit SubtractionPageDialog(FilterSubtractionDialog* owner);

    // Makes the page's window inside parent (the dialog, or its tab control).
    BOOL CreatePage(CWnd* parent);
    // Fills the page from the record; an image in memory shows checked, disabled and named so.
    void ShowParams(const SubtractParams& record, bool inMemory);
    // Reads the page into the record of the owner's current page (not while the page is filled).
    void StoreParams();
    // The path and Browse are usable only while the box is usable and checked.
    void UpdateControls();

protected:
    BOOL OnInitDialog() override;
    // Enter and Escape in the page act on the dialog.
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnClickImage();
    afx_msg void OnBrowse();
    DECLARE_MESSAGE_MAP()

private:
    FilterSubtractionDialog* m_owner;
    bool m_storeEnabled = false;
};

class FilterSubtractionDialog : public CDialog
{
public:
    static constexpr UINT IDD = 414;
    enum : UINT
    {
        kPerImageCheck = 751,
        kTabs = 711
    };

    explicit FilterSubtractionDialog(CWnd* parent);

    // Copy the parameters in before DoModal and read them after IDOK.
    CompositeSubtractParams& GetParams() { return m_params; }

    // Shows the common record (0) or that of image n - 1 (n from 1).
    void SelectPage(int page);
    int GetCurrentPage() const { return m_page; }
    // The record of the current page: common for page 0, else that of its image.
    const SubtractParams& GetPageParams() const;
    SubtractParams& GetPageParams();
    // Whether the frame on show carries an automation subtrahend for the current page (perImage) or
    // for the whole image.
    bool HasMemoryImage(bool perImage) const;
    // The names of the document's images, in image order.
    const std::vector<CString>& GetImageNames() const { return m_names; }
    SubtractionPageDialog& GetPage() { return m_pageDialog; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnClickPerImage();
    afx_msg void OnTabChanged(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    CTabCtrl* GetTabs() const;
    // Single mode: the dialog shrinks or grows so that the page fills its top-left corner above the
    // buttons. Tab mode: the tab control's display area takes the page and the dialog follows.
    void FitSingle();
    void FitTabs();
    // Places the page in the tab control's display area.
    void PlacePageInTabs();
    // Moves OK and Cancel by the change of the client size, keeping their distance to its
    // lower-right corner.
    void ResizeClient(int width, int height);

    CompositeSubtractParams m_params;
    SubtractionPageDialog m_pageDialog;
    int m_page = -1;
    // Per-image records on tabs (two or more images, none given by the automation).
    bool m_tabMode = false;
    std::vector<CString> m_names;
};

// Runs the dialog on params; on IDOK params holds what the user chose. The document layer installs
// this as the subtraction filter's dialog.
INT_PTR RunFilterSubtractionDialog(CWnd* parent, CompositeSubtractParams& params);
} // namespace quarnet
