#pragma once
// Points the application's registry profile at the first program copy's profile for its lifetime,
// so that settings shared by all copies are read and written in one place. Without an application
// object, or in the first copy, nothing changes.

class CWinApp;

namespace quarnet
{
class MainAppProfileSentry
{
public:
    MainAppProfileSentry();
    ~MainAppProfileSentry();
    MainAppProfileSentry(const MainAppProfileSentry&) = delete;
    MainAppProfileSentry& operator=(const MainAppProfileSentry&) = delete;

private:
    CWinApp* m_app = nullptr;
    const char* m_saved = nullptr;
    char* m_main = nullptr;
};
} // namespace quarnet
