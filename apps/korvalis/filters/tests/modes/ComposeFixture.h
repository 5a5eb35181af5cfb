#pragma once
// What the preview-mode tests share: the running program with its main window, thermogram files of
// the linear test type (temperature in kelvin: raw / 10), Qt mouse and key input on a view and
// gallery pictures.

#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "kalo/core/DialogTemperatureScale.h"
#include "kalo/tests/support/OwnFormatFiles.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/filters/ComposeDoc.h"
#include "korvalis/filters/ComposeView.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quarnet::test
{
class ModesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterOwnFormatTypes();
        ProjectManager::ReleaseInstance();
        const char* argv[] = {"Korvalis"};
        app.SetCommandLine(1, argv);
        // The program sends its output to its log; the test's own reports stay on the console.
        const int out = ::dup(STDOUT_FILENO), err = ::dup(STDERR_FILENO);
        const bool started = app.InitInstance();
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::close(out);
        ::close(err);
        ASSERT_TRUE(started);
        frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        frame->MoveWindow(0, 0, 900, 640);
        Pump();
    }
    void TearDown() override
    {
        ProcessControlMode::DestroyInstance();
        // A test that stopped early leaves the mode on: it ends first, so the program can exit.
        if (frame && ::IsWindow(frame->m_hWnd) && View())
        {
            afx::ModalHook previous = afx::SetModalHook([](const afx::ModalRequest&, afx::ModalAnswer& answer)
                              {
                                  answer.result = IDNO;
                                  return true;
                              });
            frame->SendMessage(WM_COMMAND, CSDIPreviewView::kCloseCommand, 0);
            afx::SetModalHook(std::move(previous));
        }
        if (app.m_pMainWnd)
        {
            app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
            app.Run();
        }
        ProjectManager::ReleaseInstance();
    }
    static void Pump()
    {
        afx::PumpPending();
        QApplication::processEvents();
        afx::PumpPending();
    }

    // A linear image file whose pixel (x, y) holds value(x, y) in tenths of a kelvin.
    CString WriteImage(const char* name, uint16_t width, uint16_t height,
                       const std::function<uint16_t(int, int)>& value, uint32_t camera = kLinearCameraId,
                       const char* magic = "LINTEST1")
    {
        std::vector<uint16_t> raw;
        raw.reserve(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                raw.push_back(value(x, y));
        ByteBuilder b;
        b.Raw(LinearImage(width, height, raw, "AB12", camera, magic));
        const std::string path = root.Path() + "/" + name;
        b.WriteFile(path);
        return CString(path.c_str());
    }
    CString Flat(const char* name, uint16_t width, uint16_t height, uint16_t value, uint32_t camera = kLinearCameraId)
    {
        return WriteImage(name, width, height, [value](int, int) { return value; }, camera);
    }

    // Enters the composition mode with the files the first dialog answers (none: cancelled).
    CComposeView* Enter(std::vector<CString> files)
    {
        // The script stays for the messages the start leaves behind, so an unexpected question fails.
        ModalScript script;
        script.FileDialog(std::move(files));
        app.NewComposition();
        Pump();
        return View();
    }
    CComposeView* View() const { return dynamic_cast<CComposeView*>(frame->GetDlgItem(AFX_IDW_PANE_FIRST)); }
    CComposeDoc* Doc() const
    {
        CComposeView* view = View();
        return view ? view->GetDocument() : nullptr;
    }
    DialogTemperatureScale* ScalePane() const
    {
        return dynamic_cast<DialogTemperatureScale*>(frame->GetPanes().GetFixedWindow(MainFramePanes::paneScale));
    }
    int Mode() { return app.GetApplicationMode().GetMode(); }
    // Ends the mode through its Close command, answering No to the save question when asked.
    void CloseMode(bool asked)
    {
        ModalScript script;
        if (asked)
            script.MessageBox(IDNO);
        frame->SendMessage(WM_COMMAND, CSDIPreviewView::kCloseCommand, 0);
        Pump();
    }
    static QWidget* WidgetOf(CWnd* window) { return window ? afx::detail::WidgetOf(window->m_hWnd) : nullptr; }
    static bool SaveGallery(CWnd* window, const char* name)
    {
        window->UpdateWindow();
        Pump();
        QWidget* widget = WidgetOf(window);
        if (!widget)
            return false;
        std::filesystem::create_directories(QUARNET_GALLERY_DIR);
        return widget->grab().save(QString(QUARNET_GALLERY_DIR) + "/" + name, "PNG");
    }

    ScopedQuarnetRoot root;
    SettableClock clock;
    KorvalisApp app;
    CMainFrame* frame = nullptr;
};
} // namespace quarnet::test
