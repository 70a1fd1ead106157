/*
 * Writes three plain-text reports about a module: its about text, its resource and global set-up
 * data, and its controls. Each report asks the host for the data, passes it through small
 * formatters that turn fixed-point, version and flag words into text, and writes the result to
 * `out`. When the module answers with an error, the report stops there, one line goes to `err` and
 * the exit status is 5.
 */
#include "renderer/info_commands.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "bridge/controls.h"
#include "host/pf_fixed.h"

using spumora::bridge::ControlSpec;
using spumora::bridge::HyphenatedKey;

namespace {

constexpr int kModuleFailed = 5;

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(value));
  return text;
}

// Shortest decimal text that reads back as the same value, independent of the C library.
std::string FixedText(PF_Fixed value) {
  char text[32];
  // to_chars writes no terminator, so the string is cut at the end pointer it returns. A PF_Fixed
  // has 16 fraction bits: 0x00018000 becomes 1.5.
  const auto end = std::to_chars(text, text + sizeof text, pf::FixedToDouble(value)).ptr;
  return std::string(text, end);
}

// The major number is all that stands above bit 18, the minor the four bits below that: 0x00088000
// gives "1.1 (0x00088000)".
std::string VersionText(uint32_t word) {
  return std::to_string(word >> 19) + "." + std::to_string((word >> 15) & 0xF) + " (" +
         Hex32(word) + ")";
}

std::string FlagsText(uint32_t out_flags, uint32_t out_flags2) {
  return "out_flags " + Hex32(out_flags) + ", out_flags2 " + Hex32(out_flags2);
}

// Pads the label to 16 columns. The subtraction is unsigned, so a label must not be longer than 16
// characters; the longest here, "Resource flags", has 14.
void Line(std::ostream& out, const char* label, const std::string& value) {
  out << label << std::string(16 - std::char_traits<char>::length(label), ' ') << value << '\n';
}

int ModuleFailed(std::ostream& err, const char* command, PF_Err result) {
  err << "spumora-render: the module answered " << command << " with error " << result << '\n';
  return kModuleFailed;
}

void PrintSlider(std::ostream& out, const PF_FixedSliderDef& fd) {
  out << "    type        fixed slider\n";
  out << "    valid       " << FixedText(fd.valid_min) << " to " << FixedText(fd.valid_max) << '\n';
  out << "    slider      " << FixedText(fd.slider_min) << " to " << FixedText(fd.slider_max)
      << '\n';
  out << "    default     " << FixedText(fd.default_value) << '\n';
  out << "    decimals    " << fd.precision << '\n';
}

void PrintPopup(std::ostream& out, const PF_PopupDef& pd, const ControlSpec& option) {
  out << "    type        pop-up, " << pd.num_choices << " choices\n";
  out << "    choices    ";
  for (size_t i = 0; i < option.choices.size(); ++i) {
    out << (i ? ", " : " ") << i + 1 << " " << option.choices[i];
  }
  out << '\n';
  // Defaults count from 1, like the printed choices. A negative one turns into a huge size_t and 0
  // fails the lower bound, so either is printed as a bare number. With three choices, a default of
  // 3 names element 2.
  const size_t chosen = size_t(pd.default_value);
  out << "    default     " << pd.default_value;
  if (chosen >= 1 && chosen <= option.choices.size())
    out << " (" << option.choices[chosen - 1] << ")";
  out << '\n';
}

// A pop-up takes a choice's key or its number, so three choices end the usage text in "1..3".
std::string OptionUsage(const PF_ParamDef& def, const ControlSpec& option) {
  if (def.param_type != PF_Param_POPUP) return option.option + " NUMBER";
  std::string usage = option.option + " ";
  for (const std::string& choice : option.choices) usage += HyphenatedKey(choice) + "|";
  return usage + "1.." + std::to_string(option.choices.size());
}

}  // namespace

int PrintAbout(minihost::Host& host, std::ostream& out, std::ostream& err) {
  PF_Err result = PF_Err_NONE;
  std::string text = host.About(&result);
  if (result != PF_Err_NONE) return ModuleFailed(err, "the about command", result);
  // About texts may break lines with a bare carriage return, which a terminal would show as
  // overwritten text.
  for (char& c : text) {
    if (c == '\r') c = '\n';
  }
  out << text << '\n';
  return 0;
}

int PrintInfo(minihost::Host& host, std::ostream& out, std::ostream& err) {
  const minihost::PiplInfo& pipl = host.module().pipl();
  Line(out, "Name", pipl.name);
  Line(out, "Match name", pipl.match_name);
  Line(out, "Category", pipl.category);
  Line(out, "Version", VersionText(pipl.effect_version));
  Line(out, "Entry point", pipl.entry_point);
  Line(out, "Interface",
       "property list " + std::to_string(pipl.pipl_version_major) + "." +
           std::to_string(pipl.pipl_version_minor) + ", effect interface " +
           std::to_string(pipl.spec_version_major) + "." + std::to_string(pipl.spec_version_minor));
  Line(out, "Resource flags", FlagsText(pipl.out_flags, pipl.out_flags2));

  // The resource lines are written before this call, so they are still shown when global set-up
  // fails.
  const minihost::GlobalSetupResult& global = host.GlobalSetup();
  if (global.result != PF_Err_NONE) return ModuleFailed(err, "global set-up", global.result);
  Line(out, "Global set-up",
       FlagsText(uint32_t(global.out_flags), uint32_t(global.out_flags2)) + ", my_version " +
           Hex32(global.my_version));
  // A mismatch is reported only; the exit status stays 0.
  Line(out, "Flags match",
       global.flags_match_pipl ? "yes" : "NO: the resource and global set-up differ");
  return 0;
}

int PrintControls(minihost::Host& host, std::ostream& out, std::ostream& err) {
  minihost::Instance instance(host);
  if (instance.params_setup_result() != PF_Err_NONE) {
    return ModuleFailed(err, "parameter set-up", instance.params_setup_result());
  }
  // Both lists come from the same registered parameters and are read with one index below, so they
  // must agree in length and order.
  const std::vector<PF_ParamDef> registered =
      spumora::bridge::DefinitionsWithLooks(instance.registered());
  const std::vector<ControlSpec> options =
      spumora::bridge::ControlsWithLooks(instance.registered());
  out << "Controls of " << host.module().pipl().name << " (index 0 is the input layer):\n";
  for (size_t i = 0; i < registered.size(); ++i) {
    const PF_ParamDef& def = registered[i];
    const ControlSpec& option = options[i];
    if (option.look == 0) out << "Look controls (this host's own, not registered by the module):\n";
    out << "  " << option.index << "  " << option.name << '\n';
    // `param_type` decides which member of the union `u` is read; whatever is not a pop-up is read
    // as a fixed slider.
    if (def.param_type == PF_Param_POPUP) {
      PrintPopup(out, def.u.pd, option);
    } else {
      PrintSlider(out, def.u.fd);
    }
    out << "    option      " << OptionUsage(def, option) << '\n';
  }
  return 0;
}
