#include "link/ProtocolVocabulary.h"

#include "BuildConfig.h"

namespace vantrel {
namespace orbisk {
namespace vocab {

const char* archivePassword() { return ORBISK_ARCHIVE_PASSWORD_TEXT; }

}  // namespace vocab
}  // namespace orbisk
}  // namespace vantrel
