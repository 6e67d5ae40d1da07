// The host's process entry: start-up in its fixed order, then the event loop.
#pragma once

#include "config/page_assets.h"

namespace vexlora::host {

// Runs the host and returns the process's exit code. `assets` makes the embedded page table.
int host_main(PageAssetTable (*assets)());

}  // namespace vexlora::host
