/*
 * Shows a chip's register dump in a list box, one line for each row of a name table. OnInitDialog
 * asks the driver for its status and so chooses between the two tables. The chip buttons only set
 * chip, and no register is read until OnRead passes that number to the driver. The dump is taken
 * as bare values without addresses, so values and names meet by row number alone.
 */
#include "RegViewDlg.h"

#include "DmbRes.h"
#include "dmb_globals.h"

// Row i names the i-th DWORD of the dump; address is only printed, not used to look a value up.
// The addresses have gaps: row 10 is 0x14 and row 11 is 0x1D, so values[11] is shown as APLL_PMS.
// A row added or dropped shifts the names of the values after it. With the count fixed in the
// header, too many rows do not compile, but too few leave rows with a null name at the end.
const NxRegister NX_REG_TABLE[kNxRegCount] = {
    {0x00, TEXT("EH2NX_CMD")},        {0x01, TEXT("EH2NX_CMD_VALID")},  {0x02, TEXT("EH2NX_DATA")},
    {0x03, TEXT("NX2EH_CMD")},        {0x04, TEXT("NX2EH_CMD_VALID")},  {0x05, TEXT("NX2EH_DATA")},
    {0x10, TEXT("PT_CONFIG")},        {0x11, TEXT("PT_STATUS0")},       {0x12, TEXT("PT_STATUS1")},
    {0x13, TEXT("DSM_CONFIG")},       {0x14, TEXT("DSM_CTRL")},         {0x1D, TEXT("APLL_PMS")},
    {0x1E, TEXT("PT_SOFTRESET")},     {0x1F, TEXT("REVISION_ID")},      {0x20, TEXT("PT_CTRL")},
    {0x21, TEXT("INTR_MASK")},        {0x22, TEXT("INTR_EN")},          {0x23, TEXT("INTR_STATUS")},
    {0x30, TEXT("SDR_ADDRH")},        {0x31, TEXT("SDR_ADDRL")},        {0x32, TEXT("SDR_CMD")},
    {0x33, TEXT("SDR_DATA")},         {0x34, TEXT("SDR_DCNT")},         {0x40, TEXT("DC_CTRL")},
    {0x41, TEXT("DC_OUT_WIDTH")},     {0x42, TEXT("DC_OUT_HEIGHT")},    {0x43, TEXT("DC_OUT_VBLACK")},
    {0x44, TEXT("DC_SRC_WIDTH")},     {0x45, TEXT("DC_SRC_HEIGHT")},    {0x46, TEXT("DC_SUB_WIDTH")},
    {0x47, TEXT("DC_SUB_HEIGHT")},    {0x48, TEXT("DC_SUB_OFFSET")},    {0x49, TEXT("DC_HSCALE_RATIO")},
    {0x4A, TEXT("DC_VSCALE_RATIO")},  {0x50, TEXT("OSD_CTRL")},         {0x51, TEXT("OSD_BUF0_ADDRH")},
    {0x52, TEXT("OSD_BUF0_ADDRL")},   {0x53, TEXT("OSD_BUF1_ADDRH")},   {0x54, TEXT("OSD_BUF1_ADDRL")},
    {0x60, TEXT("TVO_CTRL")},         {0x61, TEXT("TVO_OFFSET")},       {0x62, TEXT("TVO_HSCALE_RATIO")},
    {0x63, TEXT("TVO_VSCALE_RATIO")}, {0x64, TEXT("TVO_BUF0_ADDRH")},   {0x65, TEXT("TVO_BUF0_ADDRL")},
    {0x66, TEXT("TVO_BUF1_ADDRH")},   {0x67, TEXT("TVO_BUF1_ADDRL")},   {0x68, TEXT("TVO_BUF2_ADDRH")},
    {0x69, TEXT("TVO_BUF2_ADDRL")},   {0x6A, TEXT("TVO_BUF3_ADDRH")},   {0x6B, TEXT("TVO_BUF3_ADDRL")},
    {0x71, TEXT("LCIF_CTRL")},        {0x73, TEXT("LCIF_TIMING")},      {0x74, TEXT("LCIF_BASE_ADDRH")},
    {0x75, TEXT("LCIF_BASE_ADDRL")},  {0x76, TEXT("LCIF_DEV_WIDTH")},   {0x77, TEXT("LCIF_DEV_HEIGHT")},
    {0x78, TEXT("LCIF_ADDR_INC")},    {0x79, TEXT("LCIF_FB_HOFFSET")},  {0x7A, TEXT("LCIF_FB_VOFFSET")},
    {0x90, TEXT("BP_CTRL")},          {0x91, TEXT("BP_BYPASS")},        {0x92, TEXT("BP_RW_TIMING")},
    {0x93, TEXT("BP_ADDRH")},         {0x94, TEXT("BP_ADDRL")},         {0x95, TEXT("BP_DATA")},
    {0x98, TEXT("TAP_CTRL")},         {0x99, TEXT("TAP_OUT_WIDTH")},    {0x9A, TEXT("TAP_OUT_HEIGHT")},
};

