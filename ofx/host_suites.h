// The host as the bundle sees it: the suites fetched at load, and property reads that treat an
// unknown or unsupported property as absent (hosts differ in which they hold) and never read past
// a property's dimension.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ofx/ofx_api.h"

namespace spumora::ofx {

struct HostSuites {
  const OfxPropertySuiteV1* property = nullptr;
  const OfxImageEffectSuiteV1* effect = nullptr;
  const OfxParameterSuiteV1* parameter = nullptr;
  const OfxMessageSuiteV1* message = nullptr;  // optional: failures then go to standard error
};

// Set by setHost; the host record outlives the plug-in's use of it.
void SetHost(OfxHost* host);
// Fetches the suites and publishes them for every thread; safe to repeat beside renders.
// kOfxStatErrMissingHostFeature, naming what is missing in `missing` and to the user, when the
// host has no host record or lacks a required suite; the suites published before then stay.
OfxStatus FetchSuites(std::string& missing);
const HostSuites& Suites();

// Tells the user through the message suite (or standard error without one).
void PostError(void* handle, const std::string& text);

class Props {
 public:
  explicit Props(OfxPropertySetHandle handle) : handle_(handle) {}
  OfxPropertySetHandle handle() const { return handle_; }

  int Dimension(const char* name) const;
  std::optional<int> Int(const char* name, int index = 0) const;
  std::optional<double> Double(const char* name, int index = 0) const;
  std::optional<std::string> String(const char* name, int index = 0) const;
  void* Pointer(const char* name) const;
  // All values, or nothing when the property is absent or holds fewer than `count`.
  std::optional<std::vector<int>> Ints(const char* name, int count) const;
  std::optional<std::vector<double>> Doubles(const char* name, int count) const;

  // Setters ignore a host's refusal of a property it does not know: what we describe for hosts
  // that read it stays harmless for hosts that do not.
  void Set(const char* name, int value, int index = 0) const;
  void Set(const char* name, double value, int index = 0) const;
  void Set(const char* name, const char* value, int index = 0) const;
  void Set(const char* name, const std::string& value, int index = 0) const {
    Set(name, value.c_str(), index);
  }
  void SetPointer(const char* name, void* value) const;
  void SetStrings(const char* name, const std::vector<const char*>& values) const;

 private:
  OfxPropertySetHandle handle_;
};

}  // namespace spumora::ofx
