#pragma once

#include "RenderOptions.h"

#include <csignal>
#include <string>

// The number of the signal that asked the render to stop, or 0. Written only by
// the signal handler that installStopHandlers() sets up.
extern volatile std::sig_atomic_t renderStopSignal;

// Makes SIGINT, SIGTERM and SIGHUP stop a running render cleanly instead of
// killing the process half-way through a file.
void installStopHandlers();

// Renders options.inputPath into options.outputPath. Every check runs before the
// first byte is written; throws RenderError for bad input. Returns the exit code:
// 0, or 128 + the signal number when a signal stopped the render.
int render (const RenderOptions& options);
