#pragma once
// The sequence player: plays the frames of the document's image set forwards or backwards at
// their rate or a chosen one, with repeat, the slider and the step buttons. One class gives two
// forms: the compact player in the tools panel (it lives as long as the panel and follows the
// document through application messages) and the sequence editor, a top-level window that adds
// the frame list with add, save and delete and deletes itself when its window is gone. At most
// one editor exists.

#include "afx/CommonControls.h"
#include "basalt/TickCounter.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/FrontDialog.h"

#include <vector>

namespace quarnet
{
class CApplicationMode;
class ThermoDoc;

class ImageSequenceDialog : public CFrontDialog<CDialog>, public AppMessageSubscriber
{
public:
    // Dialog templates and controls.
    static constexpr UINT kCompactTemplate = 325;
    static constexpr UINT kEditorTemplate = 296;
    static constexpr UINT kAddButton = 3;
    static constexpr UINT kDeleteButton = 4;
    static constexpr UINT kPlayButton = 107;
    static constexpr UINT kStopButton = 108;
    static constexpr UINT kOptionsButton = 109;
    static constexpr UINT kFirstButton = 110;
    static constexpr UINT kPreviousButton = 111;
    static constexpr UINT kLastButton = 113;
    static constexpr UINT kSortByFrameRadio = 121;
    static constexpr UINT kSortByTimeRadio = 122;
    static constexpr UINT kFrameList = 171;
    static constexpr UINT kSelectAllCheck = 354;
    static constexpr UINT kSlider = 379;
    static constexpr UINT kNextButton = 442;
    static constexpr UINT kSpeedLabel = 443;
    static constexpr UINT kLengthLabel = 444;
    static constexpr UINT kSaveButton = 445;
    // Commands of the options menu.
    static constexpr UINT kDelayCommand = 33254;
    static constexpr UINT kFrameRateCommand = 33255;
    static constexpr UINT kPlayBackwardCommand = 33256;
    static constexpr UINT kAutoRepeatCommand = 33257;
    static constexpr UINT kFirstCommand = 33258;
    static constexpr UINT kNextCommand = 33259;
    static constexpr UINT kPreviousCommand = 33260;
    static constexpr UINT kLastCommand = 33261;
    static constexpr UINT kOriginalSpeedCommand = 33264;
    static constexpr UINT kShowEditorCommand = 33266;
    // Timers.
    static constexpr UINT_PTR kSelectTimer = 113;
    static constexpr UINT_PTR kPlayTimer = 114;
    static constexpr int kSliderMax = 31999;
    static constexpr double kMinRate = 0.1;
    static constexpr double kMaxRate = 10000.0;

    ImageSequenceDialog(int deleteOnDestroy, int compact);
    ~ImageSequenceDialog() override;

    // Makes the window from template 325 (compact) or 296 (editor) and attaches the document;
    // FALSE when the window cannot be made (or the editor is refused while live).
    BOOL Create(int compact, ThermoDoc* document, CWnd* parent = nullptr);
    void AttachDocument(ThermoDoc* document);
    ThermoDoc* GetDocument() const { return m_document; }

    // The slider position of a frame and back (range 0 ... 31999).
    static int FrameToSliderPos(int frame, int frameCount);
    static int SliderPosToFrame(int pos, int frameCount);
    // The playback timer's period: 1000 / rate milliseconds, truncated.
    static UINT PlayPeriod(double rate);
    // The rate of a delay entry in milliseconds (0 or less counts as 0.01), clamped.
    static double RateFromDelay(double delayMs);
    // The frame shown after `elapsedMs` of playback, or -1 when playback ends there (without
    // auto repeat: the frame to show is then `endFrame`).
    static int PlayFrame(double elapsedMs, double rate, int direction, int startFrame, int frameCount, int autoRepeat,
                         int* endFrame);

    int IsCompact() const { return m_compact; }
    int IsPlaying() const { return m_playing; }
    int GetDirection() const { return m_direction; }
    int IsAutoRepeat() const { return m_autoRepeat; }
    double GetRate() const { return m_rate; }
    double GetNativeRate() const { return m_nativeRate; }
    UINT GetPlayPeriod() const { return m_playPeriod; }

    // The application mode the dialog follows; null: the running application's.
    static void SetModeSource(CApplicationMode* mode);

    void OnAppMessage(const AppMessage& message) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override {}
    void PostNcDestroy() override;

    afx_msg void OnPlay();
    afx_msg void OnStop();
    afx_msg void OnOptions();
    afx_msg void OnFirst();
    afx_msg void OnPrevious();
    afx_msg void OnNext();
    afx_msg void OnLast();
    afx_msg void OnPlayBackward();
    afx_msg void OnAutoRepeat();
    afx_msg void OnDelay();
    afx_msg void OnFrameRate();
    afx_msg void OnOriginalSpeed();
    afx_msg void OnShowEditor();
    afx_msg void OnAdd();
    afx_msg void OnSave();
    afx_msg void OnDelete();
    afx_msg void OnSelectAll();
    afx_msg void OnSortByFrame();
    afx_msg void OnSortByTime();
    afx_msg void OnListItemChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnContextMenu(CWnd* wnd, POINT pos);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    bool IsLive() const;
    int FrameCount() const;
    int CurrentFrame() const;
    bool CanGoBack() const;
    bool CanGoForward() const;
    void RequestFrame(int frame, int keepSelection, int deferred);
    void SelectDocumentFrame(int frame);
    void StopPlaying();
    void ShowOptionsMenu(POINT at);
    void ResetRate();
    void UpdateControls();
    void UpdateNavigation();
    void UpdateSpeedText();
    void UpdateLength();
    void UpdateSlider(int frame);
    void RebuildList();
    void InsertRow(int index);
    void SelectCurrentRow();
    void DeselectAllRows();
    void SelectRow(int row, bool focus);
    std::vector<int> SelectedRows() const;
    void UpdateSelectAllCheck();
    void CenterEditor();
    void StorePosition();
    void RestorePosition();
    void EnableItem(UINT id, bool enable);

    CSliderCtrl m_slider;
    CListCtrl m_list;
    CToolTipCtrl m_tooltip;
    int m_deleteOnDestroy;
    int m_compact;
    ThermoDoc* m_document = nullptr;
    int m_playStart = 0;
    int m_direction = 1;
    int m_playing = 0;
    int m_autoRepeat = 0;
    double m_rate = 15.0;
    double m_nativeRate = 15.0;
    UINT m_playPeriod = 0;
    CTickCounter m_playClock;
    int m_noListSync = 0;
    int m_pendingFrame = 0;
    int m_pendingKeep = 0;
    int m_lastInserted = -1;
    int m_dirty = 0;
    int m_tracking = 0;
    CTickCounter m_idleClock;
    int m_refused = 0;
    // Layout: the distances kept on resizing.
    int m_sliderLeft = 0;
    int m_lengthRight = 0;
    int m_optionsRight = 0;
    bool m_layoutKnown = false;
};

// Shows the one sequence editor for the document, making it when there is none.
void ShowSequenceEditor(ThermoDoc* document);
// The editor on show, null when there is none.
ImageSequenceDialog* GetSequenceEditor();
} // namespace quarnet
