// Reading the ensemble the chip is tuned to into a list record: its
// services, their components and user-application data.
#pragma once

#include "channel_list.h"
#include "nx_chip.h"

// Fills an ensemble record without services from the chip (steps of a scan
// and of a direct tune). False on any failure, and for an ensemble that
// reports no services; the record's services are then left empty.
bool DmbReadScanChannelInfo(NxChip* chip, DWORD freq_idx, DmbEnsemble* esb);
