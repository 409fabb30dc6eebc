// bundlecopy and mcuflash as the card's programs, in the test process:
// their dialogs come from the test's resources (103 and 104, beside the
// upgrader's 102), each shown as its program would show it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "update_dialog.h"

namespace cardtest {

LPCDLGTEMPLATE ChildTemplate(UINT id);

// bundlecopy, without its wait for the file system's flush.
std::unique_ptr<CUpdateDlg> StartBundlecopy();
// mcuflash on a line to the micom's boot loader whose flash is the host
// file `flash`; `on_write` is the loader's (a power cut at a write).
std::unique_ptr<CUpdateDlg> StartMcuflash(const std::string& flash, std::function<bool()> on_write);

}  // namespace cardtest
