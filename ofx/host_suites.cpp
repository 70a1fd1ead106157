/*
 * Keeps the host record and the suite tables fetched from it in two globals, and wraps the
 * property suite's C calls as typed reads and writes. SetHost has to come first, then FetchSuites,
 * whose success is what lets Props use the property suite without a null check. The reads ask for
 * a property's dimension before its value, so a refusal by the host turns into an empty result.
 */
#include "ofx/host_suites.h"

#include <cstdio>

namespace spumora::ofx {
namespace {

// Plain pointers: nothing here needs destroying when the library is unloaded.
OfxHost* g_host = nullptr;
HostSuites g_suites;

template <class Suite>
const Suite* Fetch(const char* name, int version) {
  if (!g_host || !g_host->fetchSuite) return nullptr;
  return static_cast<const Suite*>(g_host->fetchSuite(g_host->host, name, version));
}

}  // namespace

void SetHost(OfxHost* host) { g_host = host; }

OfxStatus FetchSuites(std::string& missing) {
  // Drops the pointers of an earlier fetch, so a failed one leaves no old suite behind.
  g_suites = HostSuites{};
  if (!g_host || !g_host->fetchSuite) {
    missing = "the host record (setHost was not called, or without fetchSuite)";
    return kOfxStatErrMissingHostFeature;
  }
  g_suites.property = Fetch<OfxPropertySuiteV1>(kOfxPropertySuite, 1);
  g_suites.effect = Fetch<OfxImageEffectSuiteV1>(kOfxImageEffectSuite, 1);
  g_suites.parameter = Fetch<OfxParameterSuiteV1>(kOfxParameterSuite, 1);
  g_suites.message = Fetch<OfxMessageSuiteV1>(kOfxMessageSuite, 1);
  missing.clear();
  if (!g_suites.property) missing = kOfxPropertySuite;
  // The comma goes in when an earlier name is already there: with the property and parameter
  // suites absent the text becomes "OfxPropertySuite, OfxParameterSuite version 1". The message
  // suite is not tested, as PostError can do without it.
  if (!g_suites.effect) missing += std::string(missing.empty() ? "" : ", ") + kOfxImageEffectSuite;
  if (!g_suites.parameter) missing += std::string(missing.empty() ? "" : ", ") + kOfxParameterSuite;
  if (missing.empty()) return kOfxStatOK;
  missing += " version 1";
  return kOfxStatErrMissingHostFeature;
}

const HostSuites& Suites() { return g_suites; }

void PostError(void* handle, const std::string& text) {
  if (g_suites.message && g_suites.message->message) {
    // The text travels as an argument of "%s", so a percent sign in it is printed and not taken as
    // a format directive.
    g_suites.message->message(handle, kOfxMessageError, nullptr, "%s", text.c_str());
    return;
  }
  std::fprintf(stderr, "Spumora: %s\n", text.c_str());
}

int Props::Dimension(const char* name) const {
  int count = 0;
  // Zero for a null handle or a failed call makes a read at index 0 or above come back empty
  // without a further call.
  if (!handle_ || g_suites.property->propGetDimension(handle_, name, &count) != kOfxStatOK)
    return 0;
  return count;
}

std::optional<int> Props::Int(const char* name, int index) const {
  int value = 0;
  if (index >= Dimension(name) ||
      g_suites.property->propGetInt(handle_, name, index, &value) != kOfxStatOK)
    return std::nullopt;
  return value;
}

std::optional<double> Props::Double(const char* name, int index) const {
  double value = 0;
  if (index >= Dimension(name) ||
      g_suites.property->propGetDouble(handle_, name, index, &value) != kOfxStatOK)
    return std::nullopt;
  return value;
}

std::optional<std::string> Props::String(const char* name, int index) const {
  char* value = nullptr;
  if (index >= Dimension(name) ||
      g_suites.property->propGetString(handle_, name, index, &value) != kOfxStatOK || !value)
    return std::nullopt;
  // Copied because the characters belong to the host and may not outlast later calls on the
  // property set.
  return std::string(value);
}

void* Props::Pointer(const char* name) const {
  void* value = nullptr;
  if (Dimension(name) < 1 ||
      g_suites.property->propGetPointer(handle_, name, 0, &value) != kOfxStatOK)
    return nullptr;
  return value;
}

std::optional<std::vector<int>> Props::Ints(const char* name, int count) const {
  std::vector<int> values(static_cast<size_t>(count));
  // Asking for 4 values of a property that holds 2 stops here, before the host is asked to fill
  // the array.
  if (Dimension(name) < count ||
      g_suites.property->propGetIntN(handle_, name, count, values.data()) != kOfxStatOK)
    return std::nullopt;
  return values;
}

std::optional<std::vector<double>> Props::Doubles(const char* name, int count) const {
  std::vector<double> values(static_cast<size_t>(count));
  if (Dimension(name) < count ||
      g_suites.property->propGetDoubleN(handle_, name, count, values.data()) != kOfxStatOK)
    return std::nullopt;
  return values;
}

void Props::Set(const char* name, int value, int index) const {
  g_suites.property->propSetInt(handle_, name, index, value);
}

void Props::Set(const char* name, double value, int index) const {
  g_suites.property->propSetDouble(handle_, name, index, value);
}

void Props::Set(const char* name, const char* value, int index) const {
  g_suites.property->propSetString(handle_, name, index, value);
}

void Props::SetPointer(const char* name, void* value) const {
  g_suites.property->propSetPointer(handle_, name, 0, value);
}

void Props::SetStrings(const char* name, const std::vector<const char*>& values) const {
  // Ascending order from 0, so a property that grows as it is set has no gaps.
  for (size_t i = 0; i < values.size(); ++i) Set(name, values[i], int(i));
}

}  // namespace spumora::ofx
