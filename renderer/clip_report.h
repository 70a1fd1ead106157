// What spumora-render reads of an input video file: its streams and the frames taken from it.
#pragma once

#include <ostream>
#include <string>

// Throws RenderFailure (kExitInputUnreadable) when the file is not a clip that can be read, and
// (kExitUsage) on a build without clips.
void PrintClipStreams(const std::string& input, int video_stream, std::ostream& out);
