// Seeds of profile_postprocessing: the batch replies of profile_batch_reply.

#include "SeedRegistry.h"

ORBISK_FUZZ_SEEDS(profile_postprocessing) {
  return orbisk_fuzz::seedMakers().at("profile_batch_reply")();
}
