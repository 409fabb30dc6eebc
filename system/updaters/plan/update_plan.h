// The update plan: which components the card updates, compared by their
// version files; the card's edition and whether it changes the unit's; the
// time the update takes. The upgrader decides with it, bundlecopy reads the
// edition through it.
#pragma once

#include <afx.h>
#include <windows.h>

// Update bits.
#define UPDATE_BOOT 0x01
#define UPDATE_OS 0x02
#define UPDATE_APP 0x04
#define UPDATE_BT 0x08
#define UPDATE_MICOM 0x10
#define UPDATE_FORMAT 0x20
#define UPDATE_EDITION 0x40
#define UPDATE_DVBT 0x80

// GetEditionFromCard's answer when the card's edition name is no edition's.
#define EDITION_UNKNOWN 0xFFFF

#define SYSTEM_KEY TEXT("SOFTWARE\\KVO\\SYSTEM")
// The logo's boot-time switch, read by bootflash.
#define LOGOFLASH_VALUE TEXT("Logoflash")
#define DVBT_MODULE_VALUE TEXT("DvbTModuleConnection")

#define CARD_UPDATE_FOLDER TEXT("\\SDMMC Card\\Update")
#define NAND_EDITION_FILE TEXT("\\NAND Flash\\APP\\BuyerCode.kvo")
#define CARD_EDITION_FILE TEXT("\\SDMMC Card\\Update\\APP\\BuyerCode.kvo")
// The edition a change of edition installs, kept from its first act (before
// the settings go and the edition file is replaced) until the new edition's
// application files are all in place: a change a power cut stopped
// half-way is planned again until it is whole.
#define NAND_EDITION_CHANGE_FILE TEXT("\\NAND Flash\\EditionChange.dat")

// A version line as compared: the first line, at most 259 bytes, with its
// line end.
#define PLAN_LINE_MAX 259

typedef struct {
  BYTE bBit;
  LPCWSTR pszLabel;  // in the messages
  LPCWSTR pszCardFile;
  LPCWSTR pszNandFile;
  DWORD dwSeconds;  // the time estimate
} UPDATE_COMPONENT;

// In the order they are compared: BootLoader, OS, Application, Bluetooth,
// DVB-T, Micom.
#define UPDATE_COMPONENT_COUNT 6
extern const UPDATE_COMPONENT UPDATE_COMPONENTS[UPDATE_COMPONENT_COUNT];

// The card edition's index (wantIndex) or code: EDITION_UNKNOWN when its
// name is no edition's, 0 when the file cannot be read (edition 0).
DWORD GetEditionFromCard(BOOL wantIndex);
// The TV kind of an edition index (0 for EDITION_UNKNOWN).
BYTE EditionTvKind(DWORD editionIndex);

// What the checks need of the unit.
typedef struct {
  DWORD dwEditionIndex;
  DWORD dwEditionCode;
  BOOL bDvbtModule;
} PLAN_EDITION;

// Compares one component's NAND and card lines, appends its message to
// `text`, and returns the bits it needs: its own, and for the OS also the
// boot loader's when the lines differ at their fifth character.
// `cardRead`, when given, tells whether the card's line could be read.
BYTE CompareVersion(BOOL recheck, const UPDATE_COMPONENT& component, CString* text, BOOL* cardRead = NULL);
// The unit's and the card's edition lines differ (a missing file reads as
// an empty line), or a change to the card's edition began and has not
// ended. `cardRead`, when given, tells whether the card's edition file could
// be read: a card pulled since the check has none.
BOOL IsEditionChanged(BOOL* cardRead = NULL);
// Notes that the unit changes to the card's edition: FALSE when the card's
// edition cannot be read or the note cannot be kept.
BOOL BeginEditionChange();
// The unit now has the card's edition whole: a change to it ends. A note of
// another edition's change stays.
void EndEditionChange();
// The whole check: the needed bits, the text (replacing `text`), and the
// registry's Logoflash. On a recheck, `planned` are the bits of the update
// just run: a component whose card file can no longer be read (the card
// was pulled) keeps its bit, as nothing shows it done, and a card edition
// that cannot be read is no edition change.
BYTE CheckVersions(BOOL recheck, const PLAN_EDITION& edition, CString* text, BYTE planned = 0);
// "==== Total update time : %dMin %dSec ====" for the bits.
CString UpdateTimeText(BYTE needed, const PLAN_EDITION& edition);

// HKLM registry values of the updaters: TRUE only when the value exists and
// is not 0.
BOOL ReadRegKey(LPCWSTR key, LPCWSTR value);
BOOL WriteRegKey(LPCWSTR key, LPCWSTR value, DWORD data);
