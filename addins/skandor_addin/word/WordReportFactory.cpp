#include "WordReportFactory.h"

#include "ReportDocumentManager.h"
#include "WordCalls.h"

#include "word/Word.h"

namespace quarnet
{
using wordcall::Arg;

CWordReportFactory::CWordReportFactory(IDispatch* application, CReportDocumentManager* documents)
    : m_application(application), m_documents(documents)
{
}

CWordReportFactory::~CWordReportFactory() = default;

bool CWordReportFactory::IsWordVisible()
{
    return wordcall::Long(m_application, word::dispid::AppVisible) != 0;
}

void CWordReportFactory::SetWordVisible(bool visible)
{
    wordcall::Put(m_application, word::dispid::AppVisible, Arg(visible));
}

void CWordReportFactory::QuitWord()
{
    wordcall::Put(m_application, word::dispid::AppVisible, Arg(true));
    wordcall::Put(m_application, word::dispid::AppDisplayAlerts, Arg(0L));
    wordcall::Method(m_application, word::dispid::AppQuit, {Arg(0L), Arg::Missing(), Arg::Missing()});
}
} // namespace quarnet
