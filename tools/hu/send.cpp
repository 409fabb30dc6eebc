/*
 * Carries out two command-line verbs that hand a window message to a program of the unit and, when
 * sent, print the answer. Both check their arguments first, then call `attach` to join the unit,
 * and only then look for the window, so a mistyped command fails without joining. Bad arguments
 * throw Usage; an unknown message, a missing window or a failed post throws Failure.
 */
#include "tools/hu/send.h"

#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "core/utf.h"
#include "win/control.h"
#include "tools/hu/launcher.h"

namespace hu::launcher {

namespace {

struct NamedMessage {
  const char* name;
  long value;
};

// Every WM_ and CD_ name of kvo_messages.h, generated from it at build time.
const NamedMessage kMessages[] = {
#include "kvo_message_names.inc"
};

// The standard window messages a person sends by hand: any name not found here
// or above must be a message a program of the unit registered.
const NamedMessage kStandardMessages[] = {
    {"WM_NULL", WM_NULL},         {"WM_DESTROY", WM_DESTROY},       {"WM_ACTIVATE", WM_ACTIVATE},
    {"WM_SETFOCUS", WM_SETFOCUS}, {"WM_KILLFOCUS", WM_KILLFOCUS},   {"WM_SETTEXT", WM_SETTEXT},
    {"WM_PAINT", WM_PAINT},       {"WM_CLOSE", WM_CLOSE},           {"WM_QUIT", WM_QUIT},
    {"WM_SHOWWINDOW", WM_SHOWWINDOW}, {"WM_KEYDOWN", WM_KEYDOWN},   {"WM_KEYUP", WM_KEYUP},
    {"WM_CHAR", WM_CHAR},         {"WM_COMMAND", WM_COMMAND},       {"WM_SYSCOMMAND", WM_SYSCOMMAND},
    {"WM_TIMER", WM_TIMER},       {"WM_LBUTTONDOWN", WM_LBUTTONDOWN}, {"WM_LBUTTONUP", WM_LBUTTONUP},
    {"WM_MOUSEMOVE", WM_MOUSEMOVE}, {"WM_USER", WM_USER},           {"WM_APP", WM_APP},
};

// Base 0 lets the prefix choose: "16", "0x10" and "020" all give 16. The whole string must be used
// up, so "12x" fails; the empty string needs its own test, as strtol leaves `end` on the
// terminator there too.
long ParseNumber(const std::string& s, bool* ok) {
  char* end = nullptr;
  long v = strtol(s.c_str(), &end, 0);
  *ok = !s.empty() && *end == 0;
  return v;
}

// A title match wins over a class of the same name; the class is tried only when no top-level
// window bears the title.
HWND FindTarget(const std::string& title) {
  std::u16string t = ToUtf16(title);
  HWND w = FindWindow(NULL, t.c_str());
  return w ? w : FindWindow(t.c_str(), NULL);
}

}  // namespace

long MessageNumber(const std::string& name) {
  if (name.empty()) return -1;
  bool ok = false;
  long v = ParseNumber(name, &ok);
  // Text that reads as a number is settled here and never looked up as a name: "0x10000" gives -1.
  if (ok) return v >= 0 && v <= 0xFFFF ? v : -1;
  for (const NamedMessage& m : kMessages)
    if (name == m.name) return m.value;
  for (const NamedMessage& m : kStandardMessages)
    if (name == m.name) return m.value;
  // Looked up, never registered: a misspelt name would make a message
  // nobody handles.
  UINT id = win::FindRegisteredMessage(ToUtf16(name));
  return id ? static_cast<long>(id) : -1;
}

int SendVerb(const std::vector<std::string>& args, const std::function<void()>& attach) {
  const char* usage = "send [--post|--broadcast] TITLE MSG [WPARAM [LPARAM]]";
  std::vector<std::string> a = args;
  enum { kSend, kPost, kBroadcast } how = kSend;
  if (!a.empty() && (a[0] == "--post" || a[0] == "--broadcast")) {
    how = a[0] == "--post" ? kPost : kBroadcast;
    a.erase(a.begin());
  }
  // An option counts only as the first argument, and just one is taken: "--post --broadcast" ends
  // here.
  if (!a.empty() && a[0].rfind("--", 0) == 0) throw Usage{"send: unknown option " + a[0] + " (" + usage + ")"};
  if (a.size() < 2 || a.size() > 4) throw Usage{usage};
  // WPARAM and LPARAM stay 0 when left out. The limit of four arguments above keeps `i - 2` within
  // these two.
  long values[2] = {0, 0};
  for (size_t i = 2; i < a.size(); i++) {
    bool ok = false;
    values[i - 2] = ParseNumber(a[i], &ok);
    if (!ok) throw Usage{"send: bad number " + a[i]};
  }
  attach();
  // A registered name is the unit's: known only once it is joined.
  long msg = MessageNumber(a[1]);
  if (msg < 0)
    throw Failure{"send: unknown message " + a[1] +
                  " (a number 0-0xFFFF, a kvo_messages.h name, a standard WM_ name or a name a program registered)"};
  const WPARAM wParam = static_cast<WPARAM>(values[0]);
  const LPARAM lParam = static_cast<LPARAM>(values[1]);
  // A broadcast still needs a TITLE in its place, but no window is looked up by it.
  if (how == kBroadcast) {
    if (!PostMessage(HWND_BROADCAST, static_cast<UINT>(msg), wParam, lParam)) throw Failure{"send: broadcast failed"};
    return 0;
  }
  HWND w = FindTarget(a[0]);
  if (!w) throw Failure{"send: no window titled or of class " + a[0]};
  if (how == kPost) {
    if (!PostMessage(w, static_cast<UINT>(msg), wParam, lParam)) throw Failure{"send: post failed"};
    return 0;
  }
  // Waits until the window has handled the message, so there is a result to print; a posted
  // message has none.
  LRESULT r = SendMessage(w, static_cast<UINT>(msg), wParam, lParam);
  printf("%ld\n", static_cast<long>(r));
  return 0;
}

int CopyDataVerb(const std::vector<std::string>& args, const std::function<void()>& attach) {
  if (args.size() < 2) throw Usage{"copydata TITLE CODE [HEX...]"};
  bool ok = false;
  long code = ParseNumber(args[1], &ok);
  if (!ok || code < 0) throw Usage{"copydata: bad code " + args[1]};
  std::vector<BYTE> bytes;
  for (size_t i = 2; i < args.size(); i++) {
    // Each argument is cut into pairs by itself: "0a1b ff" gives 0A 1B FF, while "abc" fails at
    // the lone "c".
    for (size_t k = 0; k < args[i].size(); k += 2) {
      std::string pair = args[i].substr(k, 2);
      char* end = nullptr;
      long v = strtol(pair.c_str(), &end, 16);
      if (pair.size() != 2 || *end) throw Usage{"copydata: bad hex " + args[i]};
      bytes.push_back(static_cast<BYTE>(v));
    }
  }
  attach();
  HWND w = FindTarget(args[0]);
  if (!w) throw Failure{"copydata: no window titled or of class " + args[0]};
  // `cds` only points into `bytes`, which is enough because SendMessage returns after the receiver
  // is done. WM_COPYDATA must therefore be sent, not posted.
  COPYDATASTRUCT cds = {static_cast<ULONG_PTR>(code), static_cast<DWORD>(bytes.size()),
                        bytes.empty() ? nullptr : bytes.data()};
  LRESULT r = SendMessage(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  printf("%ld\n", static_cast<long>(r));
  return 0;
}

}  // namespace hu::launcher
