// The GUI toolkit over the Win32 API.
#pragma once

#include <memory>

#include "toolkit/toolkit.h"

namespace toolkit {

// One per process: its window procedures find it through a process-wide pointer.
std::unique_ptr<Toolkit> makeWin32Toolkit();

}  // namespace toolkit
