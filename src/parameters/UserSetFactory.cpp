/*
 * Builds the handles and, in implOf, follows a handle's impl_ pointer to the object behind it.
 * implOf returns a plain reference and takes no ownership, so a handle must keep the
 * implementation alive while the reference is used.
 */
#include "parameters/UserSetFactory.h"

namespace vantrel {
namespace orbisk {

UserSetManager UserSetFactory::createManager(const std::shared_ptr<ZmqClientImpl>& client) {
  return UserSetManager(client);
}

UserSet UserSetFactory::createUserSet(const std::shared_ptr<ZmqClientImpl>& client) {
  return UserSet(client);
}

VirtualUserSet UserSetFactory::createVirtualUserSet() { return VirtualUserSet(); }

UserSetManagerImpl& UserSetFactory::implOf(const UserSetManager& manager) { return *manager.impl_; }

SettingImpl& UserSetFactory::implOf(const UserSet& userSet) { return *userSet.impl_; }

VirtualUserSetImpl& UserSetFactory::implOf(const VirtualUserSet& userSet) { return *userSet.impl_; }

}  // namespace orbisk
}  // namespace vantrel
