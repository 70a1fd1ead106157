// Everything the effect and a host exchange: the records, callbacks, suites and codes, and the
// signature of the module's single export.
#pragma once

#include "host/pf_codes.h"
#include "host/pf_records.h"
#include "host/pf_smart.h"
#include "host/pf_suites.h"
#include "host/pf_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef PF_Err (*PF_MainEntryFunc)(PF_Cmd command, PF_InData* in_data, PF_OutData* out_data,
                                   PF_ParamDef* params[], PF_EffectWorld* output, void* extra);

#define PF_MAIN_ENTRY_NAME "MainEntry"

#ifdef __cplusplus
}
#endif
