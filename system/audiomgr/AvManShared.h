// The audio state that every process using the library shares: chip
// shadows, the settings record, the control block, the channel states and
// the debug log. The unit creates it zero-filled the first time a process
// asks for it (HuSharedBlock "SHAREDDA_AUDIOMGR"); every process of one
// build sees the same layout.
#pragma once

#include <windows.h>

#include "avmandef.h"

#define AM_CHANNELS 4
#define AM_CH_FRONT 0
#define AM_CH_REAR 1
#define AM_CH_SUB 2
#define AM_CH_AUX 3

typedef struct AM_NJW1109_SHADOW {
  LONG muted;
  BYTE lastSource;
} AM_NJW1109_SHADOW;

typedef struct AM_TDA7419_SHADOW {
  BYTE regs[TDA7419_REGS];
  LONG curVolume;  // dB
  signed char curBass;
  signed char curMid;
  signed char curTreble;
  signed char curLoudness;
  LONG muted;
} AM_TDA7419_SHADOW;

typedef struct AM_TEF6901_SHADOW {
  BYTE active;  // its input is selected (source 20)
  signed char volume;
} AM_TEF6901_SHADOW;

typedef struct AM_CXA2069Q_SHADOW {
  BYTE front;
  BYTE rear;
  BYTE aux;
} AM_CXA2069Q_SHADOW;

typedef struct AM_CONTROL {
  LONG initialized;
  LONG ampRunning;
  LONG srcApplied;
  LONG srcRequested;
  LONG naviInt;
  LONG srcInt;
  LONG refCount;
  BYTE srcMuteList[5];  // 255: free slot
  BYTE multiZoneMode;
  BYTE multiZoneParam;
} AM_CONTROL;

typedef struct AM_CHANNEL_STATE {
  BYTE index;
  BYTE swSource;  // the user's source as handed to the switch
  BYTE chSource;  // the source this channel plays
  LONG force;     // the next source setting is done even when unchanged
  BYTE sub;       // channel 2: its source is 20
  LONG fadeRunning;
  // The mute flags: the channel is audible only when all six are clear.
  LONG muteVolZero;
  LONG muteUser;
  LONG muteSrcList;
  LONG muteSrc16;
  LONG muteInt;
  LONG muteRearZone;
  LONG loudness1;
  LONG loudness2;
  signed char boostBass;
  signed char boostTreble;
  signed char bass;
  signed char mid;
  signed char treble;
} AM_CHANNEL_STATE;

typedef struct AM_DEBUG_LOG {
  char text[AM_DEBUG_LOG_SIZE];
  LONG length;
  LONG lineFeeds;
} AM_DEBUG_LOG;

// Worker-thread ownership across processes: starting a worker bumps its
// generation, and a worker whose generation is no longer current ends at
// its next step without touching a chip. So a worker left behind by
// another process (or by a stop that timed out) never drives a chip
// beside its successor.
typedef struct AM_WORKERS {
  LONG attachSerial;  // never reused: names the processes' source-change queues
  LONG ampGeneration;
  LONG fadeGeneration[AM_CHANNELS];
  LONG secFadeGeneration[2];  // the TDA7419s' extra outputs
} AM_WORKERS;

typedef struct AM_SHARED {
  BYTE ampOption;
  AM_NJW1109_SHADOW njw1109;
  AM_TDA7419_SHADOW tda7419[2];  // front, rear
  AM_TEF6901_SHADOW tef6901;
  AM_CXA2069Q_SHADOW cxa2069q;
  AVMAN_SETTINGS settings;
  AM_CONTROL control;
  LONG buyerCode;
  LONG srcAppliedCopy;
  LONG thxGiven;
  LONG thxOption;
  AM_CHANNEL_STATE channels[AM_CHANNELS];
  AM_DEBUG_LOG debugLog;
  AM_WORKERS workers;
} AM_SHARED;

#define AM_SHARED_NAME "SHAREDDA_AUDIOMGR"

// Shared 32-bit fields are read and written whole, as atomics.
inline LONG AmLoad(const LONG& v) { return __atomic_load_n(&v, __ATOMIC_ACQUIRE); }
inline void AmStore(LONG& v, LONG x) { __atomic_store_n(&v, x, __ATOMIC_RELEASE); }
// So are the bytes one thread stores while a worker reads them without the
// mutex: a channel's sources, the volume step and offsets, the amplifier
// option.
inline BYTE AmLoadByte(const BYTE& v) { return __atomic_load_n(&v, __ATOMIC_ACQUIRE); }
inline void AmStoreByte(BYTE& v, BYTE x) { __atomic_store_n(&v, x, __ATOMIC_RELEASE); }
inline signed char AmLoadByte(const signed char& v) { return __atomic_load_n(&v, __ATOMIC_ACQUIRE); }
inline void AmStoreByte(signed char& v, signed char x) { __atomic_store_n(&v, x, __ATOMIC_RELEASE); }
