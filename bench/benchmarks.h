// The benchmark families, registered under their exact names by main.
#pragma once

namespace bench {

// BM_Frame/<scenario>/<depth>: one whole frame at frame 50.
void RegisterFrameBenchmarks();
// BM_Sequence/<frame>/8 and BM_FreshFrame/<frame>/8: one frame reached incrementally, or
// recomputed from time 0 on a fresh cache; BM_ChunkStart/<frame>/8: a fresh instance caught up
// to the frame, then the frame.
void RegisterSequenceBenchmarks();

// BM_Write/*, BM_Floor/*, BM_Read/*, BM_Pipeline/png8 and BM_Convert/*: the renderer's files
// around the effect.
void RegisterFileBenchmarks();

// BM_Ofx/liquid/8, BM_Ofx/liquid/32 and BM_OfxCold/1001/8: the OpenFX bundle's render action, in
// order and cold; in builds with the tests, whose host loads the bundle.
void RegisterOfxBenchmarks();

// BM_Frei0r/liquid/8: the frei0r filter's f0r_update on frames in order, in builds with the
// filter, which it loads as a host does.
void RegisterFrei0rBenchmarks();

// BM_Pipeline/h264_to_prores: a 1080p H.264 clip through the effect into ProRes 4444.
void RegisterClipBenchmarks();

}  // namespace bench
