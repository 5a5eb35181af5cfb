#pragma once
// Scripted answers for modal user interface (dialogs, message boxes, popup menus, file dialogs): each request
// takes the next answer of the queue, and the requests are kept for the test to look at. Header only, so that
// only tests of the window layer link it (testsupport itself stays free of Qt and of the window layer).

#include "afx/ModalHook.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace quarnet::test
{
class ModalScript
{
public:
    struct Step
    {
        afx::ModalKind kind;
        afx::ModalAnswer answer;
    };

    ModalScript()
    {
        m_previous = afx::SetModalHook(
            [s = m_state](const afx::ModalRequest& req, afx::ModalAnswer& ans)
            {
                s->requests.push_back(req);
                if (s->steps.empty())
                {
                    ADD_FAILURE() << "an unscripted modal request: " << req.text.GetString();
                    return true; // the default (cancel) answer already in ans
                }
                Step step = std::move(s->steps.front());
                s->steps.pop_front();
                EXPECT_EQ(static_cast<int>(step.kind), static_cast<int>(req.kind)) << "modal request of another kind";
                ans = std::move(step.answer);
                return true;
            });
    }
    ~ModalScript()
    {
        afx::SetModalHook(std::move(m_previous));
        EXPECT_TRUE(m_state->steps.empty()) << m_state->steps.size() << " scripted answers were not used";
    }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    ModalScript& MessageBox(int answer)
    {
        afx::ModalAnswer a;
        a.result = answer;
        return Add(afx::ModalKind::MessageBox, std::move(a));
    }
    ModalScript& Dialog(INT_PTR result, std::function<void(CWnd&)> act = {})
    {
        afx::ModalAnswer a;
        a.result = result;
        a.act = std::move(act);
        return Add(afx::ModalKind::Dialog, std::move(a));
    }
    ModalScript& PopupMenu(UINT command)
    {
        afx::ModalAnswer a;
        a.result = static_cast<INT_PTR>(command);
        return Add(afx::ModalKind::PopupMenu, std::move(a));
    }
    ModalScript& FileDialog(std::vector<CString> paths, int filterIndex = 0)
    {
        afx::ModalAnswer a;
        a.result = paths.empty() ? 2 : 1;
        a.paths = std::move(paths);
        a.filterIndex = filterIndex;
        return Add(afx::ModalKind::FileDialog, std::move(a));
    }
    // A folder dialog: the folder chosen (empty: cancelled).
    ModalScript& FolderDialog(CString folder)
    {
        afx::ModalAnswer a;
        a.result = folder.IsEmpty() ? 2 : 1;
        if (!folder.IsEmpty())
            a.paths = {folder};
        return Add(afx::ModalKind::FolderDialog, std::move(a));
    }
    // A print or print setup dialog: the file the job goes to (empty: the default), optionally a page range
    // and an orientation (1 portrait, 2 landscape).
    ModalScript& PrintDialog(INT_PTR result, CString path = CString(), UINT fromPage = 0, UINT toPage = 0,
                             int orientation = 0)
    {
        afx::ModalAnswer a;
        a.result = result;
        if (!path.IsEmpty())
            a.paths = {path};
        a.pageRange = fromPage != 0;
        a.fromPage = fromPage;
        a.toPage = toPage;
        a.orientation = orientation;
        return Add(afx::ModalKind::PrintDialog, std::move(a));
    }
    ModalScript& Add(afx::ModalKind kind, afx::ModalAnswer answer)
    {
        m_state->steps.push_back(Step{kind, std::move(answer)});
        return *this;
    }

    const std::vector<afx::ModalRequest>& Requests() const { return m_state->requests; }

private:
    struct State
    {
        std::deque<Step> steps;
        std::vector<afx::ModalRequest> requests;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    afx::ModalHook m_previous;
};
} // namespace quarnet::test
