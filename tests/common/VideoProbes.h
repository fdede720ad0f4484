#pragma once

// The pictures the engine's media handed on, counted for the tests and
// benchmarks from Install on, process-wide (every engine, preview and bin of
// the process together). Any thread.
namespace VideoProbes {

// Counts the frames of every camera source and remote video sink made from
// now on; the tests' main does it at start (RtcEngineControl::Install), and
// every function here the first time.
void Install();
// Frames the camera sources captured: each is handed to the frame
// observer, when there is one.
int CapturedFrames();
// Frames of uid the remote video sinks received: each is handed to the
// frame observer, when there is one; a still picture handed again
// (RepeatLastPicture) is no new frame.
int RenderedFrames(unsigned uid);

} // namespace VideoProbes
