#pragma once
// The base of the pages of the settings sheet: a page that remembers whether it has asked the user
// to restart the program, and answers the sheet's sibling query with it, so that the pages of one
// sheet ask only once.

#include "afx/PropertySheet.h"

namespace quarnet
{
class AppSettingsPage : public CPropertyPage
{
public:
    explicit AppSettingsPage(UINT templateId);

    int HasAskedForRestart() const { return m_restartAsked; }

protected:
    // Asks whether to restart now, unless this page or another page of the sheet already asked.
    void AskForRestart();
    afx_msg LRESULT OnQuerySiblings(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    int m_restartAsked = 0;
};
} // namespace quarnet
