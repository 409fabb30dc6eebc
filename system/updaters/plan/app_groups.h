// Which of APP_FILE_LIST's groups an edition installs, and in what order:
// bundlecopy installs them, `hu card make` puts them on a card.
#pragma once

#include <windows.h>

#include "buyercode.h"

#ifndef EDITION_UNKNOWN
#define EDITION_UNKNOWN 0xFFFF  // an edition name that is no edition's
#endif

typedef struct {
  int nGroup;           // APP_FILES_...
  LPCWSTR pszCheckLog;  // logged before the group is checked (NULL: nothing)
  LPCWSTR pszCopyLog;   // logged before it is copied
} APP_GROUP_STEP;

#define APP_GROUP_STEPS_MAX 5

// The edition's groups: base, its TV kind's, TPEG, its partner program's,
// and at the copy (copyStage) the phone system's. FALSE when the edition
// names a TV kind or partner program this updater does not know.
inline BOOL SelectAppGroups(DWORD editionIndex, DWORD editionCode, BOOL copyStage,
                            APP_GROUP_STEP steps[APP_GROUP_STEPS_MAX], int* count) {
  static const APP_GROUP_STEP kBase = {APP_FILES_BASE, NULL, NULL};
  static const APP_GROUP_STEP kTvSteps[] = {
      {-1, NULL, NULL},
      {APP_FILES_SATRADIO, TEXT("###### Check : POS_1_6_SIRIUS \r\n"), TEXT("###### COPY : POS_1_6_SIRIUS \r\n")},
      {APP_FILES_DMB, TEXT("###### Check : POS_1_6_DMB \r\n"), TEXT("###### COPY :  POS_1_6_DMB \r\n")},
      {APP_FILES_TV, TEXT("###### Check : POS_1_6_TV \r\n"), TEXT("###### COPY :  POS_1_6_TV \r\n")},
      {APP_FILES_DVBT, TEXT("###### Check : POS_1_6_DVBT \r\n"), TEXT("###### COPY :  POS_1_6_DVBT \r\n")},
  };
  static const APP_GROUP_STEP kTpeg = {APP_FILES_TPEG, NULL, NULL};
  static const APP_GROUP_STEP kPartnerSteps[] = {
      {-1, NULL, NULL},
      {APP_FILES_INTERNET, TEXT("###### Check : POS_2_1_INTERNET \r\n"), TEXT("###### COPY :  POS_2_1_INTERNET \r\n")},
      {APP_FILES_FENWATCH, TEXT("###### Check : POS_2_1_FENWATCH \r\n"), TEXT("###### COPY :  POS_2_1_FENWATCH \r\n")},
  };
  static const APP_GROUP_STEP kVoxa = {APP_FILES_VOXA, NULL, TEXT("###### COPY :  Voxa. \r\n")};
  *count = 0;
  steps[(*count)++] = kBase;
  const BUYERCODE_FEATURE& f = BuyerCodeFeatures(editionIndex == EDITION_UNKNOWN ? BUYERCODE_COUNT : editionIndex);
  if (f.TV_KIND >= sizeof(kTvSteps) / sizeof(kTvSteps[0])) return FALSE;
  if (f.PARTNER_APP >= sizeof(kPartnerSteps) / sizeof(kPartnerSteps[0])) return FALSE;
  if (f.TV_KIND != TV_KIND_NONE) steps[(*count)++] = kTvSteps[f.TV_KIND];
  if (f.TV_KIND == TV_KIND_DMB && (editionCode & BUYERCODE_TPEG_MASK) == BUYERCODE_TPEG_GROUP) steps[(*count)++] = kTpeg;
  if (f.PARTNER_APP != PARTNER_APP_NONE) steps[(*count)++] = kPartnerSteps[f.PARTNER_APP];
  if (copyStage && (editionCode & BUYERCODE_BIT_VOXA)) steps[(*count)++] = kVoxa;
  return TRUE;
}
