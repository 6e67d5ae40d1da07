// The desktop host's executable: the host on the page table generated from the built page.
#include "config/page_assets.h"
#include "src/host_main.h"

namespace vexlora::host {
PageAssetTable embedded_page_assets();
}

int main() { return vexlora::host::host_main(&vexlora::host::embedded_page_assets); }
