// A program that starts a multimedia timer and returns from main while the
// timer's thread waits on the clock.
#include <windows.h>
#include <mmsystem.h>

namespace {
void CALLBACK Tick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}
}  // namespace

int main() {
  timeSetEvent(1, 0, Tick, 0, TIME_PERIODIC);
  Sleep(2);
  return 0;
}