// Not just the first table with rows added: it has the PKT rows at 0x15 to 0x1C and 0x24, but no
// REVISION_ID and no DC_SUB_OFFSET, which makes 69 - 2 + 9 = 76 rows. Without DC_SUB_OFFSET the
// scale ratios sit one address lower, DC_HSCALE_RATIO at 0x48 instead of 0x49. Row numbers differ
// too: APLL_PMS is row 19 here and row 11 above.
const NxRegister NX3K_REG_TABLE[kNx3kRegCount] = {
    {0x00, TEXT("EH2AR_CMD")},        {0x01, TEXT("EH2AR_CMD_VALID")},  {0x02, TEXT("EH2AR_DATA")},
    {0x03, TEXT("AR2EH_CMD")},        {0x04, TEXT("AR2EH_CMD_VALID")},  {0x05, TEXT("AR2EH_DATA")},
    {0x10, TEXT("PT_CONFIG")},        {0x11, TEXT("PT_STATUS0")},       {0x12, TEXT("PT_STATUS1")},
    {0x13, TEXT("DSM_CONFIG")},       {0x14, TEXT("DSM_CTRL")},         {0x15, TEXT("PKT_CH0_STATUS")},
    {0x16, TEXT("PKT_CH1_STATUS")},   {0x17, TEXT("PKT_CH2_STATUS")},   {0x18, TEXT("PKT_CH3_STATUS")},
    {0x19, TEXT("PKT_CH4_STATUS")},   {0x1A, TEXT("PKT_CH5_STATUS")},   {0x1B, TEXT("PKT_CH6_STATUS")},
    {0x1C, TEXT("PKT_CH7_STATUS")},   {0x1D, TEXT("APLL_PMS")},         {0x1E, TEXT("PT_SOFTRESET")},
    {0x20, TEXT("PT_CTRL")},          {0x21, TEXT("INTR_MASK")},        {0x22, TEXT("INTR_EN")},
    {0x23, TEXT("INTR_STATUS")},      {0x24, TEXT("PKT_VALID")},        {0x30, TEXT("SDR_ADDRH")},
    {0x31, TEXT("SDR_ADDRL")},        {0x32, TEXT("SDR_CMD")},          {0x33, TEXT("SDR_DATA")},
    {0x34, TEXT("SDR_DCNT")},         {0x40, TEXT("DC_CTRL")},          {0x41, TEXT("DC_OUT_WIDTH")},
    {0x42, TEXT("DC_OUT_HEIGHT")},    {0x43, TEXT("DC_OUT_VBLACK")},    {0x44, TEXT("DC_SRC_WIDTH")},
    {0x45, TEXT("DC_SRC_HEIGHT")},    {0x46, TEXT("DC_SUB_WIDTH")},     {0x47, TEXT("DC_SUB_HEIGHT")},
    {0x48, TEXT("DC_HSCALE_RATIO")},  {0x49, TEXT("DC_VSCALE_RATIO")},  {0x50, TEXT("OSD_CTRL")},
    {0x51, TEXT("OSD_BUF0_ADDRH")},   {0x52, TEXT("OSD_BUF0_ADDRL")},   {0x53, TEXT("OSD_BUF1_ADDRH")},
    {0x54, TEXT("OSD_BUF1_ADDRL")},   {0x60, TEXT("TVO_CTRL")},         {0x61, TEXT("TVO_OFFSET")},
    {0x62, TEXT("TVO_HSCALE_RATIO")}, {0x63, TEXT("TVO_VSCALE_RATIO")}, {0x64, TEXT("TVO_BUF0_ADDRH")},
    {0x65, TEXT("TVO_BUF0_ADDRL")},   {0x66, TEXT("TVO_BUF1_ADDRH")},   {0x67, TEXT("TVO_BUF1_ADDRL")},
    {0x68, TEXT("TVO_BUF2_ADDRH")},   {0x69, TEXT("TVO_BUF2_ADDRL")},   {0x6A, TEXT("TVO_BUF3_ADDRH")},
    {0x6B, TEXT("TVO_BUF3_ADDRL")},   {0x71, TEXT("LCIF_CTRL")},        {0x73, TEXT("LCIF_TIMING")},
    {0x74, TEXT("LCIF_BASE_ADDRH")},  {0x75, TEXT("LCIF_BASE_ADDRL")},  {0x76, TEXT("LCIF_DEV_WIDTH")},
    {0x77, TEXT("LCIF_DEV_HEIGHT")},  {0x78, TEXT("LCIF_ADDR_INC")},    {0x79, TEXT("LCIF_FB_HOFFSET")},
    {0x7A, TEXT("LCIF_FB_VOFFSET")},  {0x90, TEXT("BP_CTRL")},          {0x91, TEXT("BP_BYPASS")},
    {0x92, TEXT("BP_RW_TIMING")},     {0x93, TEXT("BP_ADDRH")},         {0x94, TEXT("BP_ADDRL")},
    {0x95, TEXT("BP_DATA")},          {0x98, TEXT("TAP_CTRL")},         {0x99, TEXT("TAP_OUT_WIDTH")},
    {0x9A, TEXT("TAP_OUT_HEIGHT")},
};

