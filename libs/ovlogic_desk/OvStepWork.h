#pragma once
// Work over many images that must end before the user goes on (a table to fill, files to write, an
// order to apply), done on the window thread in steps: it runs under the wait cursor with its
// progress in the status line, and after each step the program handles what waits for it except
// the user's input, so that it keeps answering (its windows paint, what other parts posted to it is
// done). The clicks and keys made meanwhile wait for the end, when the wait cursor's rule delivers
// those that land where the user saw them.

#include "afx/Cursor.h"
#include "win/String.h"
#include "win/Types.h"

class CWnd;

namespace quarnet
{
class COvStepWork
{
public:
    // caption: what the status line says while the work runs; count: its steps; window: what the
    // work is for (it stops when that window goes; none: the main window).
    COvStepWork(const CString& caption, int count, const CWnd* window);
    ~COvStepWork();
    COvStepWork(const COvStepWork&) = delete;
    COvStepWork& operator=(const COvStepWork&) = delete;

    // After each step, with the number of steps done: the progress shows and what waits is handled.
    // False when the work is to stop: its window went, or the program is ending; the caller then
    // touches nothing of that window any more.
    bool Done(int done);

private:
    // The status line's owner, while it is there.
    bool CanReport() const;

    CWaitCursor m_wait;
    HWND m_window = nullptr;
    HWND m_main = nullptr;
    int m_count = 0;
    int m_percent = -1;
};
} // namespace quarnet
