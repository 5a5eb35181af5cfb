#pragma once
// A vertical list of image-place panels inside a parent window. The list does not own the
// panels: each deletes itself when its window is destroyed (and then leaves the list).

#include "afx/Dialog.h"

#include <deque>

namespace quarnet
{
class CDialogILPlace;

class CDialogImagePlaceList : public CDialog
{
public:
    static constexpr UINT IDD = 324;
    // Sent to the parent after the list resized itself.
    static constexpr UINT kMsgChildResized = 2125;

    CDialogImagePlaceList();
    ~CDialogImagePlaceList() override;

    using CDialog::Create;
    // The list as a child window of parent.
    virtual BOOL Create(CWnd* parent);

    // Appends a panel (null is ignored); its window is made by the next Layout.
    void AddPlace(CDialogILPlace* place);
    // Posts a close message to every panel that has a window (it goes when the message is
    // handled) and deletes those that have none; the list is then empty.
    void CloseAll();
    int GetPlaceCount() const { return static_cast<int>(m_places.size()); }
    CDialogILPlace* GetFirstPlace() const { return m_places.empty() ? nullptr : m_places.front(); }
    CDialogILPlace* GetPlace(int i) const;
    // Makes missing panel windows, stacks the panels from the top at the left edge and sizes the
    // list to the widest panel and their total height.
    void Layout();

protected:
    BOOL OnInitDialog() override;
    // Enter does nothing; Escape destroys the list's window.
    void OnOK() override {}
    void OnCancel() override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    friend class CDialogILPlace;
    void Forget(CDialogILPlace* place);

    std::deque<CDialogILPlace*> m_places;
};
} // namespace quarnet
