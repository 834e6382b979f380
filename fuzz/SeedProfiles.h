#pragma once

// Profile blocks for the seeds of profiler inputs: lines of the emulated profiler's scene, at a
// size small enough to mutate quickly.
//
// Thread safety: pure functions.

#include "emulator/ProfileBatchReplyBuilder.h"
#include "emulator/ProfilerScene.h"

namespace orbisk_fuzz {

// The size of the seeds' profile batches.
inline constexpr int kSeedProfileWidth = 8;
inline constexpr int kSeedProfileLines = 6;

inline orbisk_emulator::ProfileBlockContent sceneProfileBlock(int width, int lines,
                                                              int depthFormat) {
  orbisk_emulator::ProfilerSceneSettings scene;
  scene.width = width;
  scene.xResolution = 10;
  scene.yStep = 20;
  scene.depthFormat = depthFormat;
  return orbisk_emulator::renderSceneBlock(scene, 0, lines);
}

}  // namespace orbisk_fuzz
