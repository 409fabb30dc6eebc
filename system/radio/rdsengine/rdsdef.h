// Constants of the RDS engine: the radio bit buffer, the block code, the
// confirmation rules, the alternative-frequency manager and the network pool.
#pragma once

#include <windows.h>

// ---- Radio bit buffer and its interrupt --------------------------------
#define PHYADDR_RDSBUFFER 0x01F00000
#define RDSBUFFER_MAP_SIZE 0x100000
#define RDSBUFFER_RING_WORDS 800   // ring position i is word i + 1; word 0 is the write index
#define IRQ_RDS 62

// The interrupt thread gives up after this many wake-ups in a row, each
// within RDS_IST_STORM_MS of the previous wait's start.
#define RDS_IST_STORM_MS 52
#define RDS_IST_STORM_RUN 50

// ---- Block code (26 bits: 16 information bits, 10 check bits) -----------
#define RDS_BLOCK_BITS 26
#define RDS_CHECK_POLY 0x5B9   // x^10 + x^8 + x^7 + x^5 + x^4 + x^3 + 1

#define RDS_OFFSET_A 0x0FC
#define RDS_OFFSET_B 0x198
#define RDS_OFFSET_C 0x168
#define RDS_OFFSET_CP 0x350
#define RDS_OFFSET_D 0x1B4

// Block types as the synchroniser names them; the expected block of the
// synchroniser uses the same numbers (C' is never expected, C accepts it).
#define RDS_BLOCK_A 0
#define RDS_BLOCK_B 1
#define RDS_BLOCK_C 2
#define RDS_BLOCK_CP 3
#define RDS_BLOCK_D 4
#define RDS_BLOCK_ZERO 5    // offset 0: never expected
#define RDS_BLOCK_ERROR 0xFF

// Synchroniser states (rdsDecState).
#define RDS_DEC_RESET 0
#define RDS_DEC_ACCEPTED 1
#define RDS_DEC_GATHER 2
#define RDS_DEC_CHECK 3

// Sync status sampled for the quality history.
#define RDS_SYNC_NONE 0
#define RDS_SYNC_LOST 1
#define RDS_SYNC_BLOCKS 2
#define RDS_SYNC_GROUPS 3

#define RDS_QUALITY_SAMPLE_WORDS 7   // 112 bits, a little over one group

// ---- Group buffer -------------------------------------------------------
#define RDS_GROUP_SLOTS 100
#define RDS_GROUP_BYTES 8

// ---- Threads ------------------------------------------------------------
#define RDS_THREAD_END_WAIT 5000
#define RDS_DECODER_POLL_MS 300
#define RDS_PARSER_WAIT_MS 500
#define RDS_MANAGER_TICK_MS 100
#define RDS_MANAGER_TICKS_PER_SECOND 10

// ---- Value confirmers -----------------------------------------------------
#define RDS_CONFIRM_FAST 2
#define RDS_CONFIRM_NORMAL 5
#define RDS_CONFIRM_HELD 100
#define RDS_CONFIRM_MAX_AGE_MS 5000   // a value older than this is absent
#define RDS_PTY_NONE 255
#define RDS_PTY_COUNT 32
#define RDS_PS_CONFIRM 2

#define RDS_PS_LEN 8
#define RDS_RT_LEN 64
#define RDS_RT_B_LEN 32
#define RDS_RT_CR 0x0D
#define RDS_RT_TIMEOUT_SEC 300
#define RDS_RT_FLAG_NONE 2

// ---- Other networks -------------------------------------------------------
#define RDS_EON_ENTRIES 20
#define RDS_EON_TA_HOLDOFF_SEC 120
#define RDS_PI_NONE 0xFFFF

// AF codes of groups 0A and 14A.
#define RDS_AF_FIRST_FM 1
#define RDS_AF_LAST_FM 204
#define RDS_AF_NONE 224
#define RDS_AF_LFMF_FOLLOWS 250
#define RDS_AF_FM_BASE 8750   // code x 10 + 8750, in 10 kHz
#define RDS_AF_FM_STEP 10

// ---- Network records ---------------------------------------------------
#define RDS_NETWORK_AFS 25
#define RDS_NETWORK_SIZE 416
#define RDS_NETWORK_FILE TEXT("\\NAND Flash\\App\\appls\\Rds.DB")
#define RDS_NETWORK_DIR1 TEXT("\\NAND Flash\\App\\")
#define RDS_NETWORK_DIR2 TEXT("\\NAND Flash\\App\\appls\\")
#define RDS_AF_STALE_SEC 600

// ---- Alternative-frequency manager --------------------------------------
#define AF_MSG_START 0
#define AF_MSG_STOP 1
#define AF_MSG_EON_REQUEST 2
#define AF_MSG_QUIT_EON 3
#define AF_MSG_QUIT_THREAD 4
#define AF_MSG_NONE 255
#define AF_MSG_SLOTS 10
#define AF_MSG_ARG_BYTES 108

#define AF_REQUEST_NONE 0
#define AF_REQUEST_START 1
#define AF_REQUEST_STOP 2

#define AF_MODE_IDLE 0
#define AF_MODE_RUNNING 1
#define AF_MODE_STOPPING 2

#define AF_STATE_IDLE 0
#define AF_STATE_START 1
#define AF_STATE_AF_WAIT 2
#define AF_STATE_AF_CHECK 3
#define AF_STATE_AF_JUMP 4
#define AF_STATE_WAIT 5
#define AF_STATE_EON 6

// Results of a state handler: event, then kind for state 3.
// What the PI wait of a retune holds back from the parser: during an AF
// jump everything but the PI; during an other-network switch everything but
// the PI and the TP and TA flags, which decide whether to stay.
#define AF_PI_WAIT_OFF 0
#define AF_PI_WAIT_JUMP 1
#define AF_PI_WAIT_EON 2

#define AF_EVENT_NONE 0
#define AF_EVENT_DONE 1
#define AF_EVENT_FAILED 2
#define AF_EVENT_ABORTED 3
#define AF_KIND_OFF 1
#define AF_KIND_JUMP 2
#define AF_KIND_PI_SEARCH 3

#define AF_SENSITIVITY_DEFAULT 70
#define AF_AVERAGER_SLOTS 5
#define AF_CHECK_CYCLE_MS 1200
#define AF_WAIT_START_MS 3000
#define AF_WAIT_JUMP_MS 5000
#define AF_PI_WAIT_STEP_MS 100
#define AF_PI_WAIT_PASSES 10
#define AF_EON_PI_WAIT_PASSES 29   // more than this many passes: next candidate
#define AF_LONG_TIME_MS 600000     // ten minutes of good signal or of no RDS
#define AF_PRUNE_ABOVE 20
#define AF_IDLE_CHECKS 10
#define AF_IDLE_CHECK_MS 10
