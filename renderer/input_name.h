// What an --input names. FFmpeg reads a name with a protocol before a colon (file:, concat:,
// http:, ...) as a URL; the renderer reads local files and standard input only, so the path a
// "file:" prefix names is what the readers and the output guard see, and any other protocol is
// refused before anything is opened.
#pragma once

#include <string>

// `input` with a "file:" prefix taken off; a name that exists as a local file is kept whole.
// Throws RenderFailure (kExitUsage) for a name of another protocol.
std::string LocalInputName(const std::string& input);
