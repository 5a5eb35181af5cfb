#pragma once
// The arrangements of the data organiser view: three layouts, each in a horizontal and a vertical
// member, saying for every splitter whether its panes are stacked and for every pane whether it is
// shown and what share of its splitter it takes, plus the item filters of the two file panes. All
// of it is fixed data; what the user changes is stored by the view per layout id.

#include "ovlogic_desk/OvFolderViewFilter.h"
#include "win/String.h"

#include <memory>
#include <utility>
#include <vector>

namespace quarnet
{
// Pane numbers.
enum
{
    kPaneInfoView = 0,
    kPaneFileArea = 1,
    kPanePreview = 2,
    kPaneInformation = 3,
    kPaneFirstFiles = 4,
    kPaneSecondFiles = 5,
    kPaneScale = 6,
};

// Splitter numbers.
enum
{
    kSplitterMain = 0,
    kSplitterInfoView = 1,
    kSplitterShell = 2,
};

class IOverviewLayout
{
public:
    virtual ~IOverviewLayout() = default;

    virtual CString GetId() const = 0;
    // Shared by both members of a pair.
    virtual CString GetGroupId() const = 0;
    // key: the text key; name: the English name; description: the translated description.
    virtual void GetTexts(CString& key, CString& name, CString& description) const = 0;
    virtual bool IsStacked(int splitter) const = 0;
    virtual bool IsPaneVisible(int pane) const = 0;
    virtual double GetProportion(int pane) const = 0;
    // file pane 0 or 1; null when the pane shows every item.
    virtual IOvFolderViewFilter* GetFilter(int filePane) const = 0;
    virtual bool IsFilmstrip() const = 0;
    // The translated name, the English name without a translation.
    CString GetName() const;
};

// Hides everything: the second file pane of the single-pane layouts.
class CHideAllFilter : public IOvFolderViewFilter
{
public:
    BOOL IsReplaceBaseHidden() const override { return TRUE; }
    BOOL IsItemHidden(const CShellItem&) const override { return TRUE; }
};

// Shows only infrared images.
class CShowKaloFilter : public IOvFolderViewFilter
{
public:
    CString GetDisplayName() const override;
    BOOL IsItemHidden(const CShellItem& item) const override;
    BOOL IsHidden(e_hidden_item) const override { return TRUE; }
    BOOL IsHiddenChangeEvent(int eventCode) const override { return eventCode == kHiddenItemsChangedEvent; }
};

// Shows everything but infrared images.
class CHideKaloFilter : public IOvFolderViewFilter
{
public:
    CString GetDisplayName() const override;
    BOOL IsItemHidden(const CShellItem& item) const override;
    BOOL IsHiddenChangeEvent(int eventCode) const override { return eventCode == kHiddenItemsChangedEvent; }
};

class CStandartLayoutH : public IOverviewLayout
{
public:
    CString GetId() const override { return "standard_h"; }
    CString GetGroupId() const override { return "standard"; }
    void GetTexts(CString& key, CString& name, CString& description) const override;
    bool IsStacked(int splitter) const override;
    bool IsPaneVisible(int pane) const override;
    double GetProportion(int pane) const override;
    IOvFolderViewFilter* GetFilter(int filePane) const override;
    bool IsFilmstrip() const override { return false; }

private:
    mutable CHideAllFilter m_hideAll;
};

class CStandartLayoutV : public CStandartLayoutH
{
public:
    CString GetId() const override { return "standard_v"; }
    bool IsStacked(int splitter) const override;
};

class CFilmstripLayoutH : public IOverviewLayout
{
public:
    CString GetId() const override { return "filmstrip_h"; }
    CString GetGroupId() const override { return "filmstrip"; }
    void GetTexts(CString& key, CString& name, CString& description) const override;
    bool IsStacked(int splitter) const override;
    bool IsPaneVisible(int pane) const override;
    double GetProportion(int pane) const override;
    IOvFolderViewFilter* GetFilter(int filePane) const override;
    bool IsFilmstrip() const override { return true; }

private:
    mutable CHideAllFilter m_hideAll;
};

class CFilmstripLayoutV : public CFilmstripLayoutH
{
public:
    CString GetId() const override { return "filmstrip_v"; }
    bool IsStacked(int splitter) const override;
};

class CConnectionLayoutH : public IOverviewLayout
{
public:
    CString GetId() const override { return "connection_h"; }
    CString GetGroupId() const override { return "connection"; }
    void GetTexts(CString& key, CString& name, CString& description) const override;
    bool IsStacked(int splitter) const override;
    bool IsPaneVisible(int pane) const override;
    double GetProportion(int pane) const override;
    IOvFolderViewFilter* GetFilter(int filePane) const override;
    bool IsFilmstrip() const override { return false; }

private:
    mutable CShowKaloFilter m_showKalo;
    mutable CHideKaloFilter m_hideKalo;
};

class CConnectionLayoutV : public CConnectionLayoutH
{
public:
    CString GetId() const override { return "connection_v"; }
    bool IsStacked(int splitter) const override;
};

// The six layouts as pairs (horizontal, vertical) in the order standard, filmstrip, dual; a pair's
// index is what the view stores as the last layout and the offset of its command from
// kFirstLayoutCommand.
class COverviewLayoutSet
{
public:
    static constexpr int kFirstLayoutCommand = 32924;

    COverviewLayoutSet();

    int GetPairCount() const { return static_cast<int>(m_pairs.size()); }
    // orientation 1 the horizontal member, 2 the vertical one.
    const IOverviewLayout& GetLayout(int pair, int orientation) const;
    // A stored pair index made valid: a negative or too large one selects the last pair.
    int ClampPairIndex(int stored) const;

private:
    std::vector<std::pair<std::unique_ptr<IOverviewLayout>, std::unique_ptr<IOverviewLayout>>> m_pairs;
};

// The size of a pane with no stored size: its share of the splitter's total, rounded half away
// from zero.
int ProportionalPaneSize(const IOverviewLayout& layout, int pane, int total);
} // namespace quarnet
