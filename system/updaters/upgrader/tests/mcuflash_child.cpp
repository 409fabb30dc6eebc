#include "McuflashDlg.h"
#include "card_children.h"
#include "micom_line.h"

namespace cardtest {
namespace {

// The steps run on the dialog's thread once the link is open, where the
// program's own steps thread would take them up.
class McuflashOnLine : public CMcuflashDlg {
 public:
  explicit McuflashOnLine(const std::string& flash) : line(flash) { line.loader.Load(); }
  mcutest::MicomLine line;

 protected:
  BOOL OpenMicomLink() override {
    line.loader.Enter();
    Run(MICOM_IMAGE_FILE);
    return TRUE;
  }
  void Send(const BYTE* bytes, int count) override { line.Send(bytes, count); }
  BOOL SetBaud(DWORD baud) override { return line.SetBaud(baud); }
  BOOL WaitReceived(DWORD ms) override { return line.Wait(this, m_hReceived, ms); }
};

}  // namespace

std::unique_ptr<CUpdateDlg> StartMcuflash(const std::string& flash, std::function<bool()> on_write) {
  auto dlg = std::make_unique<McuflashOnLine>(flash);
  dlg->line.loader.on_write = std::move(on_write);
  dlg->CreateIndirect(ChildTemplate(104));
  return dlg;
}

}  // namespace cardtest