BEGIN_MESSAGE_MAP(CRegViewDlg, CDialog)
ON_BN_CLICKED(IDC_REG_DMB, OnDmbSelect)
ON_BN_CLICKED(IDC_REG_TPEG, OnTpegSelect)
ON_BN_CLICKED(IDC_REG_READ, OnRead)
END_MESSAGE_MAP()

CRegViewDlg::CRegViewDlg(CWnd* parent) : CDialog(IDD_REG_VIEW, parent) {}

// Sets both buttons from chip, so that they agree with the number OnRead sends.
void CRegViewDlg::Check_Chip() {
  ::CheckDlgButton(m_hWnd, IDC_REG_DMB, chip == 0 ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, IDC_REG_TPEG, chip == 1 ? BST_CHECKED : BST_UNCHECKED);
}

BOOL CRegViewDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Check_Chip();
  // Zeros stand for a two-chip board: if the call fills nothing in, the test below fails and both
  // buttons stay usable.
  DWORD status[2] = {0, 0};
  g_Dmb_ictrl.Get_Status(status, sizeof(status));
  if (status[0] & 0x400000) {
    if (CWnd* w = GetDlgItem(IDC_REG_TPEG)) w->EnableWindow(FALSE);
    singleChip = 1;
  }
  return TRUE;
}

void CRegViewDlg::OnDmbSelect() {
  g_Sys_ictrl.Request_Key_Beep();
  // The list keeps the values of the chip read before until the next Read.
  chip = 0;
  Check_Chip();
}

void CRegViewDlg::OnTpegSelect() {
  g_Sys_ictrl.Request_Key_Beep();
  chip = 1;
  Check_Chip();
}

void CRegViewDlg::OnRead() {
  g_Sys_ictrl.Request_Key_Beep();
  CWnd* list = GetDlgItem(IDC_REG_LIST);
  if (!list) return;
  list->SendMessage(LB_RESETCONTENT);
  // On a two-chip board both chips use the same table; chip only tells the driver which one to
  // dump.
  const NxRegister* table = singleChip ? NX3K_REG_TABLE : NX_REG_TABLE;
  int rows = singleChip ? kNx3kRegCount : kNxRegCount;
  // Sized for the longer table, 76 rows or 304 bytes; the two-chip dump asks for 69 rows, 276
  // bytes. If the other table ever became the longer one, this array would have to follow it. Rows
  // the driver leaves unwritten print as 0x0.
  DWORD values[kNx3kRegCount] = {};
  g_Dmb_ictrl.Read_Register_Table(chip, 0, reinterpret_cast<BYTE*>(values), static_cast<DWORD>(rows) * 4);
  for (int i = 0; i < rows; i++)
    g_Sys_ictrl.Printf_ListBox(list->m_hWnd, TEXT("%s(0x%x) : 0x%x"), table[i].name, table[i].address, values[i]);
}

void CRegViewDlg::OnOK() {
  g_Sys_ictrl.Request_Key_Beep();
  EndDialog(IDOK);
}
