// The program's entry: the launcher on the Win32 toolkit and run-time layer.
#include "launcher/launcher.h"
#include "runtime/win32_runtime.h"
#include "toolkit/win32_toolkit.h"

int main() {
    const auto toolkit = toolkit::makeWin32Toolkit();
    const auto runtime = runtime::makeWin32Runtime();
    launcher::startUp(*toolkit, *runtime);
}
