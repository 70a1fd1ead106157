/*
 * Turns the host's four OpenFX suites into one shared table and wraps its property calls in typed
 * reads and writes. SetHost must come before FetchSuites, which asks the host for each suite,
 * refuses if a required one is absent, and otherwise publishes the table. Suites then hands that
 * table to every Props method and to PostError without taking a lock. Reads check the property's
 * dimension first, so an absent value comes back as zero, nullopt or null and not as an error.
 */
#include "ofx/host_suites.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace spumora::ofx {
namespace {

// Hosts call Load, setHost and the describe actions again while renders run on other threads
// (MLT's does, for every frame's fresh instance), so a table of suites, once published, is never
// changed or freed: a load that fetches other suites publishes a new table. Nothing here needs
// destroying when the library is unloaded.
std::atomic<OfxHost*> g_host{nullptr};
// Gives Suites a table to return before the first publish; its pointers are null, so PostError
// then falls back to standard error.
const HostSuites kNoSuites{};
std::atomic<const HostSuites*> g_suites{&kNoSuites};
// Guards g_published and the compare-then-store in Publish; readers only load g_suites.
std::mutex g_publish_mutex;
std::vector<const HostSuites*>* g_published = nullptr;  // every table handed out, kept for good

// The cast is unchecked, so Suite must be the struct that belongs to this name and version.
template <class Suite>
const Suite* Fetch(OfxHost* host, const char* name, int version) {
  return static_cast<const Suite*>(host->fetchSuite(host->host, name, version));
}

// Compares addresses, so a change in the optional message suite alone also counts as a different
// table.
bool SameSuites(const HostSuites& a, const HostSuites& b) {
  return a.property == b.property && a.effect == b.effect && a.parameter == b.parameter &&
         a.message == b.message;
}

// The table equal to `fetched`, published once and never freed.
void Publish(const HostSuites& fetched) {
  std::lock_guard lock(g_publish_mutex);
  if (SameSuites(*g_suites.load(), fetched)) return;
  if (!g_published) g_published = new std::vector<const HostSuites*>;
  // Reusing an equal table keeps the list as short as the number of distinct sets: fetches giving
  // A, B, A leave two tables, not three.
  for (const HostSuites* table : *g_published) {
    if (SameSuites(*table, fetched)) return g_suites.store(table);
  }
  const HostSuites* table = new HostSuites(fetched);
  g_published->push_back(table);
  // Stored last, once the table is filled in, so a thread that loads the pointer sees complete
  // contents.
  g_suites.store(table);
}

void Post(const OfxMessageSuiteV1* message, void* handle, const std::string& text) {
  if (message && message->message) {
    // The text goes through "%s" because the host formats it printf-style; a percent sign in it
    // would otherwise be read as a conversion.
    message->message(handle, kOfxMessageError, nullptr, "%s", text.c_str());
    return;
  }
  std::fprintf(stderr, "Spumora: %s\n", text.c_str());
}

}  // namespace

void SetHost(OfxHost* host) { g_host.store(host); }

OfxStatus FetchSuites(std::string& missing) {
  // Loaded once, so the check and the calls below use the same record even if SetHost runs
  // meanwhile.
  OfxHost* const host = g_host.load();
  if (!host || !host->fetchSuite) {
    missing = "the host record (setHost was not called, or without fetchSuite)";
    Post(nullptr, nullptr, "this host lacks " + missing + ", which Spumora needs");
    return kOfxStatErrMissingHostFeature;
  }
  HostSuites fetched;
  fetched.property = Fetch<OfxPropertySuiteV1>(host, kOfxPropertySuite, 1);
  fetched.effect = Fetch<OfxImageEffectSuiteV1>(host, kOfxImageEffectSuite, 1);
  fetched.parameter = Fetch<OfxParameterSuiteV1>(host, kOfxParameterSuite, 1);
  fetched.message = Fetch<OfxMessageSuiteV1>(host, kOfxMessageSuite, 1);
  missing.clear();
  if (!fetched.property) missing = kOfxPropertySuite;
  // Builds a comma-separated list: without the effect and parameter suites it ends as
  // "OfxImageEffectSuite, OfxParameterSuite version 1".
  if (!fetched.effect) missing += std::string(missing.empty() ? "" : ", ") + kOfxImageEffectSuite;
  if (!fetched.parameter) missing += std::string(missing.empty() ? "" : ", ") + kOfxParameterSuite;
  if (!missing.empty()) {
    // The suites published before stay: renders already running go on with them.
    missing += " version 1";
    // Uses the suite just fetched, since this table is not published.
    Post(fetched.message, nullptr, "this host lacks " + missing + ", which Spumora needs");
    return kOfxStatErrMissingHostFeature;
  }
  Publish(fetched);
  return kOfxStatOK;
}

