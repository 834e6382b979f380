/*
 * Forwards the calls on a manager handle to one UserSetManagerImpl, created with the handle and
 * held through a shared pointer. Copying or assigning a handle copies only that pointer, so copies
 * act on the same implementation and the same current user set.
 */
#include "orbisk/UserSetManager.h"

#include "parameters/UserSetManagerImpl.h"

namespace vantrel {
namespace orbisk {

UserSetManager::UserSetManager(const std::shared_ptr<ZmqClientImpl>& client)
    : impl_(std::make_shared<UserSetManagerImpl>(client)) {}

UserSetManager::UserSetManager(const UserSetManager& other) = default;
UserSetManager& UserSetManager::operator=(const UserSetManager& other) = default;
UserSetManager::~UserSetManager() = default;

// The reference points into the shared implementation, so it must not be used once the last handle
// to that implementation is destroyed or reassigned.
UserSet& UserSetManager::currentUserSet() const { return impl_->current; }

ErrorStatus UserSetManager::getAllUserSetNames(std::vector<std::string>& names) const {
  return impl_->getAllUserSetNames(names);
}

ErrorStatus UserSetManager::addUserSet(const std::string& name) const {
  return impl_->addUserSet(name);
}

ErrorStatus UserSetManager::deleteUserSet(const std::string& name) const {
  return impl_->deleteUserSet(name);
}

ErrorStatus UserSetManager::selectUserSet(const std::string& name) const {
  return impl_->selectUserSet(name);
}

ErrorStatus UserSetManager::saveToFile(const std::string& path) const {
  return impl_->saveToFile(path);
}

ErrorStatus UserSetManager::loadFromFile(const std::string& path) {
  return impl_->loadFromFile(path);
}

}  // namespace orbisk
}  // namespace vantrel
