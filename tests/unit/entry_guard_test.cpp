/*
 * Checks that GuardHostCall turns whatever leaves the callable, by return or by throw, into one
 * PF_Err value. A returned code and a code given to RaiseHostError come back unchanged, while C++
 * exceptions are mapped to fixed codes.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "entry/guard.h"

namespace spumora {
namespace {

TEST(FailureGuard, MapsEachKindOfRaisedFailureToItsCode) {
  EXPECT_EQ(GuardHostCall([]() -> PF_Err { return 7; }), 7);
  EXPECT_EQ(GuardHostCall([]() -> PF_Err { throw std::bad_alloc(); }), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(GuardHostCall([]() -> PF_Err { RaiseHostError(-12345); }), -12345);
  EXPECT_EQ(GuardHostCall([]() -> PF_Err { RaiseHostError(PF_Err_BAD_CALLBACK_PARAM); }),
            PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(GuardHostCall([]() -> PF_Err { throw std::runtime_error("unexpected"); }),
            PF_Err_BAD_CALLBACK_PARAM);
  // An int is no std::exception, so a handler for that base class would let it through.
  EXPECT_EQ(GuardHostCall([]() -> PF_Err { throw 3; }), PF_Err_BAD_CALLBACK_PARAM);
}

}  // namespace
}  // namespace spumora