const HostSuites& Suites() { return *g_suites.load(); }

void PostError(void* handle, const std::string& text) { Post(Suites().message, handle, text); }

// A null handle counts as dimension 0, so the readers below return nothing for it without calling
// the host.
int Props::Dimension(const char* name) const {
  int count = 0;
  if (!handle_ || Suites().property->propGetDimension(handle_, name, &count) != kOfxStatOK)
    return 0;
  return count;
}

std::optional<int> Props::Int(const char* name, int index) const {
  int value = 0;
  if (index >= Dimension(name) ||
      Suites().property->propGetInt(handle_, name, index, &value) != kOfxStatOK)
    return std::nullopt;
  return value;
}

std::optional<double> Props::Double(const char* name, int index) const {
  double value = 0;
  if (index >= Dimension(name) ||
      Suites().property->propGetDouble(handle_, name, index, &value) != kOfxStatOK)
    return std::nullopt;
  return value;
}

// Copies the characters, so the result does not depend on how long the host keeps its buffer.
std::optional<std::string> Props::String(const char* name, int index) const {
  char* value = nullptr;
  if (index >= Dimension(name) ||
      Suites().property->propGetString(handle_, name, index, &value) != kOfxStatOK || !value)
    return std::nullopt;
  return std::string(value);
}

// Null can mean absent, refused or a stored null; callers cannot tell these apart.
void* Props::Pointer(const char* name) const {
  void* value = nullptr;
  if (Dimension(name) < 1 ||
      Suites().property->propGetPointer(handle_, name, 0, &value) != kOfxStatOK)
    return nullptr;
  return value;
}

// The count must not be negative, as it sizes the buffer the host fills.
std::optional<std::vector<int>> Props::Ints(const char* name, int count) const {
  std::vector<int> values(static_cast<size_t>(count));
  if (Dimension(name) < count ||
      Suites().property->propGetIntN(handle_, name, count, values.data()) != kOfxStatOK)
    return std::nullopt;
  return values;
}

std::optional<std::vector<double>> Props::Doubles(const char* name, int count) const {
  std::vector<double> values(static_cast<size_t>(count));
  if (Dimension(name) < count ||
      Suites().property->propGetDoubleN(handle_, name, count, values.data()) != kOfxStatOK)
    return std::nullopt;
  return values;
}

// The argument's C++ type picks the host call: 1 goes to propSetInt, 1.0 to propSetDouble, so it
// must match the property's type.
void Props::Set(const char* name, int value, int index) const {
  Suites().property->propSetInt(handle_, name, index, value);
}

void Props::Set(const char* name, double value, int index) const {
  Suites().property->propSetDouble(handle_, name, index, value);
}

void Props::Set(const char* name, const char* value, int index) const {
  Suites().property->propSetString(handle_, name, index, value);
}

void Props::SetPointer(const char* name, void* value) const {
  Suites().property->propSetPointer(handle_, name, 0, value);
}

// Writes from index 0 upwards; an empty list writes nothing and leaves the property as it was.
void Props::SetStrings(const char* name, const std::vector<const char*>& values) const {
  for (size_t i = 0; i < values.size(); ++i) Set(name, values[i], int(i));
}

}  // namespace spumora::ofx
