#include "OlvexTestSupport.h"

namespace olvextest
{
namespace
{
// The program registers its image types first thing, before any file is looked at; the type
// registry is built on its first lookup and never again. The tests' process does the same, so a
// test that looks at a file before any program run leaves no registry without the cameras' types
// to the tests after it.
class ImagingTypesFirst : public ::testing::Environment
{
public:
    void SetUp() override { RegisterOlvexImagingTypes(); }
};

[[maybe_unused]] ::testing::Environment* const g_imagingTypesFirst =
    ::testing::AddGlobalTestEnvironment(new ImagingTypesFirst);
} // namespace

BEGIN_MESSAGE_MAP(TestViewWindow, CWnd)
ON_COMMAND(53366, OnRefresh)
END_MESSAGE_MAP()

TestView::TestView(TestFactory* f) : factory(f)
{
    factory->current = this;
}

TestView::~TestView()
{
    if (m_folder)
        m_folder->RemoveSink(this);
    if (factory->current == this)
        factory->current = nullptr;
    Log().push_back("destroy " + factory->tag);
}

IOvViewFactory* TestView::GetFactory()
{
    return factory;
}

CWnd* TestView::CreateViewWindow(DWORD style, DWORD, CWnd* parent, UINT id)
{
    if (!factory->makesWindow)
        return nullptr;
    if (!window.GetSafeHwnd() && !window.Create(nullptr, "TestView", style, CRect(0, 0, 10, 10), parent, id))
        return nullptr;
    return &window;
}

void TestView::SetFolder(COvFolderItem* folder)
{
    if (m_folder)
        m_folder->RemoveSink(this);
    m_folder = folder ? std::dynamic_pointer_cast<COvFolderItem>(folder->shared_from_this()) : nullptr;
    if (m_folder)
        m_folder->AddSink(this);
    Log().push_back("folder " + factory->tag + " " +
                    std::string(folder ? folder->GetSystemName().GetString() : "<none>"));
}

void TestView::OnShow()
{
    Log().push_back("show " + factory->tag);
}

void TestView::Focus()
{
    Log().push_back("focus " + factory->tag);
}

void TestView::OnHide()
{
    Log().push_back("hide " + factory->tag);
}

BOOL TestView::GetItems(int kind, std::vector<COvShellItemRef>& items)
{
    if (kind != kItemsFocused || factory->focused.empty())
        return FALSE;
    items = factory->focused;
    return TRUE;
}

BOOL TestView::SaveChanges(const std::vector<COvShellItemRef>&, int flag)
{
    Log().push_back("save " + factory->tag + " " + std::to_string(flag));
    return factory->saves;
}

int TestView::OnEvent(const CShellItem*, CShellItemEvent* event)
{
    if (event->kind == CShellItemEvent::e_SelectRequest && event->select)
        for (const CShellItemPtr& item : event->items)
            factory->selected.push_back(item->GetSystemName().GetString());
    return 1;
}
} // namespace olvextest
