#pragma once
// What the map view tests share: the types they load, a host window that counts the list's
// resize notes, Qt clicks on dialog controls, gallery pictures, and a document showing a small
// thermogram of the linear test type from a file.

#include "afx/Controls.h"
#include "afx/WndCore.h"
#include "afx/WndImpl.h"
#include "basalt/WindowLayer.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/tests/support/OwnFormatFiles.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Gallery.h"
#include "testsupport/TempRoot.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quarnet::test
{
// A top-level window that counts the notes its children send after resizing themselves.
class ResizeCountingHost : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == 2125)
            ++resized;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    int resized = 0;
};

inline void ClickItem(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    ASSERT_NE(item, nullptr) << id;
    QWidget* widget = afx::detail::WidgetOf(item->m_hWnd);
    ASSERT_NE(widget, nullptr) << id;
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
    afx::PumpPending();
}

inline CString ItemText(CWnd& dialog, UINT id)
{
    CString text;
    dialog.GetDlgItemText(static_cast<int>(id), text);
    return text;
}

inline bool ItemEnabled(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item && item->IsWindowEnabled();
}

inline bool SaveGallery(CWnd& window, const char* name)
{
    return test::SaveGalleryWindow(window, name);
}

// A 4 x 3 image of the linear test type (temperature in kelvin: raw / 10) shown by a document.
struct DocumentWithImage
{
    DocumentWithImage()
    {
        RegisterOwnFormatTypes();
        std::vector<uint16_t> raw;
        for (int i = 0; i < 12; ++i)
            raw.push_back(static_cast<uint16_t>(2930 + 10 * i));
        ByteBuilder b;
        b.Raw(LinearImage(4, 3, raw));
        imagePath = dir.File("image.lin");
        b.WriteFile(imagePath);
    }
    // Opens the image file as the document's one frame and shows it.
    bool Open()
    {
        CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(CString(imagePath.c_str()));
        if (!image)
            return false;
        PreloadImageVector frames{image};
        return doc.GetImageSequence()->AppendFrames(frames, 1) && doc.SelectFrame(0) == 1;
    }
    // A 4 x 3 map file; with background temperatures (tenths of a kelvin) when given.
    CString WriteMap(const char* name, const std::vector<uint16_t>& background = {}) const
    {
        const std::vector<uint16_t> emissivity{950, 950, 960, 960, 970, 970, 980, 980, 990, 990, 1000, 500};
        ByteBuilder b;
        b.Raw(EmisMapV2(kLinearTypeId, 4, 3, {}, emissivity, background));
        const std::string path = dir.File(name);
        b.WriteFile(path);
        return CString(path.c_str());
    }
    static std::vector<uint16_t> Background()
    {
        std::vector<uint16_t> t;
        for (int i = 0; i < 12; ++i)
            t.push_back(static_cast<uint16_t>(2931 + 10 * i)); // 293.1 K up to 304.1 K
        return t;
    }

    TempDir dir;
    std::string imagePath;
    ThermoDoc doc;
};
} // namespace quarnet::test
