// Refusals made before anything is rendered: an output that would be written over one of the
// files the work reads.
#pragma once

#include <string>
#include <vector>

#include "renderer/render_plan.h"

// True when both names exist and are the same file, by whatever name, link or spelling.
bool IsSameFile(const std::string& a, const std::string& b);

// Throws RenderFailure (kExitUsage) when a frame's output or raw output is the input.
void CheckOutputsSpareInput(const RenderPlan& plan);

// Throws RenderFailure (kExitUsage) when the sheet is one of its images.
void CheckSheetSparesImages(const std::string& sheet, const std::vector<std::string>& images);
