#pragma once
// The image composition mode: several thermograms placed on one work area (later pictures lie over
// earlier ones) and saved as one thermogram. The document keeps the pictures in drawing order (the
// last one is active and on top), their shared palette scale and the outcome of the last save.

#include "afx/CmdTarget.h"
#include "afx/Document.h"
#include "basalt/RefCount.h"
#include "korvalis/document/ThermoPicture.h"
#include "win/Geometry.h"

#include <deque>
#include <memory>
#include <vector>

class CFileDialog;

namespace quarnet
{
class CComposeDoc;
class ComposePalScaleFrontEnd;

// A picture with its place on the work area (one work-area pixel is one thermogram pixel).
class ComposedPicture : public ThermoPicture
{
public:
    explicit ComposedPicture(CThermo* thermo) : ThermoPicture(thermo) {}
    ~ComposedPicture() override;

    // Null when the file holds no picture.
    static CRefcountPtr<ComposedPicture> CreateFromFile(const CString& path);

    CPoint GetPosition() const { return CPoint(m_x, m_y); }
    void SetPosition(int x, int y)
    {
        m_x = x;
        m_y = y;
    }
    CRect GetRect();

private:
    int32_t m_x = 0;
    int32_t m_y = 0;
};

using ComposedPictures = std::deque<CRefcountPtr<ComposedPicture>>;

class CComposeCmdTarget : public CCmdTarget
{
public:
    static constexpr UINT kOpenCommand = 33234;
    static constexpr UINT kSaveCommand = 33232;
    static constexpr UINT kSaveAsCommand = 33233;
    static constexpr UINT kDeleteCommand = 33108;

    explicit CComposeCmdTarget(CComposeDoc* document) : m_document(document) {}

protected:
    afx_msg void OnOpen();
    afx_msg void OnSave();
    afx_msg void OnSaveAs();
    afx_msg void OnDelete();
    afx_msg void OnUpdateSave(CCmdUI* ui);
    afx_msg void OnUpdateDelete(CCmdUI* ui);
    DECLARE_MESSAGE_MAP()

private:
    CComposeDoc* m_document;
};

class CComposeDoc : public CDocument
{
    DECLARE_DYNCREATE(CComposeDoc)
public:
    // Hints of UpdateAllViews: the pictures changed / their order changed.
    static constexpr LPARAM kHintPictures = 1;
    static constexpr LPARAM kHintOrder = 2;

    CComposeDoc();
    ~CComposeDoc() override;

    const ComposedPictures& GetPictures() const { return m_pictures; }
    ComposedPicture* GetActivePicture() const { return m_pictures.empty() ? nullptr : static_cast<ComposedPicture*>(m_pictures.back()); }
    ComposePalScaleFrontEnd* GetFrontEnd() const { return static_cast<ComposePalScaleFrontEnd*>(m_frontEnd); }

    // The file dialog; false when the user cancelled it.
    bool OpenPictures();
    // Loads every chosen file, in order (files without a picture are skipped).
    void AddPictures(CFileDialog& dialog);
    void AddPictures(const std::vector<CString>& paths);
    void DeleteActivePicture();
    void BringToFront(ComposedPicture* picture);
    // The largest right and bottom edge over the pictures.
    CSize GetPicturesExtent() const;
    CSize GetExtent() const { return m_extent; }
    void SetExtent(CSize extent) { m_extent = extent; }
    void MarkUnsaved() { m_saved = 0; }
    bool IsSaved() const { return m_saved != 0; }
    const CString& GetComposedPath() const { return m_path; }

    // Empty path: asks for one. False when nothing was saved.
    bool SaveAs(const CString& path);
    // Whether the mode may end: asks to save an unsaved composition of two or more pictures;
    // false: the user cancelled.
    bool QuerySaveResult();

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE) override;
    BOOL OnSaveDocument(LPCTSTR lpszPathName) override;

private:
    ComposedPictures m_pictures;
    CRefcountPtr<ComposePalScaleFrontEnd> m_frontEnd;
    std::unique_ptr<CComposeCmdTarget> m_commands;
    CString m_path;
    CSize m_extent{0, 0};
    int32_t m_saved = 0;
};

// Builds the composed thermogram from a sequence of pictures. Its reference, the picture of the
// widest temperature span (the earlier on a tie), gives the result its file type, camera,
// parameters and palette range; what no picture covers holds the smallest temperature of all.
class CompositionBuilder
{
public:
    // The largest width or height a thermogram can hold.
    static constexpr int kMaxSide = 0xFFFF;

    explicit CompositionBuilder(const ComposedPictures& pictures) : m_pictures(pictures) {}

    bool CalculateBounds();
    void FillBackground(std::vector<double>& buffer) const;
    void CopyPictures(int width, std::vector<double>& buffer) const;
    // The reference picture's file loaded again and made width x height; null when it cannot be
    // loaded or no longer matches the picture it was composed from.
    CRefcountPtr<CThermo> CreateResult(int width, int height);
    bool Compose(CRefcountPtr<CThermo>& result, std::vector<double>& buffer);

    ComposedPicture* GetReference() const { return static_cast<ComposedPicture*>(m_reference); }
    CRect GetBounds() const { return CRect(m_left, m_top, m_right, m_bottom); }
    double GetMinimum() const { return m_minimum; }

private:
    ComposedPictures m_pictures;
    CRefcountPtr<ComposedPicture> m_reference;
    int32_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    double m_minimum = 0.0;
};

// The message shown when nothing can be composed.
extern const char* const kCompositionErrorText;
} // namespace quarnet
