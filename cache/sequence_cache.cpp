/*
 * Answers the sequence calls with success but stores nothing: reads give time -1 with zero sums,
 * and writes are dropped.
 */
#include "cache/sequence_cache.h"

// Placeholder until the cache lands.
PF_Err SequenceSetup(PF_InData&, PF_OutData&) { return PF_Err_NONE; }
PF_Err SequenceResetup(PF_InData&, PF_OutData&) { return PF_Err_NONE; }
PF_Err SequenceSetdown(PF_InData&, PF_OutData&) { return PF_Err_NONE; }
BubbleCache ReadBubbleCache(PF_Handle) { return {-1, 0.0, 0.0}; }
void WriteBubbleCache(PF_Handle, const BubbleCache&) {}
