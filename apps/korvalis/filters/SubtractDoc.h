#pragma once
// The image subtraction mode's document: two thermograms of the same size side by side and a
// third picture holding their pixel-wise difference, either over the whole image or between two
// linked rectangles that the user places on the two sources. The result can be saved as a
// thermogram file.

#include "afx/Document.h"
#include "basalt/RefCount.h"
#include "win/Geometry.h"
#include "win/String.h"

#include <cstdint>
#include <memory>

class CCmdUI;

namespace quarnet
{
class CThermo;
class SubtractPalScaleFrontEnd;
class SubtractResultPalScaleFrontEnd;
class SubtractTracker;
class ThermoPicture;

class CSubtractDoc : public CDocument
{
    DECLARE_DYNCREATE(CSubtractDoc)
public:
    // Slots of GetPicture.
    static constexpr int kFirst = 0;
    static constexpr int kSecond = 1;
    static constexpr int kResult = 2;
    // Modes: the whole image, or the tracked rectangles.
    static constexpr int kModeImage = 0;
    static constexpr int kModeArea = 1;

    CSubtractDoc();
    ~CSubtractDoc() override;
    CSubtractDoc(const CSubtractDoc&) = delete;
    CSubtractDoc& operator=(const CSubtractDoc&) = delete;

    // Null for a missing picture or any other slot.
    CRefcountPtr<ThermoPicture> GetPicture(int slot) const;
    // The first source when present, else the second.
    CRefcountPtr<ThermoPicture> GetSourcePicture() const;
    CSize GetCellSize() const;
    void GetCellRects(CRect& cell0, CRect& cell1, CRect& resultCell) const;
    CSize GetMaxCellSize() const { return m_maxCell; }
    CSize GetMargins() const { return m_margins; }

    // Asks for an image file and loads it into slot 0 or 1.
    void OpenPicture(int slot);
    // Loads the file into slot 0 or 1; an unreadable file or one that does not match the other
    // source is refused with a message box and nothing changes. True when the picture was taken.
    bool LoadPicture(const CString& path, int slot);

    int GetMode() const { return m_mode; }
    void SetMode(int mode);
    void OnTrackerChanged();
    void ComputeResult();
    // Tracker 1 for 1, tracker 0 for anything else; null while the trackers do not exist.
    SubtractTracker* GetTracker(int index) const;
    void Clear();

    // False when the user chose to stay: Cancel on the question whether to save the result, or
    // Yes and then no save (the file dialog cancelled, or the save failed), so the result is kept.
    bool QuerySaveResult();
    // Saves the result to the path, or asks for one when it is empty; true when it was saved.
    bool SaveResult(const CString& path);
    CString ProposeResultName() const;
    const CString& GetResultPath() const { return m_resultPath; }
    bool IsResultSaved() const { return m_saved != 0; }

    SubtractPalScaleFrontEnd* GetSourceFrontEnd() const { return m_sourceFrontEnd; }
    SubtractResultPalScaleFrontEnd* GetResultFrontEnd() const { return m_resultFrontEnd; }

    // Keeps only the result path: the title stays the mode's.
    void SetPathName(LPCTSTR path, BOOL addToMru = TRUE) override;
    BOOL OnSaveDocument(LPCTSTR path) override;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnSave();
    afx_msg void OnSaveAs();
    afx_msg void OnUpdateSave(CCmdUI* ui);

private:
    void CreateTrackers();
    void DeleteTrackers();
    void DropPictures();
    // A picture of the difference D taken with A's image data.
    CRefcountPtr<ThermoPicture> MakeResult(CThermo* a, const double* difference);

    CRefcountPtr<ThermoPicture> m_pictures[3];
    CRefcountPtr<SubtractPalScaleFrontEnd> m_sourceFrontEnd;
    CRefcountPtr<SubtractResultPalScaleFrontEnd> m_resultFrontEnd;
    int32_t m_saved = 0;
    CString m_resultPath;
    int32_t m_mode = kModeImage;
    std::unique_ptr<SubtractTracker> m_trackers[2];
    CSize m_maxCell{0, 0};
    CSize m_margins{0, 0};
};
} // namespace quarnet
