// The host's cosine for the effect: one implementation of our own, in plain double arithmetic, so
// that the effect's geometry comes out to the same bits on every platform (C libraries differ
// in the last bit of cos for some arguments). Within one ulp of the true cosine.
#pragma once

namespace minihost {

double HostCos(double x);

}  // namespace minihost
