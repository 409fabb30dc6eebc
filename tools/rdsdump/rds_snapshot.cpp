/*
 * Copies the engine's current values into a plain struct and turns the differences between two
 * such copies into printable lines. TakeSnapshot leaves a field at its default when the part that
 * holds it is absent or has no value, so comparing with a default snapshot lists just what has
 * been decoded. Changes looks at nothing but its two arguments, and the caller keeps the earlier
 * one. Clock time is not in the snapshot: FormatClock makes its line straight from the values it
 * is handed.
 */
#include "rds_snapshot.h"

#include <stdio.h>
#include <string.h>

namespace rdsdump {

namespace {

// An absent transactor and a failed Get both give -1, which Opt prints as "-".
int Flag(CRdsTransactorFlag* t) {
  DWORD v = 0;
  return t && t->Get(FALSE, &v) ? static_cast<int>(v) : -1;
}

// Ends at the first NUL or after n characters, so the text needs no terminator; bytes outside
// printable ASCII become dots.
std::string Printable(const char* text, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && text[i]; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
  }
  return out;
}

std::string Opt(int v, const char* fmt = "%d") {
  if (v < 0) return "-";
  char buf[16];
  snprintf(buf, sizeof(buf), fmt, v);
  return buf;
}

}  // namespace

RdsSnapshot TakeSnapshot(CRdsManager& man) {
  RdsSnapshot s;
  CAfManager* af = man.m_pAfMan;
  WORD pi;
  // Widened to int, a PI of 0xFFFF stays 65535 and cannot be mistaken for the -1 of "none".
  if (af && af->GetPi(FALSE, &pi)) s.pi = pi;
  BYTE pty;
  if (man.m_pTransPty && man.m_pTransPty->GetPty(FALSE, &pty)) s.pty = pty;
  s.tp = Flag(man.m_pTransTp);
  s.ta = Flag(man.m_pTransTa);
  s.ms = Flag(man.m_pTransMs);
  char ps[RDS_PS_LEN];
  // The length is given because ps has no room for a terminator beyond its RDS_PS_LEN characters;
  // padding spaces are kept.
  if (af && af->GetPs(ps)) s.ps = std::string(ps, RDS_PS_LEN);
  char rt[RDS_RT_LEN];
  if (man.m_pTransRt && man.m_pTransRt->Get(rt)) s.rt = Printable(rt, RDS_RT_LEN);
  if (af) {
    CAfList* list = af->LiveList();
    for (int i = 0; i < list->Count(); i++) {
      // Zero entries are skipped; the others keep the list's order.
      if (list->Freq(i)) s.afs.push_back(list->Freq(i));
    }
    s.eon = af->IsEonListening();
  }
  return s;
}

std::vector<std::string> Changes(const RdsSnapshot& b, const RdsSnapshot& n) {
  std::vector<std::string> out;
  if (b.pi != n.pi) out.push_back("PI    " + Opt(n.pi, "%04X"));
  if (b.pty != n.pty) out.push_back("PTY   " + Opt(n.pty));
  if (b.tp != n.tp || b.ta != n.ta || b.ms != n.ms) {
    out.push_back("TP " + Opt(n.tp) + "  TA " + Opt(n.ta) + "  MS " + Opt(n.ms));
  }
  if (b.ps != n.ps) out.push_back("PS    " + (n.ps.empty() ? std::string("-") : "\"" + Printable(n.ps.data(), 8) + "\""));
  if (b.rt != n.rt) out.push_back("RT    \"" + n.rt + "\"");
  // The comparison includes order, so the same frequencies rearranged print a new line too.
  if (b.afs != n.afs) {
    std::string line = "AF   ";
    for (uint32_t f : n.afs) {
      char buf[16];
      // Units are 10 kHz: 9780 prints as 97.80, and %02u keeps the zero in 8905, 89.05.
      snprintf(buf, sizeof(buf), " %u.%02u", f / 100, f % 100);
      line += buf;
    }
    out.push_back(line);
  }
  if (b.eon != n.eon) out.push_back(n.eon ? "EON   traffic announcement of another network" : "EON   back");
  return out;
}

std::string FormatClock(const CT_TIME& time, const CT_DATE& date) {
  static const char* kDays[8] = {"?", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  char buf[64];
  // Years count from 1900, so 124 prints as 2024; a weekday of 0, or of 8 and more, prints as "?".
  snprintf(buf, sizeof(buf), "CT    %04d-%02d-%02d %02d:%02d %s", 1900 + date.year, date.month, date.day, time.hour,
           time.minute, kDays[date.weekday < 8 ? date.weekday : 0]);
  return buf;
}

}  // namespace rdsdump
