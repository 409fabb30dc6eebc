// The sound arithmetic: the volume curve with per-source offsets, the tone
// conversion, the equaliser presets and the balance/fader attenuations.
#pragma once

#include <windows.h>

#include "AvManShared.h"

// The THX amplifier takes over volume and fader in four editions when bit
// 0 of the THX option word is set.
BOOL ThxEdition(LONG buyerCode);
BOOL ThxActive(const AM_SHARED* pShared);

// The settings slot of a source's volume offset; -1 when it has none.
int SourceOffsetSlot(BYTE source);
// Volume in dB for a step and a source: curve + offset + 3.
int VolumeDb(const AM_SHARED* pShared, int step, BYTE source);

// The user's tone value (-7..7) as the chips take it.
int ToneConvert(int v);

// A built-in equaliser preset (241-243); FALSE for another index.
BOOL EqPreset(BYTE index, AM_EQ_ITEM* pItem);

// The four speaker attenuations (dB) for a balance and a fader in -7..7.
struct AM_SPEAKER_ATT {
  int frontLeft, frontRight, rearLeft, rearRight;
};
AM_SPEAKER_ATT SpeakerAttenuations(int balance, int fader);
