#pragma once

// Profile blocks for the seeds of profiler inputs: lines of the emulated profiler's scene, at a
// size small enough to mutate quickly.
//
// Thread safety: pure functions.

#include <cstdint>

#include "emulator/ProfileBatchReplyBuilder.h"
#include "emulator/ProfilerScene.h"

namespace orbisk_fuzz {

inline orbisk_emulator::ProfileBlockContent sceneProfileBlock(int width, int lines,
                                                              int depthFormat) {
  orbisk_emulator::ProfileBlockContent block = orbisk_emulator::profileBlockOfSize(width, lines);
  block.depthFormat = depthFormat;
  orbisk_emulator::ProfilerSceneSettings scene;
  scene.width = width;
  scene.xResolution = 10;
  scene.yStep = 20;
  scene.depthFormat = depthFormat;
  for (int line = 0; line < lines; ++line) {
    orbisk_emulator::renderProfileLine(scene, static_cast<uint64_t>(line),
                                       block.depth.data() + line * width,
                                       reinterpret_cast<uint8_t*>(&block.intensity[line * width]));
  }
  return block;
}

}  // namespace orbisk_fuzz
