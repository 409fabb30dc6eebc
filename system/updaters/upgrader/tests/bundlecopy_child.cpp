#include "BundlecopyDlg.h"
#include "card_children.h"

namespace cardtest {
namespace {

class QuickBundlecopy : public CBundlecopyDlg {
 protected:
  void WaitFatFlush() override {}  // the flush wait is not what these tests are about
};

}  // namespace

LPCDLGTEMPLATE ChildTemplate(UINT id) {
  HINSTANCE h = AfxGetResourceHandle();
  HRSRC r = FindResource(h, MAKEINTRESOURCE(id), RT_DIALOG);
  return r ? static_cast<LPCDLGTEMPLATE>(LockResource(LoadResource(h, r))) : nullptr;
}

std::unique_ptr<CUpdateDlg> StartBundlecopy() {
  auto dlg = std::make_unique<QuickBundlecopy>();
  dlg->CreateIndirect(ChildTemplate(103));
  return dlg;
}

}  // namespace cardtest
