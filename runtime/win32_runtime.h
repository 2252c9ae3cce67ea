// The run-time layer over the Win32 API.
#pragma once

#include <memory>

#include "runtime/runtime.h"

namespace runtime {

std::unique_ptr<Runtime> makeWin32Runtime();

}  // namespace runtime
