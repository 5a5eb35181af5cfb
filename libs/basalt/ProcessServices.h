#pragma once
// Process-wide services a program starts once and keeps for its lifetime: the graphics library,
// libcurl's global state, the handler of invalid runtime-library parameters, crash-dump collection
// and the thread locale. Where this system has no counterpart the service only records its call
// (CallTrace.h).

namespace quarnet
{
// Starts the graphics library for the object's lifetime (nothing to start here: recorded).
class CGdiPlusManager
{
public:
    CGdiPlusManager();
    ~CGdiPlusManager();
    CGdiPlusManager(const CGdiPlusManager&) = delete;
    CGdiPlusManager& operator=(const CGdiPlusManager&) = delete;
};

// libcurl's global state with all features (curl_global_init with CURL_GLOBAL_ALL, that is 3) for
// the object's lifetime; libcurl counts the initialisations, so several holders may exist.
class CurlInitializer
{
public:
    CurlInitializer();
    ~CurlInitializer();
    CurlInitializer(const CurlInitializer&) = delete;
    CurlInitializer& operator=(const CurlInitializer&) = delete;
    // Whether curl_global_init succeeded.
    bool IsInitialized() const { return m_ok; }

private:
    bool m_ok = false;
};

// The handler of invalid parameters passed to the runtime library (none exists here: recorded).
class InvalidParameterHandler
{
public:
    InvalidParameterHandler();
    ~InvalidParameterHandler();
    InvalidParameterHandler(const InvalidParameterHandler&) = delete;
    InvalidParameterHandler& operator=(const InvalidParameterHandler&) = delete;
};

// Crash dumps are not written on this system: recorded only.
void ActivateCrashDumpCollection();
// The thread's locale becomes the user's default locale.
void SetStandardThreadLocale();
} // namespace quarnet
