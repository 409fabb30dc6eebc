// Reading the ensemble the chip is tuned to into a list record: its
// services, their components and user-application data.
#pragma once

#include "channel_list.h"
#include "nx_chip.h"

// What the air can carry: the services of one ensemble, the components of
// one service (a 4-bit count in the broadcast).
#define DMB_MAX_ENSEMBLE_SERVICES 64u
#define DMB_MAX_SERVICE_COMPONENTS 15u

// Fills an ensemble record without services from the chip (steps of a scan
// and of a direct tune). False on any failure, and for an ensemble that
// reports no services; the record's services are then left empty.
bool DmbReadScanChannelInfo(NxChip* chip, DWORD freq_idx, DmbEnsemble* esb);
