#pragma once
// The organiser's info view: the focused item's preview above (or beside) its information part,
// as the two panes of a flat splitter. The preview sits under a caption whose button its owner may
// use; the information part has two tabs, each a rollout container: the image information (tab 0)
// and the notations (tab 1). The view asks its navigator to step to the previous or next item.

#include "basalt/FlatSplitterWnd.h"
#include "ovlogic_desk/OvShell.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CCaptionedChildWnd;
class CRolloutContainer;
class IUndoManager;

// Called back by the info view to move the focus between the items of its owner's list.
class IPreviewNavigator
{
public:
    enum
    {
        kPrevious = 0,
        kNext = 1
    };
    virtual void Navigate(int direction) = 0;
    // enabled: there is an item that way; second: kept for callers, always FALSE here.
    virtual void CanNavigate(int direction, BOOL& enabled, BOOL& second) = 0;

protected:
    ~IPreviewNavigator() = default;
};

class COvInfoView : public CFlatSplitterWnd
{
public:
    enum
    {
        kTabImageInfo = 0,
        kTabNotations = 1
    };

    explicit COvInfoView(IPreviewNavigator* navigator);
    ~COvInfoView() override;

    using CFlatSplitterWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Shows an item (null clears the view).
    void LoadItem(const COvShellItemRef& item);
    void Clear() { LoadItem(nullptr); }
    COvShellItemRef GetItem() const { return m_item; }

    // A temporary item shown over the loaded one until EndTemporaryItem.
    void BeginTemporaryItem(const COvShellItemRef& item);
    void EndTemporaryItem();

    void SetShowInfoPart(BOOL show) { ShowPane(2, show); }
    BOOL IsInfoPartShown() const { return IsPaneVisible(2); }
    int GetVisibleTab() const { return m_tab; }
    // Out-of-range tabs are ignored.
    void SetVisibleTab(int tab);

    CCaptionedChildWnd& GetCaption();
    CRolloutContainer* GetNotationsRollouts();
    CRolloutContainer* GetImageInfoRollouts();
    // Whether the preview shows a picture of the item (else its name).
    BOOL HasPreviewPicture() const;
    // The text the image information page shows for the item.
    CString GetInformationText() const;
    // The lines the notations page shows for the item.
    std::vector<CString> GetNotationLines() const;

    // Unsaved changes of the shown item among the given ones (all items for an empty list).
    BOOL HasChanges(const std::vector<COvShellItemRef>& items) const;
    void AcceptChanges();
    void GetUndoManagers(std::vector<IUndoManager*>& managers);

    IPreviewNavigator* GetNavigator() const { return m_navigator; }

private:
    struct Parts;
    void ShowItem(const COvShellItemRef& item);

    IPreviewNavigator* m_navigator;
    std::unique_ptr<Parts> m_parts;
    COvShellItemRef m_item;
    COvShellItemRef m_temporary;
    int m_tab = kTabImageInfo;
};
} // namespace quarnet
