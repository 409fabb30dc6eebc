#include "offline_engine.h"

#include "core/clock.h"

namespace rdsdump {

OfflineEngine::OfflineEngine() {
  hu::UseManualClock(0);
  man_.Init(RDS_INIT_NO_NETWORK_FILE, FALSE);
  g_pRdsMan = &man_;
  man_.Start(0, FALSE);
  // The AF manager's start state: from then on it takes PI, name and AF codes.
  man_.m_pAfMan->RunPass(TRUE);
}

OfflineEngine::~OfflineEngine() {
  man_.DeInit();
  g_pRdsMan = NULL;
}

int OfflineEngine::Feed(uint16_t word) {
  man_.m_pRdsDec->DecodeWord(word);
  int n = man_.m_pRdsParser->Drain();
  groups_ += n;
  uint64_t before = TimeMs();
  words_++;
  hu::ManualClockAdvance(TimeMs() - before);
  while (TimeMs() >= next_tick_ms_) {
    man_.Tick();
    next_tick_ms_ += 100;
  }
  return n;
}

}  // namespace rdsdump
