#pragma once
// The tree of shell folders in the organiser's "Folders" pane: the desktop library's shell tree
// with the organiser's edit commands (delete, rename, properties, copy, cut, paste through the
// shell's own verbs on the selected folder, each enabled by the folder's shell attributes, and the
// step up one level). Selection changes go to a change sink, which may refuse them.

#include "afx/Menu.h"
#include "basalt_desk/ShellTree.h"

namespace quarnet
{
// Who hears of the folder picked in the tree (or the address box).
class IShellTreeChangeSink
{
public:
    // TRUE refuses the change.
    virtual BOOL OnSelChanging(const CShellItemPtr& item) = 0;
    virtual void OnSelChanged(const CShellItemPtr& item) = 0;

protected:
    ~IShellTreeChangeSink() = default;
};

class CFolderTree : public CShellTree
{
public:
    void SetChangeSink(IShellTreeChangeSink* sink) { m_sink = sink; }
    // The table keyboard messages to the tree go through first (null: none).
    void SetAccelerators(HACCEL table) { m_accelerators = table; }
    HACCEL GetAccelerators() const { return m_accelerators; }

    // Selects the item's node when the tree has it, without telling the sink.
    void SelectItemQuietly(const CShellItemPtr& item);

    void QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags) override;
    BOOL InvokeVerb(IShellMenuHandler& handler, const CString& verb) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Whether a command applies to the selected folder now (the update handlers' test).
    BOOL IsCommandEnabled(UINT id) const;

protected:
    afx_msg void OnSelChanging(NMHDR* hdr, LRESULT* result);
    afx_msg void OnSelChanged(NMHDR* hdr, LRESULT* result);
    afx_msg void OnShellVerbCommand(UINT id);
    afx_msg void OnRename();
    afx_msg void OnUpOneLevel();
    afx_msg void OnUpdateCommand(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

private:
    IShellTreeChangeSink* m_sink = nullptr;
    HACCEL m_accelerators = nullptr;
    bool m_quiet = false;
};
} // namespace quarnet
