#pragma once
// Qt input for the document's dialog tests: clicks and typing reach the controls as a user's would;
// item states and gallery pictures.

#include "afx/Wnd.h"
#include "afx/WndImpl.h"

#include <QtTest/QTest>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace quarnet::test
{
inline QWidget* DialogItemWidget(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item ? afx::detail::WidgetOf(item->m_hWnd) : nullptr;
}

// A click near the left edge of the control: on a check box, on its indicator.
inline void ClickDialogItem(CWnd& dialog, UINT id)
{
    QWidget* widget = DialogItemWidget(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
    afx::PumpPending();
}

// Replaces the text of an edit by typing, key by key.
inline void TypeIntoDialogItem(CWnd& dialog, UINT id, const char* text)
{
    QWidget* widget = DialogItemWidget(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    QTest::keyClicks(widget, text);
    afx::PumpPending();
}

inline CString DialogItemText(CWnd& dialog, UINT id)
{
    CString text;
    dialog.GetDlgItemText(static_cast<int>(id), text);
    return text;
}
inline bool DialogItemEnabled(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item && item->IsWindowEnabled();
}

inline bool DialogItemVisible(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item && item->IsWindowVisible();
}

// Saves a picture of the window as it is drawn now into the gallery folder; false when it fails.
inline bool SaveDialogGallery(CWnd& window, const char* name)
{
    window.UpdateWindow();
    afx::PumpPending();
    QWidget* widget = afx::detail::WidgetOf(window.m_hWnd);
    if (!widget)
        return false;
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    return widget->grab().save(QString(QUARNET_GALLERY_DIR) + "/" + name, "PNG");
}
} // namespace quarnet::test
