// Registration of the seven controls, in table order, through the host's add_param.
#include <cstring>

#include "host/pf_fixed.h"

#include "params/control_table.h"
#include "params/params.h"

namespace spumora {

namespace {

void FillSlider(const ControlRow& row, PF_FixedSliderDef& slider) {
  slider.value = pf::FixedFromWhole(row.default_value);
  slider.default_value = pf::FixedFromWhole(row.default_value);
  slider.valid_min = pf::FixedFromWhole(row.valid_min);
  slider.valid_max = pf::FixedFromWhole(row.valid_max);
  slider.slider_min = pf::FixedFromWhole(row.slider_min);
  slider.slider_max = pf::FixedFromWhole(row.slider_max);
  slider.precision = row.decimals;
}

void FillPopup(const ControlRow& row, PF_PopupDef& popup) {
  popup.value = row.default_value;
  popup.default_value = int16_t(row.default_value);
  popup.num_choices = row.num_choices;
  popup.names = row.choices;
}

PF_ParamDef Definition(const PF_InData& in_data, const ControlRow& row) {
  PF_ParamDef def;
  // Every byte the table does not set goes to the host as zero, padding included.
  std::memset(&def, 0, sizeof def);
  def.param_type = row.type;
  in_data.utils->ansi.strcpy(def.name, row.name);
  if (row.type == PF_Param_FIX_SLIDER) {
    FillSlider(row, def.u.fd);
  } else {
    FillPopup(row, def.u.pd);
  }
  def.id = row.index;
  return def;
}

}  // namespace

PF_Err ParamsSetup(PF_InData& in_data, PF_OutData& out_data) {
  for (const ControlRow& row : kControls) {
    PF_ParamDef def = Definition(in_data, row);
    if (PF_Err err = in_data.inter.add_param(in_data.effect_ref, -1, &def)) return err;
  }
  out_data.num_params = kParamCount;
  return PF_Err_NONE;
}

}  // namespace spumora
