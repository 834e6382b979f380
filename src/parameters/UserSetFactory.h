#pragma once

// The library's own way to create user-set handles and reach their implementations: the
// constructors of UserSet, UserSetManager and VirtualUserSet are private, because only a
// camera, a profiler or a virtual-device archive may create them. Not exported.
//
// Thread safety: stateless; the created objects state their own contracts.

#include <memory>

#include "orbisk/UserSet.h"
#include "orbisk/UserSetManager.h"
#include "orbisk/VirtualUserSet.h"

namespace vantrel {
class ZmqClientImpl;

namespace orbisk {
class SettingImpl;
class UserSetManagerImpl;
class VirtualUserSetImpl;

class UserSetFactory {
 public:
  // A manager for the device behind `client`; its current user set loads its parameters at
  // once (and stays empty until the reload after connect when the client is not connected).
  static UserSetManager createManager(const std::shared_ptr<ZmqClientImpl>& client);
  static UserSet createUserSet(const std::shared_ptr<ZmqClientImpl>& client);
  // An empty virtual user set, to be filled through implOf before it is shared.
  static VirtualUserSet createVirtualUserSet();

  static UserSetManagerImpl& implOf(const UserSetManager& manager);
  static SettingImpl& implOf(const UserSet& userSet);
  static VirtualUserSetImpl& implOf(const VirtualUserSet& userSet);
};

}  // namespace orbisk
}  // namespace vantrel
