// What probe.exe and probehook.dll agree on to pass font details out of the launcher's process.
#pragma once

#include <windows.h>

// Registered message sent to the window under test; wParam is the probe's receiving window.
#define E2E_PROBE_QUERY_MSG "E2EProbeQueryFonts"

// WM_COPYDATA dwData tag of the reply.
const ULONG_PTR kProbeReplyTag = 0x45324546; // "E2EF"

// Exported by probehook.dll: hook the given thread, and undo it.
typedef HHOOK(__cdecl* InstallProbeHookFn)(DWORD threadId);
typedef BOOL(__cdecl* RemoveProbeHookFn)(HHOOK hook);
