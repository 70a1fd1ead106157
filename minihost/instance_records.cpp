/*
 * Each builder starts from a zeroed record and fills in only what it is given or a neutral value,
 * so the other fields stay zero or null until delivery.
 */
#include "minihost/instance_records.h"

namespace minihost {

PF_InData SetupInData(PF_Handle sequence_data) {
  PF_InData in{};
  in.quality = PF_Quality_HI;
  in.time_step = 1;
  in.local_time_step = 1;
  in.time_scale = 1;
  // Ratios of 1/1 rather than 0/0, so an effect may divide by them during set-up.
  in.downsample_x = in.downsample_y = in.pixel_aspect_ratio = PF_RationalScale{1, 1};
  in.sequence_data = sequence_data;
  return in;
}

PF_InData RenderInData(const RenderSettings& settings, PF_Handle sequence_data) {
  PF_InData in{};
  in.quality = settings.high_quality ? PF_Quality_HI : PF_Quality_LO;
  in.current_time = settings.current_time;
  in.time_step = settings.time_step;
  in.local_time_step = settings.local_time_step;
  in.time_scale = settings.time_scale;
  in.shutter_angle = settings.shutter_angle;
  in.downsample_x = settings.downsample_x;
  in.downsample_y = settings.downsample_y;
  in.pixel_aspect_ratio = settings.pixel_aspect_ratio;
  in.sequence_data = sequence_data;
  return in;
}

PF_OutData OutDataFor(PF_Handle sequence_data) {
  PF_OutData out{};
  // Preset so that an effect which leaves the field alone answers with its current handle; from
  // null, SequenceCommand would store null and lose it.
  out.sequence_data = sequence_data;
  return out;
}

}  // namespace minihost
